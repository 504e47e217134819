#include "analysis_fixture.h"
#include "subpopulation_report.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

namespace subpop {
namespace {

using namespace subpop::testing;
using kestrin::testing::fileExists;
using kestrin::testing::readFile;
using kestrin::testing::TempDir;
using kestrin::testing::writeFile;

// Every "\n" of the expected text stands for CR LF in the file.
std::string crlf(const std::string& text) {
    std::string bytes;
    for (char ch : text) {
        if (ch == '\n')
            bytes += "\r\n";
        else
            bytes += ch;
    }
    return bytes;
}

// Worked out from the fixture: 45.23f is 45.2299995..., so =4522/100; 45.25 is exact;
// 1e6 gives 100000000; pi gives 314. Sample 1 has two of three cells in cluster 0:
// trunc(2 * 10000 / 3) = 6666, and one: 3333. Cluster sizes 2 and 3 of 5 cells: 4000 and
// 6000. Statistics times 10000, truncated: 45.24f = 45.2400017 -> 452400; 500001.5 ->
// 5000015000; too large for an int and written saturated (see the second case).
const char* const kReferenceSection = "CLUSTERING OF CELLS IN THE REFERENCE SAMPLES\n"
                                      "\n"
                                      "\tSample:\t1\n"
                                      "\t/data/first.dat\n"
                                      "\n"
                                      "\tCluster\tTracks\tPercentage\n"
                                      "\t0\t2\t=6666/100\n"
                                      "\t1\t1\t=3333/100\n"
                                      "\n"
                                      "\tSample\tCell\tPartition\tVCL\tBCF\tCluster\t\n"
                                      "\t1\t7\t\t=4522/100\t=314/100\t0\t\n"
                                      "\t1\t8\t\t=4525/100\t=100000000/100\t0\t\n"
                                      "\t1\t9\t\t=10000/100\t=200/100\t1\t\n"
                                      "\n"
                                      "\tSample:\t2\n"
                                      "\t/data/second.dat\n"
                                      "\n"
                                      "\tCluster\tTracks\tPercentage\n"
                                      "\t0\t0\t=0/100\n"
                                      "\t1\t2\t=10000/100\n"
                                      "\n"
                                      "\tSample\tCell\tPartition\tVCL\tBCF\tCluster\t\n"
                                      "\t2\t1\t\t=1000/100\t=400/100\t1\t\n"
                                      "\t2\t2\t\t=2000/100\t=600/100\t1\t\n"
                                      "\n"
                                      "\n";

// The statistics of the fixture are replaced by small ones so that every formula fits:
// mean 1.5 / 0.25, std. dev. 0.5 / 0.125, min 1 / 0, max 2 / 0.5 for cluster 0 and the
// negatives of cluster 0 for cluster 1; 0.00015 (float 0.000150000007) gives 1.
AnalyserState withSmallStatistics() {
    AnalyserState state = smallAnalysis();
    ClusteringResult& c = state.clustering;
    c.clusterMean = (cv::Mat_<float>(2, 2) << 1.5f, 0.25f, -1.5f, -0.25f);
    c.clusterStdDev = (cv::Mat_<float>(2, 2) << 0.5f, 0.125f, 0.00015f, 0.0f);
    c.clusterMin = (cv::Mat_<float>(2, 2) << 1.0f, 0.0f, -2.0f, -0.5f);
    c.clusterMax = (cv::Mat_<float>(2, 2) << 2.0f, 0.5f, -1.0f, 0.0f);
    return state;
}

const char* const kSummarySection =
    "\tCLUSTERING SUMMARY:\n"
    "\n"
    "\tCLUSTER\tCOUNT\tPERCENTAGE\tMean VCL\tStd. Dev. VCL\tMin VCL\tMax VCL\t"
    "Mean BCF\tStd. Dev. BCF\tMin BCF\tMax BCF\t\n"
    "\t0\t2\t=4000/100\t=15000/10000\t=5000/10000\t=10000/10000\t=20000/10000\t"
    "=2500/10000\t=1250/10000\t=0/10000\t=5000/10000\t\n"
    "\t1\t3\t=6000/100\t=-15000/10000\t=1/10000\t=-20000/10000\t=-10000/10000\t"
    "=-2500/10000\t=0/10000\t=-5000/10000\t=0/10000\t\n"
    "\n"
    "\n"
    "\tSilhouette Index for the current clustering:\n"
    "\t=-2500/10000\n"
    "\n";

TEST(SubpopulationReport, SmallAnalysisByteForByte) {
    const std::string report = subpopulationReport(withSmallStatistics(), TestSide{});
    EXPECT_EQ(report, crlf(std::string(kReferenceSection) + kSummarySection));
    EXPECT_EQ(report.find("\n\n"), std::string::npos) << "a bare LF in the file";
}

TEST(SubpopulationReport, SilhouetteTruncatesTowardZero) {
    AnalyserState state = withSmallStatistics();
    state.clustering.currentSilhouette = -0.123456f;
    const std::string report = subpopulationReport(state, TestSide{});
    EXPECT_NE(report.find(crlf("Silhouette Index for the current clustering:\n\t=-1234/10000\n\n")),
              std::string::npos);
}

TEST(SubpopulationReport, FormulaIntegersSaturateInsteadOfOverflowing) {
    // 10000 x 500001.5 exceeds the int range: the formula holds the largest int. Beside
    // it, 0.01f (0.00999999977) gives 99 and 45.23f gives 452299: truncated, not rounded.
    const std::string report = subpopulationReport(smallAnalysis(), TestSide{});
    EXPECT_NE(report.find("\t=4000/100\t=452400/10000\t=99/10000\t=452299/10000\t=452500/10000\t"
                          "=2147483647/10000\t"),
              std::string::npos);
    EXPECT_EQ(truncatedScaled(-1e300, 100.0), std::numeric_limits<int>::min());
    EXPECT_EQ(truncatedScaled(std::nan(""), 100.0), 0);
}

TEST(SubpopulationReport, PrototypesFillThePartitionColumn) {
    AnalyserState state = withSmallStatistics();
    state.normalisation.usesPrototypes = true;
    state.normalisation.cellObject = {3, 3, 0, 31, 3};
    const std::string report = subpopulationReport(state, TestSide{});
    EXPECT_NE(report.find(crlf("\t1\t7\tP3\t=4522/100\t=314/100\t0\t\n")), std::string::npos);
    EXPECT_NE(report.find(crlf("\t2\t1\tP31\t=1000/100\t=400/100\t1\t\n")), std::string::npos);
}

TEST(SubpopulationReport, TestSectionOnlyWithTestSamples) {
    const AnalyserState state = withSmallStatistics();
    TestSide tests;
    tests.testSamples.push_back(
        sampleOf("/data/test.dat", {4, 5, 6}, {{12.5f, 1.0f}, {99.999f, 2.5f}, {0.0f, 3.0f}}));
    tests.testCount = 1;
    tests.currentTest = 0;
    tests.testCellLabel = {{1, kUnclassifiedCell, 1}};
    // Two of three cells in cluster 1: three single-precision additions would give
    // 66.666664f; 100 x that truncates to 6666.
    tests.testSummary = {{{0, 0, 0.0f}, {1, 2, 66.666664f}}};

    const std::string report = subpopulationReport(state, tests);
    const std::string testSection = crlf("CLASSIFICATION OF THE CELLS IN TEST SAMPLES\n"
                                         "\n"
                                         "Sample:\t1\n"
                                         "File path:\t/data/test.dat\n"
                                         "\n"
                                         "Summary:\n"
                                         "Cluster\tTracks\tPercentage\n"
                                         "0\t0\t=0/100\n"
                                         "1\t2\t=6666/100\n"
                                         "\n"
                                         "Classification:\n"
                                         "Cell\tCluster\tVCL\tBCF\t\n"
                                         "4\t1\t=1250/100\t=100/100\t\n"
                                         "5\t-5\t=9999/100\t=250/100\t\n"
                                         "6\t1\t=0/100\t=300/100\t\n"
                                         "\n"
                                         "\n");
    EXPECT_EQ(report, crlf(std::string(kReferenceSection) + kSummarySection) + testSection);
}

TEST(SubpopulationReport, NameWithoutExtensionGetsXls) {
    TempDir dir;
    const std::string folder = dir.path();
    const std::pair<std::string, std::string> cases[] = {
        {"myreport", "myreport.xls"},
        {folder + "/myreport", folder + "/myreport.xls"},
        {folder + "/v1.2/myreport", folder + "/v1.2/myreport.xls"}, // a dot in a folder name
        {folder + "/myreport.", folder + "/myreport.xls"},
        {folder + "/.hidden", folder + "/.hidden.xls"}, // a leading dot starts no extension
        {folder + "/myreport.xls", folder + "/myreport.xls"},
        {folder + "/myreport.txt", folder + "/myreport.txt"},
        {folder + "/my.report", folder + "/my.report"},
        {folder + "/", folder + "/"},
    };
    for (const auto& [chosen, written] : cases)
        EXPECT_EQ(reportPath(chosen), written) << chosen;
}

// A name that exists already was picked as it is: an earlier file without extension, a
// device, a folder (whose open then fails and is reported).
TEST(SubpopulationReport, ExistingNameIsKept) {
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("notes"), "x"));
    EXPECT_EQ(reportPath(dir.file("notes")), dir.file("notes"));
    EXPECT_EQ(reportPath("/dev/full"), "/dev/full");
    EXPECT_EQ(reportPath(dir.path()), dir.path());
}

} // namespace
} // namespace subpop
