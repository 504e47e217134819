/*
 * Finds the reference row closest to a query, either by scanning every row or through a tree of
 * bounding boxes. The constructor fills order_ with the row numbers and build permutes it in
 * place, so that a node owns one contiguous range of it. nearest enters search at node 0 with the
 * caller's bound as the best distance so far, and the whole descent narrows the same best and
 * found through references.
 */
#include "nearest_cell.h"

#include <algorithm>
#include <cmath>

namespace subpop {

namespace {

// A range of 13 rows is still split, into 6 and 7; one of 12 stays a leaf.
constexpr int kLeafRows = 12;

} // namespace

float cellDistance(const float* a, const float* b, int columns) {
    double sum = 0.0;
    for (int k = 0; k < columns; ++k) {
        const float difference = a[k] - b[k];
        sum += static_cast<double>(difference) * difference;
    }
    return static_cast<float>(std::sqrt(sum));
}

int nearestCellByScan(const cv::Mat& reference, const float* query, float bound) {
    float best = bound;
    int found = -1;
    for (int j = 0; j < reference.rows; ++j) {
        const float d = cellDistance(query, reference.ptr<float>(j), reference.cols);
        // Strict, so a later row at the same distance does not replace an earlier one, and a NaN
        // distance is passed over.
        if (d < best) {
            best = d;
            found = j;
        }
    }
    return found;
}

NearestCellIndex::NearestCellIndex(const cv::Mat& reference)
    : reference_(reference), columns_(reference.cols), order_(static_cast<size_t>(reference.rows)) {
    for (int j = 0; j < reference.rows; ++j)
        order_[static_cast<size_t>(j)] = j;
    nodes_.reserve(static_cast<size_t>(2 * reference.rows / kLeafRows + 2));
    if (reference.rows > 0)
        build(0, reference.rows);
}

int NearestCellIndex::build(int begin, int end) {
    const int index = static_cast<int>(nodes_.size());
    // The slot is claimed before the children are built, which puts the root at 0. The recursion
    // may reallocate nodes_, since the reserve is only an estimate (100 distinct rows reserve 18
    // slots but use 23), so the node is filled in a local and stored by index at the end.
    nodes_.emplace_back();
    Node node;
    node.begin = begin;
    node.end = end;
    node.least.assign(static_cast<size_t>(columns_), 0.0f);
    node.most.assign(static_cast<size_t>(columns_), 0.0f);
    node.firstRow = *std::min_element(order_.begin() + begin, order_.begin() + end);
    int widest = 0;
    float widestSpan = -1.0f;
    for (int k = 0; k < columns_; ++k) {
        float least = reference_.at<float>(order_[static_cast<size_t>(begin)], k), most = least;
        for (int i = begin + 1; i < end; ++i) {
            const float v = reference_.at<float>(order_[static_cast<size_t>(i)], k);
            least = std::min(least, v);
            most = std::max(most, v);
        }
        node.least[static_cast<size_t>(k)] = least;
        node.most[static_cast<size_t>(k)] = most;
        if (most - least > widestSpan) {
            widestSpan = most - least;
            widest = k;
        }
    }
    // A widest span of 0 means that the rows of the range are identical and no split could
    // separate them, so such a leaf may exceed kLeafRows.
    if (end - begin > kLeafRows && widestSpan > 0.0f) {
        const int middle = begin + (end - begin) / 2;
        std::nth_element(order_.begin() + begin, order_.begin() + middle, order_.begin() + end,
                         [&](int a, int b) {
                             const float va = reference_.at<float>(a, widest);
                             const float vb = reference_.at<float>(b, widest);
                             return va < vb || (va == vb && a < b);
                         });
        node.low = build(begin, middle);
        node.high = build(middle, end);
    }
    nodes_[static_cast<size_t>(index)] = std::move(node);
    return index;
}

// Per column the gap between the query and the box, taken as the difference with the box's
// nearer face: it is never larger than the difference with any row inside, since rounding
// keeps the order of exact differences.
float NearestCellIndex::boxDistance(const Node& node, const float* query) const {
    double sum = 0.0;
    for (int k = 0; k < columns_; ++k) {
        const float q = query[k];
        // Stays 0 when the query lies within the box's span, and also for a NaN, which fails both
        // comparisons and is turned down at the leaf. With a span of 2 to 5, a query of 1 gives
        // -1; squaring drops the sign.
        float gap = 0.0f;
        if (q < node.least[static_cast<size_t>(k)])
            gap = q - node.least[static_cast<size_t>(k)];
        else if (q > node.most[static_cast<size_t>(k)])
            gap = q - node.most[static_cast<size_t>(k)];
        sum += static_cast<double>(gap) * gap;
    }
    return static_cast<float>(std::sqrt(sum));
}

void NearestCellIndex::search(int index, const float* query, float& best, int& found) const {
    const Node& node = nodes_[static_cast<size_t>(index)];
    if (node.low < 0) {
        for (int i = node.begin; i < node.end; ++i) {
            const int row = order_[static_cast<size_t>(i)];
            const float d = cellDistance(query, reference_.ptr<float>(row), columns_);
            // Rows in order_ need not ascend, so a tie compares row numbers. Until a row is found
            // best is the caller's bound, and found >= 0 keeps a distance equal to that bound from
            // being accepted.
            if (d < best || (d == best && found >= 0 && row < found)) {
                best = d;
                found = row;
            }
        }
        return;
    }
    const Node& low = nodes_[static_cast<size_t>(node.low)];
    const Node& high = nodes_[static_cast<size_t>(node.high)];
    const float toLow = boxDistance(low, query), toHigh = boxDistance(high, query);
    const auto worthVisiting = [&](const Node& child, float distance) {
        return distance < best || (distance == best && found >= 0 && child.firstRow < found);
    };
    const bool lowFirst = toLow <= toHigh;
    const int first = lowFirst ? node.low : node.high, second = lowFirst ? node.high : node.low;
    const float toFirst = lowFirst ? toLow : toHigh, toSecond = lowFirst ? toHigh : toLow;
    if (worthVisiting(nodes_[static_cast<size_t>(first)], toFirst))
        search(first, query, best, found);
    // Tested only after the first descent, which may have lowered best enough to rule this box
    // out.
    if (worthVisiting(nodes_[static_cast<size_t>(second)], toSecond))
        search(second, query, best, found);
}

int NearestCellIndex::nearest(const float* query, float bound) const {
    float best = bound;
    int found = -1;
    if (!nodes_.empty())
        search(0, query, best, found);
    return found;
}

} // namespace subpop
