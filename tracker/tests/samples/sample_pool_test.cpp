// The pooling of a sample's fields and the replicate check, on fields made by hand.
#include "sample_fields.h"
#include "sample_pool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace kestrin::batch {
namespace {

using testing::field;
using testing::threeFields;

TEST(SamplePool, CountsSharesAndConcentrationAreTheFieldsSummed) {
    const PooledSample pool = poolFields(threeFields());
    EXPECT_EQ(pool.cellsPerField, (std::vector<int>{18, 22, 20}));
    const PooledCounts& c = pool.counts;
    EXPECT_EQ(c.tracks, 60);
    EXPECT_EQ(c.staticCount, 9);
    EXPECT_EQ(c.lowCount, 17);
    EXPECT_EQ(c.midCount, 21);
    EXPECT_EQ(c.rapidCount, 13);
    EXPECT_EQ(c.motileCount, 51);
    EXPECT_EQ(c.progressiveCount, 24);
    EXPECT_EQ(c.rapidProgressive, 27);
    EXPECT_EQ(c.slowProgressive, 18);
    EXPECT_EQ(c.nonProgressive, 6);
    EXPECT_EQ(c.immotile, 9);
    EXPECT_DOUBLE_EQ(shareOfTracks(c.lowCount, c.tracks), 100.0 * 17 / 60);
    // (17.5 + 21.25 + 19) cells over (2 + 2 + 2.5) nL, not the mean of the fields' own.
    EXPECT_DOUBLE_EQ(pool.cellsCounted, 57.75);
    EXPECT_DOUBLE_EQ(pool.volume, 6.5);
    EXPECT_DOUBLE_EQ(pool.concentration, 57.75 / 6.5);
}

TEST(SamplePool, IntervalIsTheExactPoissonIntervalOfThePooledCells) {
    // 60 cells per frame counted in 6.5 nL.
    std::vector<FieldCounts> fields = threeFields();
    fields[2].meanCellsPerFrame += 2.25;
    const PooledSample pool = poolFields(fields);
    // poisson.test(60)$conf.int = 45.78632, 77.23189: the Poisson tail sums solved by bisection
    // in 60-digit decimals (/usr/bin/python3, decimal module), which is what R inverts.
    const double perCell = 1 / 6.5;
    EXPECT_NEAR(pool.interval.lower / perCell, 45.78632095, 1e-4);
    EXPECT_NEAR(pool.interval.upper / perCell, 77.23189341, 1e-4);
}

TEST(SamplePool, FieldWithoutTracksStillAddsItsVolume) {
    std::vector<FieldCounts> fields = threeFields();
    fields.push_back(field("empty.avi", 0, 0, 0, 0, 0, 0, 0, 0, 0.0, 2.0));
    fields.back().summary.fieldVolume = 0; // as the tracker leaves it for no tracks
    const PooledSample pool = poolFields(fields);
    EXPECT_DOUBLE_EQ(pool.volume, 8.5);
    EXPECT_DOUBLE_EQ(pool.concentration, 57.75 / 8.5);
}

TEST(SamplePool, FewCellsWarningIsJudgedOnThePooledTracks) {
    const PooledSample few = poolFields(threeFields());
    ASSERT_EQ(few.warnings.size(), 1u);
    EXPECT_EQ(few.warnings[0].issue, CalibrationIssue::FewCellsAssessed);
    EXPECT_NE(few.warnings[0].text.find("Only 60 cells were assessed"), std::string::npos);
    // Three fields of fewer than 200 each, 210 together: no warning.
    const PooledSample enough = poolFields({field("a", 10, 20, 30, 10, 0, 0, 0, 0, 70, 2),
                                            field("b", 10, 20, 30, 10, 0, 0, 0, 0, 70, 2),
                                            field("c", 10, 20, 30, 10, 0, 0, 0, 0, 70, 2)});
    EXPECT_EQ(enough.counts.tracks, 210);
    EXPECT_TRUE(enough.warnings.empty());
}

struct AgreementCase {
    const char* what;
    std::vector<int> cells;
    std::vector<double> volumes;
    AgreementTest test;
    bool disagree;
    int difference, acceptable; // two replicates
    double chiSquare, p;        // dispersion
};

// Expected p values: chi-square survival with 2 degrees of freedom is exp(-x / 2), with 1
// erfc(sqrt(x / 2)) (/usr/bin/python3, math module).
const AgreementCase kAgreementCases[] = {
    {"two close replicates", {100, 80}, {1, 1}, AgreementTest::TwoReplicates, false, 20, 26, 0, 0},
    {"two far replicates", {100, 60}, {1, 1}, AgreementTest::TwoReplicates, true, 40, 25, 0, 0},
    {"difference equal to the acceptable",
     {60, 40},
     {1, 1},
     AgreementTest::TwoReplicates,
     false,
     20,
     20,
     0,
     0},
    {"one more than the acceptable",
     {61, 39},
     {1, 1},
     AgreementTest::TwoReplicates,
     true,
     22,
     20,
     0,
     0},
    {"three fields in a Poisson spread",
     {20, 25, 15},
     {1, 1, 1},
     AgreementTest::Dispersion,
     false,
     0,
     0,
     2.5,
     0.2865047968601901},
    {"three fields, one far off",
     {40, 10, 10},
     {1, 1, 1},
     AgreementTest::Dispersion,
     true,
     0,
     0,
     30.0,
     3.059023205018258e-07},
    {"two fields of other volumes",
     {30, 30},
     {1, 2},
     AgreementTest::Dispersion,
     true,
     0,
     0,
     7.5,
     0.006169899320544161},
    {"one field", {30}, {1}, AgreementTest::None, false, 0, 0, 0, 0},
    {"no cells", {0, 0, 0}, {1, 1, 1}, AgreementTest::None, false, 0, 0, 0, 0},
    {"a field without volume", {10, 12}, {1, 0}, AgreementTest::None, false, 0, 0, 0, 0},
};

TEST(SamplePool, AcceptableDifferenceIsTheManualsTableOfTwoReplicates) {
    // Rows of the manual's table of acceptable differences between two counts: the first and
    // last sums of a row, and its difference.
    const struct {
        int sum, acceptable;
    } table[] = {{35, 12},  {40, 12},  {41, 13},  {47, 13},  {98, 19},  {99, 20},
                 {143, 23}, {144, 24}, {196, 27}, {197, 28}, {406, 39}, {407, 40}};
    for (const auto& row : table) {
        const int first = row.sum / 2;
        const FieldAgreement a = fieldAgreement({first, row.sum - first}, {1.0, 1.0});
        EXPECT_EQ(a.acceptableDifference, row.acceptable) << row.sum;
    }
}

TEST(SamplePool, FieldAgreementFollowsTheReplicateCheck) {
    for (const AgreementCase& c : kAgreementCases) {
        SCOPED_TRACE(c.what);
        const FieldAgreement a = fieldAgreement(c.cells, c.volumes);
        EXPECT_EQ(a.test, c.test);
        EXPECT_EQ(a.disagree, c.disagree);
        if (c.test == AgreementTest::TwoReplicates) {
            EXPECT_EQ(a.difference, c.difference);
            EXPECT_EQ(a.acceptableDifference, c.acceptable);
        }
        if (c.test == AgreementTest::Dispersion) {
            EXPECT_NEAR(a.chiSquare, c.chiSquare, 1e-12);
            EXPECT_EQ(a.degreesOfFreedom, static_cast<int>(c.cells.size()) - 1);
            EXPECT_NEAR(a.pValue, c.p, 1e-9 + 1e-6 * c.p);
        }
    }
}

} // namespace
} // namespace kestrin::batch
