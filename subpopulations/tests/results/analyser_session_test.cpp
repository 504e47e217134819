#include "analyser_session.h"

#include "analysis_fixture.h"
#include "subpopulation_report.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace subpop {
namespace {

using testing::BCF;
using testing::sampleOf;
using testing::VCL;

using Stages = std::vector<FlowStage>;

const ParameterMask kOnlyAlh = {false, false, false, false, false, false, true, false};

Sample testSampleOf(Sample sample, const AnalyserSession& session) {
    const std::vector<float>& divisors = session.state().normalisation.columnMax;
    sample.normalisedValues = sample.values.clone();
    for (int j = 0; j < kParameterCount; ++j)
        sample.normalisedValues.col(j) /= divisors[static_cast<size_t>(j)];
    return sample;
}

// A sample of `cells` cells with random values in the parameters' usual ranges.
Sample randomSample(const std::string& path, int cells, cv::RNG& random) {
    Sample sample;
    sample.path = path;
    sample.values = cv::Mat(cells, kParameterCount, CV_32F);
    const float top[kParameterCount] = {200, 150, 120, 100, 100, 100, 8, 30};
    for (int i = 0; i < cells; ++i) {
        sample.trackIds.push_back(i + 1);
        for (int k = 0; k < kParameterCount; ++k)
            sample.values.at<float>(i, k) = random.uniform(0.0f, top[k]);
    }
    return sample;
}

bool sameBits(const cv::Mat& a, const cv::Mat& b) {
    return a.size() == b.size() && a.type() == b.type() &&
           std::memcmp(a.data, b.data, a.total() * a.elemSize()) == 0;
}

// The tool adds its reference samples without clustering and clusters once; the window
// clusters at every addition and again when the user applies. Both must end alike: same
// parameters, prototypes, partition, silhouettes, test classes and report, with
// prototypes (pools above the threshold draw from rand()) and without, with and without
// a parameter choice or cut applied at the end. The tool adds its test samples together,
// each classified once; the window one by one, all classified again at each.
TEST(AnalyserSession, AddingUnclusteredThenApplyingEndsAsAddingOneByOne) {
    struct Case {
        const char* name;
        std::vector<int> referenceCells;
        bool apply;
    };
    const std::vector<Case> cases = {
        {"one cell", {1}, false},
        {"one small sample", {40}, false},
        {"three samples, each pool above the prototype threshold", {600, 150, 200}, false},
        {"the same, then parameters and a cut applied", {600, 150, 200}, true},
        {"two small samples, applied", {30, 25}, true},
    };
    const ParameterMask applied = {true, false, true, false, false, true, false, false};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cv::RNG random(7);
        std::vector<Sample> references;
        for (std::size_t i = 0; i < c.referenceCells.size(); ++i)
            references.push_back(
                randomSample("r" + std::to_string(i) + ".dat", c.referenceCells[i], random));
        const Sample test = randomSample("t.dat", 50, random);
        const Sample second = randomSample("u.dat", 30, random);
        const int slider = c.apply ? 3000 : 9999;

        std::srand(1);
        AnalyserSession window;
        ParameterMask checked = kOnlyAlh;
        for (const Sample& sample : references) {
            window.addReference(sample, checked, 9999);
            checked = window.state().parameterMask;
        }
        window.addTest(testSampleOf(test, window));
        window.addTest(testSampleOf(second, window));
        if (c.apply)
            window.applyClustering(applied, slider);

        std::srand(1);
        AnalyserSession tool;
        ParameterMask toolChecked = tool.addReferencesUnclustered(references, kOnlyAlh);
        EXPECT_EQ(toolChecked, checked);
        tool.applyClustering(c.apply ? applied : toolChecked, slider);
        std::vector<Sample> tests;
        tests.push_back(testSampleOf(test, tool));
        tests.push_back(testSampleOf(second, tool));
        tool.addTests(std::move(tests));

        const AnalyserState& a = window.state();
        const AnalyserState& b = tool.state();
        EXPECT_EQ(b.parameterMask, a.parameterMask);
        EXPECT_TRUE(sameBits(b.normalisation.clusterObjects, a.normalisation.clusterObjects));
        EXPECT_EQ(b.normalisation.cellObject, a.normalisation.cellObject);
        EXPECT_EQ(b.clustering.clusterCount, a.clustering.clusterCount);
        EXPECT_EQ(b.clustering.cellLabel, a.clustering.cellLabel);
        EXPECT_EQ(b.clustering.silhouetteByCount, a.clustering.silhouetteByCount);
        EXPECT_TRUE(sameBits(b.clustering.mergeLevels, a.clustering.mergeLevels));
        EXPECT_EQ(b.currentReference, a.currentReference);
        EXPECT_EQ(b.currentCluster, a.currentCluster);
        EXPECT_EQ(tool.tests().testCellLabel, window.tests().testCellLabel);
        EXPECT_EQ(tool.tests().testSummary, window.tests().testSummary);
        EXPECT_EQ(tool.tests().testCount, 2);
        EXPECT_EQ(tool.tests().currentTest, window.tests().currentTest);
        EXPECT_EQ(subpopulationReport(b, tool.tests()), subpopulationReport(a, window.tests()));
        if (c.referenceCells.size() == 3) {
            EXPECT_TRUE(b.normalisation.usesPrototypes);
        }
    }
}

