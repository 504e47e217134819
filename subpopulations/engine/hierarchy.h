#pragma once

// The pieces the hierarchy and its silhouette ratings share: the merge record and the one
// distance both are computed with.

#include <opencv2/core.hpp>

namespace subpop {

// One merge of the hierarchy. Objects are nodes 0 ... K-1; merge t creates node K + t.
// firstChild is the child with more objects; with equal sizes, the one that stood later
// in the list of current clusters.
struct MergeRecord {
    int newId = 0;
    int firstChild = 0;
    int secondChild = 0;
};

inline bool operator==(const MergeRecord& a, const MergeRecord& b) {
    return a.newId == b.newId && a.firstChild == b.firstChild && a.secondChild == b.secondChild;
}

// Euclidean distance of two rows of length m, summed in double and rounded to float.
// Every distance of the clustering and the silhouette is computed by this function.
float rowDistance(const float* a, const float* b, int m);

// n x n, CV_32F: the Euclidean distance of rows i and j of X; symmetric, zero diagonal.
cv::Mat distanceMatrix(const cv::Mat& X);

} // namespace subpop
