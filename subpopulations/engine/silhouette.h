#pragma once

#include "hierarchy.h"

#include <opencv2/core.hpp>

#include <vector>

namespace subpop {

// Mean silhouette index of the rows of X (n x m, CV_32F) under `labels` (one per row, any
// numbers); 0 for no rows, fewer than two distinct labels, or a label count that differs
// from the row count.
float silhouetteIndex(const cv::Mat& X, const std::vector<int>& labels);

// silhouetteIndex of every partition of the hierarchy, p = 2 ... K (entry p-2), given the
// K x K distance matrix of the objects; the same values, computed from per-cluster sums.
std::vector<float> silhouetteOfEveryPartition(const cv::Mat& distances,
                                              const std::vector<MergeRecord>& mergeList);

} // namespace subpop
