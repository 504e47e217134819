#include "exact_sum.h"
#include "silhouette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace subpop {
namespace {

cv::Mat column(const std::vector<float>& values) {
    return cv::Mat(values, true).reshape(1, static_cast<int>(values.size()));
}

TEST(DistanceMatrix, SymmetricWithZeroDiagonal) {
    const cv::Mat X = (cv::Mat_<float>(3, 2) << 0, 0, 3, 4, 6, 8);
    const cv::Mat D = distanceMatrix(X);
    const float expected[3][3] = {{0, 5, 10}, {5, 0, 5}, {10, 5, 0}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(D.at<float>(i, j), expected[i][j]);
}

TEST(SilhouetteIndex, WorkedExampleAndEdgeCases) {
    // Objects 0, 1, 3 with clusters {0, 1} and {3}: s = 2/3 (a = 1, b = 3), 1/2 (a = 1,
    // b = 2) and 0 for the lone object; the mean is 7/18.
    struct Case {
        const char* name;
        std::vector<float> objects;
        std::vector<int> labels;
        float expected;
    };
    const std::vector<Case> cases = {
        {"worked example", {0, 1, 3}, {0, 0, 1}, 7.0f / 18.0f},
        {"labels need not be consecutive", {0, 1, 3}, {7, 7, -2}, 7.0f / 18.0f},
        {"every object alone", {0, 1, 3}, {0, 1, 2}, 0.0f},
        {"one cluster", {0, 1, 3}, {4, 4, 4}, 0.0f},
        {"coinciding clusters", {2, 2, 2, 2}, {0, 0, 1, 1}, 0.0f},
        {"no object", {}, {}, 0.0f},
        {"labels missing", {0, 1, 3}, {0, 1}, 0.0f},
        // {0, 1} and {10, 12}: a = 1, 1, 2, 2 and b = 11, 10, 9.5, 11.5 for the four
        // objects, so s = 10/11, 9/10, 7.5/9.5, 9.5/11.5.
        {"two pairs",
         {0, 1, 10, 12},
         {0, 0, 1, 1},
         static_cast<float>((10.0 / 11 + 9.0 / 10 + 7.5 / 9.5 + 9.5 / 11.5) / 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(silhouetteIndex(column(c.objects), c.labels), c.expected);
    }
}

TEST(SilhouetteOfEveryPartition, WorkedExample) {
    const std::vector<MergeRecord> merges = {{3, 1, 0}, {4, 3, 2}};
    const std::vector<float> ratings =
        silhouetteOfEveryPartition(distanceMatrix(column({0, 1, 3})), merges);
    ASSERT_EQ(ratings.size(), 2u);
    EXPECT_FLOAT_EQ(ratings[0], 7.0f / 18.0f);
    EXPECT_EQ(ratings[1], 0.0f);
}

TEST(ExactSum, RoundsOnceWhateverTheOrder) {
    // 2^53 + 1 lies halfway between two doubles and rounds to the even 2^53; one unit of
    // 2^-149 more lifts it above the half and it rounds up to 2^53 + 2.
    const float big = std::ldexp(1.0f, 53);
    const float tiny = std::ldexp(1.0f, -149);
    ExactSum half;
    half.add(big);
    half.add(1.0f);
    EXPECT_EQ(half.value(), std::ldexp(1.0, 53));
    ExactSum above = half;
    above.add(tiny);
    EXPECT_EQ(above.value(), std::ldexp(1.0, 53) + 2.0);

    // Many values in shuffled orders and split into groups give one and the same sum.
    std::mt19937 generator(7);
    std::uniform_real_distribution<float> spread(-40.0f, 40.0f);
    std::vector<float> values;
    for (int i = 0; i < 2000; ++i)
        values.push_back(std::ldexp(1.0f + (i % 17) / 17.0f, static_cast<int>(spread(generator))));
    ExactSum forward;
    for (float v : values)
        forward.add(v);
    std::shuffle(values.begin(), values.end(), generator);
    ExactSum first;
    ExactSum second;
    for (size_t i = 0; i < values.size(); ++i)
        (i % 3 ? first : second).add(values[i]);
    first.add(second);
    EXPECT_EQ(first.value(), forward.value());
    EXPECT_EQ(ExactSum().value(), 0.0);
    ExactSum small;
    small.add(tiny);
    small.add(tiny);
    EXPECT_EQ(small.value(), std::ldexp(1.0, -148));
}

} // namespace
} // namespace subpop
