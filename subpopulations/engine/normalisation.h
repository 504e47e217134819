#pragma once

#include <opencv2/core.hpp>

#include <vector>

namespace subpop {

constexpr int kPrototypeCount = 32;
// Pools of more than this many cells are reduced to kPrototypeCount prototypes.
constexpr int kPrototypeThreshold = 500;

// The objects the clustering works on, in normalised units.
struct Normalisation {
    std::vector<float> columnMax; // divisor of each column: its pool maximum, 1 when that is 0
    cv::Mat clusterObjects;       // K x 8, CV_32F: the prototypes or the normalised cells
    int objectCount = 0;          // K
    bool usesPrototypes = false;
    std::vector<int> cellObject; // per pooled cell, the row of clusterObjects standing for it
};

// Divides every column of the pool by its maximum and, above kPrototypeThreshold cells,
// replaces the cells by kPrototypeCount prototypes. With an empty pool it returns
// `previous` unchanged. Draws from the C library's rand() when it builds prototypes.
Normalisation normalizeReference(const cv::Mat& pooledValues, const Normalisation& previous = {});

struct PrototypeGrouping {
    std::vector<int> labels; // group of each row of the data
    cv::Mat centres;         // k x d, CV_32F
};

// k-means style grouping of the rows of `data` (n x d, CV_32F) into k groups, seeded from
// rand(). Returns empty labels and centres unless k > 1, n > 1, n >= k and d > 0.
PrototypeGrouping reduceToPrototypes(const cv::Mat& data, int k);

} // namespace subpop
