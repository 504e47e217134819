#include "nearest_cell.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <random>

namespace subpop {
namespace {

struct Data {
    const char* name;
    int rows, columns;
    // Values of the reference and of the queries for a generator.
    std::function<float(std::mt19937&)> value;
};

// Coarse grids give many rows at one distance from a query (ties the earliest row must
// win) and many rows at distances that differ only after rounding to single precision.
const Data kData[] = {
    {"uniform, 2 columns", 3000, 2,
     [](std::mt19937& g) { return std::uniform_real_distribution<float>(0, 1)(g); }},
    {"uniform, 8 columns", 3000, 8,
     [](std::mt19937& g) { return std::uniform_real_distribution<float>(-1, 2)(g); }},
    {"grid of tenths, 2 columns", 2000, 2,
     [](std::mt19937& g) { return static_cast<float>(g() % 11) / 10.0f; }},
    {"grid of integers, 3 columns", 2000, 3,
     [](std::mt19937& g) { return static_cast<float>(g() % 4); }},
    {"one value only, 4 columns", 500, 4, [](std::mt19937&) { return 0.25f; }},
    {"clustered, 5 columns", 4000, 5,
     [](std::mt19937& g) {
         return static_cast<float>(g() % 3) + std::normal_distribution<float>(0, 0.01f)(g);
     }},
};

cv::Mat randomRows(int rows, int columns, const Data& data, std::mt19937& generator) {
    cv::Mat m(rows, columns, CV_32F);
    for (int i = 0; i < rows; ++i)
        for (int k = 0; k < columns; ++k)
            m.at<float>(i, k) = data.value(generator);
    return m;
}

TEST(NearestCellIndex, GivesTheScansRowForEveryQuery) {
    for (const Data& data : kData) {
        SCOPED_TRACE(data.name);
        std::mt19937 generator(7);
        const cv::Mat reference = randomRows(data.rows, data.columns, data, generator);
        const cv::Mat queries = randomRows(400, data.columns, data, generator);
        const NearestCellIndex index(reference);
        const float bound = 1000.0f;
        int differing = 0;
        for (int i = 0; i < queries.rows; ++i)
            differing += index.nearest(queries.ptr<float>(i), bound) !=
                         nearestCellByScan(reference, queries.ptr<float>(i), bound);
        EXPECT_EQ(differing, 0);
    }
}

TEST(NearestCellIndex, TiesGoToTheEarliestRowAndTheBoundIsStrict) {
    // Rows 3, 5 and 9 are at distance 1 from the query; everything else is farther.
    cv::Mat reference(80, 2, CV_32F, cv::Scalar(50.0f));
    for (const int row : {9, 5, 3})
        reference.at<float>(row, 0) = 1.0f;
    const float query[] = {0.0f, 50.0f};
    const NearestCellIndex index(reference);
    EXPECT_EQ(index.nearest(query, 10.0f), 3);
    EXPECT_EQ(index.nearest(query, 1.0f), -1) << "a distance equal to the bound is not nearer";
    const float notANumber[] = {std::numeric_limits<float>::quiet_NaN(), 0.0f};
    EXPECT_EQ(index.nearest(notANumber, 1e30f), -1);
    EXPECT_EQ(NearestCellIndex(cv::Mat(0, 2, CV_32F)).nearest(query, 10.0f), -1);
}

} // namespace
} // namespace subpop
