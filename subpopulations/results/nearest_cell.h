#pragma once

#include <opencv2/core.hpp>

#include <vector>

namespace subpop {

// Exact nearest reference row for many test rows, in the arithmetic of the plain scan
// (differences in single precision, squares summed in double in column order, the root
// rounded to single precision) and with its ties (the earliest reference row of the least
// distance wins). A k-d tree over the reference rows prunes a box only when the distance to
// it, taken in that same arithmetic, which never exceeds the distance to any row inside it,
// is larger than the best so far, or equal with every row of the box later than it.
class NearestCellIndex {
public:
    // `reference`: rows x columns, CV_32F, finite values.
    explicit NearestCellIndex(const cv::Mat& reference);

    // The row of the least distance below `bound`, or -1 when none is (a query with a NaN
    // never is).
    int nearest(const float* query, float bound) const;

private:
    struct Node {
        int begin = 0, end = 0;         // rows order_[begin, end)
        int low = -1, high = -1;        // children, -1 for a leaf
        int firstRow = 0;               // the earliest reference row inside
        std::vector<float> least, most; // bounding box
    };
    int build(int begin, int end);
    void search(int node, const float* query, float& best, int& found) const;
    float boxDistance(const Node& node, const float* query) const;

    cv::Mat reference_;
    int columns_;
    std::vector<int> order_;
    std::vector<Node> nodes_;
};

// The same answer by scanning every reference row in order.
int nearestCellByScan(const cv::Mat& reference, const float* query, float bound);

// The distance both searches compare.
float cellDistance(const float* a, const float* b, int columns);

} // namespace subpop
