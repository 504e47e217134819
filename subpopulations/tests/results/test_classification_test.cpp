#include "analysis_fixture.h"
#include "test_classification.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace subpop {
namespace {

using namespace subpop::testing;

// A reference side clustered on parameter `parameter` only, with raw values `raw` (its
// columnMax `divisor`, the others 1) and the given cluster labels; c = `clusters`.
AnalyserState referenceOn(Parameter parameter, float divisor, const std::vector<float>& raw,
                          const std::vector<int>& labels, int clusters) {
    AnalyserState state;
    state.referenceCount = 1;
    state.pool.totalCells = static_cast<int>(raw.size());
    state.pool.pooledValues = cv::Mat(static_cast<int>(raw.size()), 8, CV_32F, cv::Scalar(1));
    for (size_t i = 0; i < raw.size(); ++i)
        state.pool.pooledValues.at<float>(static_cast<int>(i), parameter) = raw[i];
    state.parameterMask = {};
    state.parameterMask[parameter] = true;
    state.normalisation.columnMax = {1, 1, 1, 1, 1, 1, 1, 1};
    state.normalisation.columnMax[parameter] = divisor;
    state.clustering.selectedCount = 1;
    state.clustering.clusterCount = clusters;
    state.clustering.cellLabel = labels;
    return state;
}

AnalyserState referenceOnVcl(const std::vector<float>& vcl, const std::vector<int>& labels,
                             int clusters) {
    return referenceOn(VCL, 100, vcl, labels, clusters);
}

// Test cells with the given normalised values of `parameter`; the other normalised values
// are 7, far from every reference cell, so they show whether an unchecked parameter leaks
// into the distance.
cv::Mat normalisedOn(Parameter parameter, const std::vector<float>& normalised) {
    cv::Mat values(static_cast<int>(normalised.size()), 8, CV_32F, cv::Scalar(7));
    for (size_t i = 0; i < normalised.size(); ++i)
        values.at<float>(static_cast<int>(i), parameter) = normalised[i];
    return values;
}

cv::Mat normalisedVcl(const std::vector<float>& vcl) {
    return normalisedOn(VCL, vcl);
}

struct Case {
    const char* name;
    std::vector<float> referenceRaw; // raw values of `parameter`
    std::vector<int> referenceLabels;
    int clusters;
    std::vector<float> testNormalised; // normalised values of `parameter`
    std::vector<int> expectedLabels;
    std::vector<TestSummaryRow> expectedSummary;
    Parameter parameter = VCL; // the one checked parameter, of columnMax `divisor`
    float divisor = 100;
};

TEST(TestClassification, NearestReferenceCellGivesTheCluster) {
    const float third = 100.0f / 3; // one cell of three; three additions give exactly 100
    const std::vector<Case> cases = {
        // Reference at 0, 0.1 (cluster 0) and 0.9, 1 (cluster 1).
        {"nearest",
         {0, 10, 90, 100},
         {0, 0, 1, 1},
         2,
         {0.04f, 0.96f, 0.12f},
         {0, 1, 0},
         {{0, 2, third + third}, {1, 1, third}}},
        // Two reference cells at 0.5, the first in cluster 1: the first one wins.
        {"tie goes to the earlier reference cell",
         {0, 50, 50, 100},
         {0, 1, 0, 2},
         3,
         {0.5f},
         {1},
         {{0, 0, 0}, {1, 1, 100}, {2, 0, 0}}},
        // Above the reference maxima (normalised 3) still goes to the nearest cell.
        {"beyond the maxima",
         {0, 10, 90, 100},
         {0, 0, 1, 1},
         2,
         {3.0f},
         {1},
         {{0, 0, 0}, {1, 1, 100}}},
        {"all in one of two clusters",
         {0, 10, 90, 100},
         {0, 0, 1, 1},
         2,
         {0.0f, 0.01f, 0.02f},
         {0, 0, 0},
         {{0, 3, 100}, {1, 0, 0}}},
        // ALH 2.86 lies midway between 2.87 and 2.85 once all three are divided by 5.99
        // (the test value as the reader divides it): the earlier reference cell, 2.87, wins.
        {"midway between two reference cells",
         {5.99f, 2.87f, 2.85f, 0.01f},
         {0, 1, 2, 3},
         4,
         {2.86f / 5.99f},
         {1},
         {{0, 0, 0}, {1, 1, 100}, {2, 0, 0}, {3, 0, 0}},
         ALH,
         5.99f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AnalyserState state =
            referenceOn(c.parameter, c.divisor, c.referenceRaw, c.referenceLabels, c.clusters);
        const TestClassification result =
            classifyTestSample(normalisedOn(c.parameter, c.testNormalised), state);
        EXPECT_EQ(result.cellLabel, c.expectedLabels);
        ASSERT_EQ(result.summary.size(), c.expectedSummary.size());
        for (size_t i = 0; i < c.expectedSummary.size(); ++i) {
            EXPECT_EQ(result.summary[i].cluster, c.expectedSummary[i].cluster);
            EXPECT_EQ(result.summary[i].tracks, c.expectedSummary[i].tracks);
            EXPECT_FLOAT_EQ(result.summary[i].percentage, c.expectedSummary[i].percentage);
        }
    }
}

TEST(TestClassification, ThreeCellsAddUpToExactlyOneHundred) {
    // 100/3 in single precision is 33.3333321; three single-precision additions give 100.
    const AnalyserState state = referenceOnVcl({0, 10, 90, 100}, {0, 0, 1, 1}, 2);
    const TestClassification result = classifyTestSample(normalisedVcl({0, 0, 0}), state);
    EXPECT_EQ(result.summary[0].percentage, 100.0f);
}

TEST(TestClassification, TrivialCasesPutEveryCellInClusterZero) {
    struct Trivial {
        const char* name;
        AnalyserState state;
    };
    std::vector<Trivial> cases;
    cases.push_back({"one cluster", referenceOnVcl({0, 10, 90}, {0, 0, 0}, 1)});
    cases.push_back({"no cluster", referenceOnVcl({0, 10, 90}, {0, 0, 0}, 0)});
    AnalyserState onePooledCell = referenceOnVcl({0, 100}, {0, 1}, 2);
    onePooledCell.pool.totalCells = 1;
    cases.push_back({"one pooled cell", onePooledCell});
    AnalyserState noParameter = referenceOnVcl({0, 100}, {0, 1}, 2);
    noParameter.clustering.selectedCount = 0;
    cases.push_back({"no parameter", noParameter});
    cases.push_back({"nothing loaded yet", AnalyserState{}});
    for (const Trivial& c : cases) {
        SCOPED_TRACE(c.name);
        const TestClassification result = classifyTestSample(normalisedVcl({0.9f, 0.1f}), c.state);
        EXPECT_EQ(result.cellLabel, (std::vector<int>{0, 0}));
        ASSERT_EQ(result.summary.size(), 1u);
        EXPECT_EQ(result.summary[0], (TestSummaryRow{0, 2, 100.0f}));
    }
}

TEST(TestClassification, MatricesThatDoNotFitLeaveEveryCellUnclassified) {
    // The labels do not match the pooled cells: no nearest-neighbour result.
    AnalyserState state = referenceOnVcl({0, 10, 90, 100}, {0, 0, 1}, 2);
    const TestClassification result = classifyTestSample(normalisedVcl({0.0f, 1.0f}), state);
    EXPECT_EQ(result.cellLabel, (std::vector<int>{kUnclassifiedCell, kUnclassifiedCell}));
    ASSERT_EQ(result.summary.size(), 2u);
    EXPECT_EQ(result.summary[0], (TestSummaryRow{0, 0, 0.0f}));
    EXPECT_EQ(result.summary[1], (TestSummaryRow{1, 0, 0.0f}));

    EXPECT_TRUE(
        classifyByNearestCell(cv::Mat::zeros(2, 2, CV_32F), cv::Mat::zeros(3, 1, CV_32F), {0, 0, 0})
            .empty());
    EXPECT_TRUE(
        classifyByNearestCell(cv::Mat(2, 0, CV_32F), cv::Mat(3, 0, CV_32F), {0, 0, 0}).empty());
}

TEST(TestClassification, CellBeyondTheSearchBoundIsUnclassified) {
    // One column and two test rows: the bound is 1 x 2 x 1000, and a NaN is never nearer.
    const cv::Mat reference = (cv::Mat_<float>(2, 1) << 0.0f, 1.0f);
    const cv::Mat far = (cv::Mat_<float>(2, 1) << 2500.0f, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(classifyByNearestCell(far, reference, {3, 4}),
              (std::vector<int>{kUnclassifiedCell, kUnclassifiedCell}));
    const cv::Mat near = (cv::Mat_<float>(1, 1) << 0.8f);
    EXPECT_EQ(classifyByNearestCell(near, reference, {3, 4}), (std::vector<int>{4}));
}

TEST(TestClassification, SamplesAreClassifiedAgainAfterTheClusteringChanges) {
    AnalyserState state = referenceOnVcl({0, 10, 90, 100}, {0, 0, 1, 1}, 2);
    TestSide tests;
    Sample first;
    // 0.06 is nearer to the reference cell at 0.1 than to the one at 0 (0.05 would be a tie,
    // which the cell at 0 wins).
    first.normalisedValues = normalisedVcl({0.06f, 0.95f});
    first.values = first.normalisedValues * 100;
    first.trackIds = {1, 2};
    addTestSample(tests, first, state);
    Sample second = first;
    second.normalisedValues = normalisedVcl({0.95f});
    second.trackIds = {3};
    addTestSample(tests, second, state);
    EXPECT_EQ(tests.testCount, 2);
    EXPECT_EQ(tests.currentTest, 1);
    EXPECT_EQ(tests.testCellLabel, (std::vector<std::vector<int>>{{0, 1}, {1}}));

    // A new cut: three clusters, the cell at 0.1 now alone in cluster 2.
    state.clustering.clusterCount = 3;
    state.clustering.cellLabel = {0, 2, 1, 1};
    classifyTestSamples(tests, state);
    EXPECT_EQ(tests.testCellLabel, (std::vector<std::vector<int>>{{2, 1}, {1}}));
    ASSERT_EQ(tests.testSummary[0].size(), 3u);
    EXPECT_EQ(tests.testSummary[0][2], (TestSummaryRow{2, 1, 50.0f}));

    removeCurrentTestSample(tests, 0);
    EXPECT_EQ(tests.testCount, 1);
    EXPECT_EQ(tests.currentTest, 0);
    EXPECT_EQ(tests.testSamples[0].trackIds, (std::vector<int>{1, 2}));
    EXPECT_EQ(tests.testCellLabel.size(), 1u);
    EXPECT_EQ(tests.testSummary.size(), 1u);
    removeCurrentTestSample(tests, -1);
    EXPECT_EQ(tests.testCount, 0);
    EXPECT_EQ(tests.currentTest, -1);
    removeCurrentTestSample(tests, -1); // nothing left: no change, no crash
    EXPECT_EQ(tests.testCount, 0);
}

} // namespace
} // namespace subpop