// The flows one after another on one session, each with the stages it must report. The
// window shows its status texts and refreshes its displays at these stages, so their order
// (and the absence of any for a refused request) is what the user sees.
TEST(AnalyserSession, EachFlowReportsItsStagesInOrder) {
    AnalyserSession session;
    Stages seen;
    const FlowStageCallback record = [&seen](FlowStage stage) { seen.push_back(stage); };

    struct Case {
        const char* name;
        std::function<void()> run;
        Stages expected;
    };
    const std::vector<Case> cases = {
        {"first reference of one cell: no default choice",
         [&] {
             session.addReference(sampleOf("a.dat", {1}, {{10, 2}}), kOnlyAlh, 9999, record);
         },
         {FlowStage::SelectingParameters, FlowStage::Clustering, FlowStage::Clustered,
          FlowStage::ClassifyingTests, FlowStage::Finished}},
        {"second reference: three cells, the default choice runs",
         [&] {
             session.addReference(sampleOf("b.dat", {1, 2}, {{40, 3}, {90, 9}}), kOnlyAlh, 9999,
                                  record);
         },
         {FlowStage::SelectingParameters, FlowStage::ProposingParameters,
          FlowStage::ParametersProposed, FlowStage::Clustering, FlowStage::Clustered,
          FlowStage::ClassifyingTests, FlowStage::Finished}},
        {"apply: no normalisation, no default choice",
         [&] { session.applyClustering(kOnlyAlh, 5000, record); },
         {FlowStage::Clustering, FlowStage::Clustered, FlowStage::ClassifyingTests,
          FlowStage::Finished}},
        {"test sample added",
         [&] {
             session.addTest(testSampleOf(sampleOf("t.dat", {4}, {{50, 5}}), session), record);
         },
         {FlowStage::ClassifyingTests, FlowStage::TestSampleAdded, FlowStage::Finished}},
        {"test sample removed",
         [&] { EXPECT_TRUE(session.removeTest(0, record)); },
         {FlowStage::DeletingSample, FlowStage::TestSampleRemoved, FlowStage::ClassifyingTests,
          FlowStage::Finished}},
        {"no test sample left to remove", [&] { EXPECT_FALSE(session.removeTest(0, record)); }, {}},
        {"no reference sample 2",
         [&] { EXPECT_FALSE(session.removeReference(2, {}, 9999, record)); },
         {}},
        {"reference removed, two cells stay",
         [&] { EXPECT_TRUE(session.removeReference(0, kOnlyAlh, 9999, record)); },
         {FlowStage::DeletingSample, FlowStage::SelectingParameters, FlowStage::ProposingParameters,
          FlowStage::ParametersProposed, FlowStage::Clustering, FlowStage::Clustered,
          FlowStage::ClassifyingTests, FlowStage::Finished}},
        {"the default choice alone",
         [&] { EXPECT_TRUE(session.proposeParameters(record)); },
         {FlowStage::ProposingParameters, FlowStage::ParametersProposed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        c.run();
        EXPECT_EQ(seen, c.expected);
    }
}

// The add flow as the window sees it from its stage handler: the default choice is there
// before the mask takes it, the mask before the clustering, and the new sample is the one
// shown once the test samples are about to be classified.
TEST(AnalyserSession, EachStageSeesWhatTheEarlierStepsWrote) {
    AnalyserSession session;
    session.addReference(sampleOf("a.dat", {1}, {{10, 2}}), kOnlyAlh, 9999);
    std::optional<ParameterMask> proposed;
    session.addReference(sampleOf("b.dat", {1, 2}, {{40, 3}, {90, 9}}), kOnlyAlh, 9999,
                         [&](FlowStage stage) {
                             const AnalyserState& state = session.state();
                             switch (stage) {
                             case FlowStage::ParametersProposed:
                                 proposed = session.proposedParameters();
                                 ASSERT_TRUE(proposed);
                                 EXPECT_EQ(state.parameterMask, kOnlyAlh);
                                 break;
                             case FlowStage::Clustering:
                                 EXPECT_EQ(state.parameterMask, *proposed);
                                 EXPECT_EQ(state.normalisation.objectCount, 3);
                                 break;
                             case FlowStage::Clustered:
                                 EXPECT_GE(state.clustering.clusterCount, 1);
                                 EXPECT_EQ(state.currentCluster, 0);
                                 break;
                             case FlowStage::ClassifyingTests:
                                 EXPECT_EQ(state.currentReference, 1);
                                 EXPECT_EQ(state.pool.totalCells, 3);
                                 break;
                             default:
                                 break;
                             }
                         });
    EXPECT_TRUE(proposed);
}

// The eight check boxes as the user left them count only while the pool has a single
// cell; from two cells on, adding or removing a sample replaces them by the default
// choice. Only "apply" clusters on them as given, and the choice alone changes nothing.
TEST(AnalyserSession, TheDefaultChoiceReplacesTheCheckedParametersFromTwoCells) {
    AnalyserSession session;
    session.addReference(sampleOf("a.dat", {1}, {{10, 2}}), kOnlyAlh, 9999);
    EXPECT_EQ(session.state().parameterMask, kOnlyAlh);
    EXPECT_FALSE(session.proposedParameters());

    session.addReference(sampleOf("b.dat", {1, 2}, {{40, 3}, {90, 9}}), kOnlyAlh, 9999);
    // ALH is 1 in every cell: a constant column leaves the correlations undefined, so the
    // first parameter chosen is VCL, never the checked ALH.
    const ParameterMask chosen = session.state().parameterMask;
    EXPECT_TRUE(chosen[VCL]);
    EXPECT_NE(chosen, kOnlyAlh);
    ASSERT_TRUE(session.proposedParameters());
    EXPECT_EQ(*session.proposedParameters(), chosen);

    session.applyClustering(kOnlyAlh, 9999);
    EXPECT_EQ(session.state().parameterMask, kOnlyAlh);
    EXPECT_EQ(session.state().clustering.selectedCount, 1);

    const ClusteringResult before = session.state().clustering;
    EXPECT_EQ(session.proposeParameters(), chosen);
    EXPECT_EQ(session.state().parameterMask, kOnlyAlh);
    EXPECT_EQ(session.state().clustering.cellLabel, before.cellLabel);
}

// After a removal the sample now at the removed position is shown, else the new last one,
// else none; the pool is rebuilt with the following samples renumbered.
TEST(AnalyserSession, RemovingASampleShowsTheOneNowInItsPlace) {
    const ParameterMask vclBcf = {true, false, false, false, false, false, false, true};
    AnalyserSession session;
    session.addReference(sampleOf("a.dat", {1, 2}, {{10, 2}, {12, 3}}), vclBcf, 9999);
    session.addReference(sampleOf("b.dat", {3, 4, 5}, {{40, 3}, {90, 9}, {95, 8}}), vclBcf, 9999);
    session.addReference(sampleOf("c.dat", {6}, {{60, 6}}), vclBcf, 9999);
    for (const char* name : {"t1.dat", "t2.dat", "t3.dat"})
        session.addTest(testSampleOf(sampleOf(name, {7}, {{50, 5}}), session));
    ASSERT_EQ(session.state().currentReference, 2);
    ASSERT_EQ(session.tests().currentTest, 2);

    struct Case {
        int removed;
        int shown;
        std::vector<int> cellSample;
    };
    const std::vector<Case> references = {
        {1, 1, {1, 1, 2}}, // the middle one: "c.dat" moves into its place
        {1, 0, {1, 1}},    // the last one: the one before it
        {0, -1, {}},       // the only one: none
    };
    for (const Case& c : references) {
        SCOPED_TRACE(c.removed);
        ASSERT_TRUE(session.removeReference(c.removed, vclBcf, 9999));
        EXPECT_EQ(session.state().currentReference, c.shown);
        EXPECT_EQ(session.state().pool.cellSample, c.cellSample);
        EXPECT_EQ(session.state().referenceCount,
                  static_cast<int>(session.state().referenceSamples.size()));
    }
    EXPECT_EQ(session.state().pool.totalCells, 0);
    EXPECT_EQ(session.state().clustering.clusterCount, 0);

    const std::vector<std::pair<int, int>> tests = {{1, 1}, {1, 0}, {0, -1}}; // removed, shown
    for (const auto& [removed, shown] : tests) {
        SCOPED_TRACE(removed);
        ASSERT_TRUE(session.removeTest(removed));
        EXPECT_EQ(session.tests().currentTest, shown);
        EXPECT_EQ(session.tests().testCount, static_cast<int>(session.tests().testSamples.size()));
    }
}

// Read from files, clustered on ALH alone at the lowest cut (every reference cell its own
// cluster): the test cell at ALH 2.86, midway between the reference cells at 2.87 and 2.85,
// joins the cluster of 2.87, the one that comes first in the pool.
TEST(AnalyserSession, TestCellMidwayJoinsTheEarlierReferenceCell) {
    kestrin::testing::TempDir dir;
    const auto dataFile = [&dir](const char* name, std::initializer_list<const char*> alh) {
        std::string text = std::to_string(alh.size()) + "\r\n";
        int track = 1;
        for (const char* value : alh)
            text += std::to_string(track++) + "\t1\t1\t1\t1\t1\t1\t" + value + "\t1\t\r\n";
        EXPECT_TRUE(kestrin::testing::writeFile(dir.file(name), text));
        return dir.file(name);
    };
    const std::string reference = dataFile("reference.dat", {"5.99", "2.87", "2.85", "0.01"});
    const std::string test = dataFile("test.dat", {"2.86"});

    AnalyserSession session;
    SampleRead read = readMotilityFile(reference, kReferenceCellLimit);
    ASSERT_EQ(read.result, ReadResult::Ok);
    session.addReference(std::move(read.sample), kOnlyAlh, 1);
    session.applyClustering(kOnlyAlh, 1);
    const std::vector<int>& referenceLabels = session.state().clustering.cellLabel;
    ASSERT_EQ(session.state().clustering.clusterCount, 4);
    ASSERT_NE(referenceLabels[1], referenceLabels[2]);

    read = readMotilityFile(test, kTestCellLimit, &session.state().normalisation.columnMax);
    ASSERT_EQ(read.result, ReadResult::Ok);
    session.addTest(std::move(read.sample));
    EXPECT_EQ(session.tests().testCellLabel[0], std::vector<int>{referenceLabels[1]});
}

} // namespace
} // namespace subpop
