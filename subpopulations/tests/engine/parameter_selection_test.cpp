#include "parameter_selection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace subpop {
namespace {

// Builds a K x 8 object matrix from eight columns given as lists of values.
cv::Mat objectsFromColumns(const std::vector<std::vector<float>>& columns) {
    const int rows = static_cast<int>(columns.front().size());
    cv::Mat objects(rows, 8, CV_32F);
    for (int k = 0; k < 8; ++k)
        for (int r = 0; r < rows; ++r)
            objects.at<float>(r, k) = columns[static_cast<size_t>(k)][static_cast<size_t>(r)];
    return objects;
}

ParameterMask flagsOf(std::initializer_list<int> indices) {
    ParameterMask flags{};
    for (int i : indices)
        flags[static_cast<size_t>(i)] = true;
    return flags;
}

enum { VCL, VAP, VSL, LIN, STR, WOB, ALH, BCF };

TEST(ParameterSelection, OneCellLeavesTheChoiceAlone) {
    const cv::Mat one = cv::Mat::ones(1, 8, CV_32F);
    EXPECT_FALSE(selectDefaultParameters(one, 1).has_value());
    EXPECT_FALSE(selectDefaultParameters(one, 0).has_value());
}

TEST(ParameterSelection, DistributionsFollowFirstAppearance) {
    const cv::Mat column = (cv::Mat_<short>(4, 1) << 3, 1, 3, 3);
    const std::vector<float> values = valueDistribution(column);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_FLOAT_EQ(values[0], 0.75f);
    EXPECT_FLOAT_EQ(values[1], 0.25f);

    const cv::Mat other = (cv::Mat_<short>(4, 1) << 5, 5, 6, 5);
    // Pairs (3,5) (1,5) (3,6) (3,5): three distinct pairs.
    const std::vector<float> pairs = jointDistribution(column, other);
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_FLOAT_EQ(pairs[0], 0.5f);
    EXPECT_FLOAT_EQ(pairs[1], 0.25f);
    EXPECT_FLOAT_EQ(pairs[2], 0.25f);
}

// The pairwise walk the distributions stand for: each uncounted row gathers every later
// row of the same key, adding one share per row.
std::vector<float> walkedDistribution(const cv::Mat& first, const cv::Mat& second) {
    const int n = first.rows;
    std::vector<float> entries;
    std::vector<bool> counted(static_cast<size_t>(n), false);
    const float share = 1.0f / static_cast<float>(n);
    const auto same = [&](int a, int b) {
        return first.at<short>(a) == first.at<short>(b) &&
               second.at<short>(a) == second.at<short>(b);
    };
    for (int row = 0; row < n; ++row) {
        if (counted[static_cast<size_t>(row)])
            continue;
        float frequency = share;
        for (int later = row + 1; later < n; ++later)
            if (!counted[static_cast<size_t>(later)] && same(row, later)) {
                counted[static_cast<size_t>(later)] = true;
                frequency += share;
            }
        entries.push_back(frequency);
    }
    return entries;
}

TEST(ParameterSelection, DistributionsHaveTheSumsOfThePairwiseWalk) {
    cv::RNG rng(7);
    for (const int n : {1, 3, 500, 2999}) {
        SCOPED_TRACE(n);
        cv::Mat first(n, 1, CV_16S), second(n, 1, CV_16S);
        // Few distinct values, so that keys repeat often; negative and saturated ones too.
        for (int r = 0; r < n; ++r) {
            first.at<short>(r) = static_cast<short>(rng.uniform(0, 101));
            second.at<short>(r) =
                static_cast<short>(rng.uniform(0, 4) == 0 ? -32768 + r % 3 : rng.uniform(0, 12));
        }
        const cv::Mat zero = cv::Mat::zeros(n, 1, CV_16S);
        const std::vector<float> joint = jointDistribution(first, second);
        const std::vector<float> values = valueDistribution(first);
        const std::vector<float> walkedJoint = walkedDistribution(first, second);
        const std::vector<float> walkedValues = walkedDistribution(first, zero);
        ASSERT_EQ(joint.size(), walkedJoint.size());
        ASSERT_EQ(values.size(), walkedValues.size());
        for (size_t k = 0; k < joint.size(); ++k)
            EXPECT_EQ(joint[k], walkedJoint[k]) << k;
        for (size_t k = 0; k < values.size(); ++k)
            EXPECT_EQ(values[k], walkedValues[k]) << k;
    }
}

// Four objects. The first seven parameters follow the pattern (lo, lo, hi, hi) and are
// perfectly correlated with each other; BCF follows (lo, hi, lo, hi), whose centred
// products with the others sum to exactly 0. So A[BCF] = 1 (only the diagonal) and every
// other A = 7. Mutual information: two-valued patterns with the same split share
// H = ln 2, BCF shares none with them (four distinct pairs): B = 6 ln 2 for each of the
// first seven, equal, so the first index (VCL) is the second choice.
TEST(ParameterSelection, UncorrelatedBcfIsTheFirstChoice) {
    const std::vector<float> a1{0.25f, 0.25f, 0.75f, 0.75f};
    const std::vector<float> a2{0.5f, 0.5f, 1.0f, 1.0f};
    const std::vector<float> b{0.0f, 0.5f, 0.0f, 0.5f};
    const cv::Mat objects = objectsFromColumns({a1, a2, a1, a2, a1, a2, a1, b});

    const cv::Mat r = correlationMatrix(objects);
    ASSERT_EQ(r.type(), CV_64F);
    for (int k = 0; k < 7; ++k) {
        EXPECT_EQ(r.at<double>(k, BCF), 0.0);
        EXPECT_NEAR(r.at<double>(k, VCL), 1.0, 1e-12);
    }
    EXPECT_EQ(r.at<double>(BCF, BCF), 1.0);

    const cv::Mat m = mutualInformationMatrix(objects);
    ASSERT_EQ(m.type(), CV_32F);
    EXPECT_NEAR(m.at<float>(VCL, VAP), std::log(2.0f), 1e-6);
    EXPECT_NEAR(m.at<float>(VCL, BCF), 0.0f, 1e-6);
    EXPECT_EQ(m.at<float>(STR, STR), 0.0f);

    const auto flags = selectDefaultParameters(objects, 4);
    ASSERT_TRUE(flags.has_value());
    EXPECT_EQ(*flags, flagsOf({VCL, BCF}));
}

// LIN is constant: every correlation involving it is 0/0, so all A are undefined and the
// first choice is VCL. Mutual information on four objects: VSL takes four distinct
// values, so it shares the whole entropy of each other column (ln 2 each for the six
// two-valued ones, 0 with LIN): B[VSL] = 6 ln 2. A two-valued column shares ln 2 with
// VSL, ln 2 with its one copy and 0 with the independent patterns: B = 2 ln 2.
TEST(ParameterSelection, ConstantParameterMakesVclTheFirstChoice) {
    const std::vector<float> a{0.0f, 0.0f, 1.0f, 1.0f};
    const std::vector<float> b{0.0f, 1.0f, 0.0f, 1.0f};
    const std::vector<float> c{0.0f, 1.0f, 1.0f, 0.0f};
    const std::vector<float> d{0.0f, 1.0f / 3, 2.0f / 3, 1.0f};
    const std::vector<float> constant(4, 0.5f);
    const cv::Mat objects = objectsFromColumns({a, b, d, constant, c, a, b, c});

    const cv::Mat r = correlationMatrix(objects);
    for (int k = 0; k < 8; ++k) {
        if (k != LIN) {
            EXPECT_TRUE(std::isnan(r.at<double>(LIN, k))) << k;
            EXPECT_TRUE(std::isnan(r.at<double>(k, LIN))) << k;
        }
    }
    const cv::Mat m = mutualInformationMatrix(objects);
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(m.at<float>(LIN, k), 0.0f, 1e-6) << k;
    EXPECT_NEAR(m.at<float>(VSL, VCL), std::log(2.0f), 1e-6);

    const auto flags = selectDefaultParameters(objects, 4);
    ASSERT_TRUE(flags.has_value());
    EXPECT_EQ(*flags, flagsOf({VCL, VSL}));
}

// Every column constant: every A undefined and every B 0, so both choices are VCL.
TEST(ParameterSelection, AllConstantGivesVclAlone) {
    const cv::Mat objects(5, 8, CV_32F, cv::Scalar(0.4));
    const auto flags = selectDefaultParameters(objects, 5);
    ASSERT_TRUE(flags.has_value());
    EXPECT_EQ(*flags, flagsOf({VCL}));
}

// Eight objects. c1, c2, c3 are two-valued patterns, mutually uncorrelated and
// independent (every pair of them takes all four value pairs twice); WOB = k/8 takes
// eight distinct values and its ramp is orthogonal to each pattern. A[WOB] = 1 is the
// smallest. WOB shares the full ln 2 with each of the seven others (B = 7 ln 2), while a
// pattern column shares ln 2 with WOB and with each copy of itself only (at most
// 3 ln 2). Both choices are WOB, so exactly one box is set.
TEST(ParameterSelection, EqualChoicesSetOneParameter) {
    const std::vector<float> c1{0.25f, 0.75f, 0.75f, 0.25f, 0.25f, 0.75f, 0.75f, 0.25f};
    const std::vector<float> c2{0.25f, 0.75f, 0.75f, 0.25f, 0.75f, 0.25f, 0.25f, 0.75f};
    const std::vector<float> c3{0.25f, 0.25f, 0.75f, 0.75f, 0.75f, 0.75f, 0.25f, 0.25f};
    std::vector<float> ramp;
    for (int k = 0; k < 8; ++k)
        ramp.push_back(static_cast<float>(k) / 8.0f);
    const cv::Mat objects = objectsFromColumns({c1, c2, c3, c1, c2, ramp, c3, c1});

    const cv::Mat r = correlationMatrix(objects);
    for (int k = 0; k < 8; ++k) {
        if (k != WOB) {
            EXPECT_EQ(r.at<double>(WOB, k), 0.0) << k;
        }
    }

    const auto flags = selectDefaultParameters(objects, 8);
    ASSERT_TRUE(flags.has_value());
    EXPECT_EQ(*flags, flagsOf({WOB}));
}

TEST(ParameterSelection, MatricesOfTheWrongShapeGiveNothing) {
    const cv::Mat narrow = cv::Mat::ones(4, 7, CV_32F);
    EXPECT_TRUE(correlationMatrix(narrow).empty());
    EXPECT_TRUE(mutualInformationMatrix(narrow).empty());
    EXPECT_FALSE(selectDefaultParameters(narrow, 4).has_value());
}

} // namespace
} // namespace subpop
