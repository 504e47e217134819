/*
 * Checks the figures behind a report against values worked out by hand from the fixture's small
 * analysis. Cluster statistics and sample shares come from that analysis plus one added test
 * sample; the shares then feed the stacked bars, so a wrong share also shows up there. Number
 * formatting and provenance lines are tested on literals alone.
 */
#include "analysis_fixture.h"
#include "report_figures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace subpop {
namespace {

using namespace subpop::testing;

// The small analysis with one test sample of four cells: one in cluster 0, two in cluster 1,
// one the nearest-neighbour step left unclassified.
TestSide oneTestSample() {
    TestSide tests;
    tests.testSamples.push_back(sampleOf("/data/test.dat", {1, 2, 3, 4},
                                         {{10.0f, 4.0f}, {90.0f, 2.0f}, {95.0f, 2.0f}, {0, 0}}));
    tests.testCount = 1;
    tests.currentTest = 0;
    // The outer lists have one entry per test sample. Percentages are of all four cells, so 1 and
    // 2 cells give 25 and 50, and the unclassified cell leaves the sum at 75.
    tests.testCellLabel = {{0, 1, 1, kUnclassifiedCell}};
    tests.testSummary = {{{0, 1, 25.0f}, {1, 2, 50.0f}}};
    return tests;
}

TEST(ReportFigures, ClusterTableHoldsEachClustersShareOfThePoolAndItsStatistics) {
    const ClusterTable table = clusterTable(smallAnalysis());
    EXPECT_EQ(table.parameters, (std::vector<std::string>{"VCL", "BCF"}));
    ASSERT_EQ(table.rows.size(), 2u);
    const ClusterRow& first = table.rows[0];
    EXPECT_EQ(first.cluster, 0);
    EXPECT_EQ(first.cells, 2);
    EXPECT_DOUBLE_EQ(first.percentage, 40.0); // 2 of the 5 pooled cells
    // The float literals matter: 45.24f widens to about 45.2400017, so the double 45.24 would not
    // compare equal.
    EXPECT_EQ(first.mean, (std::vector<double>{45.24f, 500001.5f}));
    EXPECT_EQ(first.sd, (std::vector<double>{0.01f, 499998.4f}));
    EXPECT_EQ(first.min, (std::vector<double>{45.23f, 3.14159265f}));
    EXPECT_EQ(first.max, (std::vector<double>{45.25f, 1e6f}));
    EXPECT_EQ(table.rows[1].cells, 3);
    EXPECT_DOUBLE_EQ(table.rows[1].percentage, 60.0);
    EXPECT_EQ(table.rows[1].sd, (std::vector<double>{40.0f, 1.6329931f}));
}

TEST(ReportFigures, SharesOfEverySampleInClusters) {
    const std::vector<SampleShares> samples = sampleShares(smallAnalysis(), oneTestSample());
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_FALSE(samples[0].test);
    // Numbers start at 1 and start again for the test samples, which follow the reference samples.
    EXPECT_EQ(samples[0].number, 1);
    EXPECT_EQ(samples[0].path, "/data/first.dat");
    EXPECT_EQ(samples[0].cells, 3);
    ASSERT_EQ(samples[0].shares.size(), 2u);
    EXPECT_EQ(samples[0].shares[0].cells, 2);
    EXPECT_DOUBLE_EQ(samples[0].shares[0].percentage, 200.0 / 3);
    EXPECT_DOUBLE_EQ(samples[0].shares[1].percentage, 100.0 / 3);
    EXPECT_EQ(samples[1].number, 2);
    EXPECT_DOUBLE_EQ(samples[1].shares[0].percentage, 0.0);
    EXPECT_DOUBLE_EQ(samples[1].shares[1].percentage, 100.0);
    EXPECT_TRUE(samples[2].test);
    EXPECT_EQ(samples[2].number, 1);
    EXPECT_EQ(samples[2].cells, 4);
    // The unclassified cell counts in the total of 4 but gets no share entry of its own.
    ASSERT_EQ(samples[2].shares.size(), 2u);
    EXPECT_EQ(samples[2].shares[1].cluster, 1);
    EXPECT_EQ(samples[2].shares[1].cells, 2);
    EXPECT_DOUBLE_EQ(samples[2].shares[1].percentage, 50.0);
}

void expectPieces(const std::vector<BarPiece>& pieces, const std::vector<BarPiece>& expected) {
    // ASSERT_EQ returns from this helper only, which keeps the loop from indexing past a shorter
    // list; the calling test goes on.
    ASSERT_EQ(pieces.size(), expected.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pieces[i].cluster, expected[i].cluster);
        EXPECT_NEAR(pieces[i].bottom, expected[i].bottom, 1e-12);
        EXPECT_NEAR(pieces[i].top, expected[i].top, 1e-12);
    }
}

TEST(ReportFigures, StackedBarsFollowTheShares) {
    const std::vector<SampleShares> samples = sampleShares(smallAnalysis(), oneTestSample());
    expectPieces(stackedBar(samples[0]), {{0, 0.0, 2.0 / 3}, {1, 2.0 / 3, 1.0}});
    // No piece for an empty share.
    expectPieces(stackedBar(samples[1]), {{1, 0.0, 1.0}});
    // The unclassified quarter stays empty at the top.
    expectPieces(stackedBar(samples[2]), {{0, 0.0, 0.25}, {1, 0.25, 0.75}});
    // Shares that do not add up are held within the bar; a share that is not a number has
    // no piece.
    SampleShares odd;
    // The bar reaches 0.7 after the first share; the second is skipped without moving it, and 0.7
    // + 0.5 = 1.2 is cut to 1.0.
    odd.shares = {{0, 7, 70.0}, {1, 1, std::nan("")}, {2, 5, 50.0}};
    expectPieces(stackedBar(odd), {{0, 0.0, 0.7}, {2, 0.7, 1.0}});
}

TEST(ReportFigures, NumbersWithTwoDecimals) {
    // A value that rounds to zero loses its minus sign. 0.125 is exact in binary, so it is a true
    // tie and goes to the even digit, 0.12.
    const std::pair<double, const char*> cases[] = {
        {45.236, "45.24"},   {-2.5, "-2.50"},      {-0.004, "0.00"}, {0.0, "0.00"},
        {1e6, "1000000.00"}, {std::nan(""), "NA"}, {INFINITY, "NA"}, {0.125, "0.12"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(reportNumber(value), text) << value;
}

TEST(ReportFigures, ProvenanceNamesTheProgramAndEveryInputWithItsDigest) {
    const Provenance provenance{"kestrin-subpop",
                                "1.2.0",
                                "abc123",
                                "2026-12-31T12:00:00Z",
                                {{"reference", "/data/a.dat", "e3b0c442"}, {"test", "b.dat", ""}}};
    // Comparing whole vectors also fixes the order: the program first, then the inputs as given.
    EXPECT_EQ(
        provenanceLines(provenance),
        (std::vector<std::string>{"kestrin-subpop 1.2.0 (commit abc123), 2026-12-31T12:00:00Z",
                                  "reference /data/a.dat SHA-256 e3b0c442",
                                  "test b.dat SHA-256 unknown, the file could not be read"}));
}

} // namespace
} // namespace subpop
