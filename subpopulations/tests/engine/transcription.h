#pragma once

// The hierarchy and the partition ratings computed step by step the slow way: the whole
// distance list at every merge, every partition unfolded from the merge list and rated
// from scratch. The fast code in the engine must give exactly these numbers.

#include "clustering.h"

#include <opencv2/core.hpp>

#include <vector>

namespace subpop::transcription {

Hierarchy buildHierarchy(const cv::Mat& X);
std::vector<int> partitionFromMerges(const std::vector<MergeRecord>& merges, int K, int p);
float silhouetteIndex(const cv::Mat& X, const std::vector<int>& labels);
// Entry p - 2: the rating of the partition into p clusters, p = 2 ... K.
std::vector<float> silhouetteByCount(const cv::Mat& X, const std::vector<MergeRecord>& merges);

} // namespace subpop::transcription
