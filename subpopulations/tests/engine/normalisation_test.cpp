#include "normalisation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace subpop {
namespace {

// n cells with distinct values in every column: column j of cell i is (i + 1) * (j + 1).
cv::Mat pool(int n) {
    cv::Mat values(n, 8, CV_32F);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < 8; ++j)
            values.at<float>(i, j) = static_cast<float>((i % 97 + 1) * (j + 1)) + 0.01f * (i / 97);
    return values;
}

TEST(NormalizeReference, DividesEveryColumnByItsMaximum) {
    cv::Mat values = cv::Mat::zeros(3, 8, CV_32F);
    values.at<float>(0, 0) = 50.0f;
    values.at<float>(1, 0) = 12.5f;
    values.at<float>(0, 3) = -4.0f; // a negative column keeps its sign: divisor is its max, -1
    values.at<float>(1, 3) = -1.0f;
    values.at<float>(2, 3) = -2.0f;
    // Column 7 (BCF) stays all zeros: divisor 1.
    const Normalisation result = normalizeReference(values);
    ASSERT_EQ(result.columnMax.size(), 8u);
    EXPECT_EQ(result.columnMax[0], 50.0f);
    EXPECT_EQ(result.columnMax[3], -1.0f);
    EXPECT_EQ(result.columnMax[7], 1.0f);
    EXPECT_FALSE(result.usesPrototypes);
    EXPECT_EQ(result.objectCount, 3);
    EXPECT_EQ(result.cellObject, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(result.clusterObjects.at<float>(1, 0), 0.25f);
    EXPECT_EQ(result.clusterObjects.at<float>(0, 0), 1.0f);
    EXPECT_EQ(result.clusterObjects.at<float>(0, 3), 4.0f);
    EXPECT_EQ(result.clusterObjects.at<float>(2, 7), 0.0f);
}

TEST(NormalizeReference, EmptyPoolKeepsThePreviousResult) {
    Normalisation previous;
    previous.columnMax = {1, 2, 3, 4, 5, 6, 7, 8};
    previous.objectCount = 9;
    const Normalisation result = normalizeReference(cv::Mat(), previous);
    EXPECT_EQ(result.columnMax, previous.columnMax);
    EXPECT_EQ(result.objectCount, 9);
}

TEST(NormalizeReference, FiveHundredCellsAreClusteredOneByOne) {
    const Normalisation result = normalizeReference(pool(500));
    EXPECT_FALSE(result.usesPrototypes);
    EXPECT_EQ(result.objectCount, 500);
    EXPECT_EQ(result.clusterObjects.rows, 500);
    ASSERT_EQ(result.cellObject.size(), 500u);
    for (int i = 0; i < 500; ++i)
        EXPECT_EQ(result.cellObject[static_cast<size_t>(i)], i);
}

TEST(NormalizeReference, FiveHundredAndOneCellsBecomePrototypes) {
    std::srand(1);
    const cv::Mat values = pool(501);
    const Normalisation result = normalizeReference(values);
    EXPECT_TRUE(result.usesPrototypes);
    EXPECT_EQ(result.objectCount, 32);
    ASSERT_EQ(result.clusterObjects.rows, 32);
    ASSERT_EQ(result.cellObject.size(), 501u);
    // Row p is the mean of the normalised cells standing for it; zeros without cells.
    cv::Mat sums = cv::Mat::zeros(32, 8, CV_64F);
    std::vector<int> counts(32, 0);
    for (int i = 0; i < 501; ++i) {
        const int p = result.cellObject[static_cast<size_t>(i)];
        ASSERT_GE(p, 0);
        ASSERT_LT(p, 32);
        ++counts[static_cast<size_t>(p)];
        for (int j = 0; j < 8; ++j)
            sums.at<double>(p, j) +=
                values.at<float>(i, j) / result.columnMax[static_cast<size_t>(j)];
    }
    for (int p = 0; p < 32; ++p)
        for (int j = 0; j < 8; ++j) {
            const double expected = counts[static_cast<size_t>(p)]
                                        ? sums.at<double>(p, j) / counts[static_cast<size_t>(p)]
                                        : 0.0;
            EXPECT_NEAR(result.clusterObjects.at<float>(p, j), expected, 1e-6);
        }
}

TEST(NormalizeReference, SamePrototypesAfterAFreshStart) {
    const cv::Mat values = pool(800);
    std::srand(1); // the state of a program that never seeded the generator
    const Normalisation first = normalizeReference(values);
    normalizeReference(values); // a second reduction in the same run draws other seeds
    std::srand(1);
    const Normalisation again = normalizeReference(values);
    EXPECT_EQ(first.cellObject, again.cellObject);
    EXPECT_EQ(cv::norm(first.clusterObjects, again.clusterObjects, cv::NORM_INF), 0.0);
}

TEST(ReduceToPrototypes, RefusesDegenerateInput) {
    const cv::Mat data = pool(10);
    struct Case {
        const char* name;
        cv::Mat data;
        int k;
    };
    const std::vector<Case> cases = {{"k = 1", data, 1},
                                     {"one row", data.rowRange(0, 1), 2},
                                     {"fewer rows than groups", data.rowRange(0, 3), 4},
                                     {"no column", cv::Mat(10, 0, CV_32F), 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PrototypeGrouping grouping = reduceToPrototypes(c.data, c.k);
        EXPECT_TRUE(grouping.labels.empty());
        EXPECT_TRUE(grouping.centres.empty());
    }
}

TEST(ReduceToPrototypes, FindsSeparatedGroups) {
    // Two groups of three far apart on one axis: whatever the seeds, the grouping settles
    // on the two groups and the centres on their means.
    const float rows[] = {0.0f, 0.1f, 0.2f, 10.0f, 10.1f, 10.2f};
    const cv::Mat data(6, 1, CV_32F, const_cast<float*>(rows));
    for (int run = 0; run < 5; ++run) {
        SCOPED_TRACE(run);
        const PrototypeGrouping grouping = reduceToPrototypes(data, 2);
        ASSERT_EQ(grouping.labels.size(), 6u);
        EXPECT_EQ(grouping.labels[0], grouping.labels[1]);
        EXPECT_EQ(grouping.labels[0], grouping.labels[2]);
        EXPECT_EQ(grouping.labels[3], grouping.labels[4]);
        EXPECT_EQ(grouping.labels[3], grouping.labels[5]);
        EXPECT_NE(grouping.labels[0], grouping.labels[3]);
        ASSERT_EQ(grouping.centres.rows, 2);
        EXPECT_NEAR(grouping.centres.at<float>(grouping.labels[0], 0), 0.1f, 1e-6);
        EXPECT_NEAR(grouping.centres.at<float>(grouping.labels[3], 0), 10.1f, 1e-5);
    }
}

TEST(ReduceToPrototypes, SeedsAreDistinctRows) {
    // As many distinct rows as groups: only when every row is drawn once as a seed does
    // each row find a centre at distance 0, so the labels are a permutation of 0 ... 31.
    // rand() % 32 repeats indices long before it has drawn 32 different ones.
    std::srand(1);
    const cv::Mat data = pool(32);
    const PrototypeGrouping grouping = reduceToPrototypes(data, 32);
    ASSERT_EQ(grouping.labels.size(), 32u);
    const std::set<int> used(grouping.labels.begin(), grouping.labels.end());
    EXPECT_EQ(used.size(), 32u);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(cv::norm(grouping.centres.row(grouping.labels[static_cast<size_t>(i)]),
                           data.row(i), cv::NORM_INF),
                  0.0);
}

} // namespace
} // namespace subpop
