#pragma once

#include <vector>

namespace subpop {

// Axis ticks at "nice" numbers: 1, 2 or 5 times a power of ten apart, as many as fit an axis
// of `axisPixels` when each tick label needs `labelPixels` and a gap as wide again. The
// values lie in [low, high], multiples of the step; at least the two ends' nearest multiples
// when nothing else fits. Empty for an empty or reversed range or a non-positive length.
std::vector<double> niceTicks(double low, double high, double axisPixels, double labelPixels);

// Which of the captions at `positions` (ascending, along one axis) to show when each needs
// `spacing` to the one shown before it: the first, then every next one far enough from the
// last shown. Their indices, ascending.
std::vector<int> thinnedCaptions(const std::vector<double>& positions, double spacing);

// A stretch of a dendrogram's leaves drawn as one row: leaves [first, last) in their order
// along the tree, and the tree's columns [left, right) that hold them.
struct LeafRow {
    int first = 0, last = 0;
    int left = 0, right = 0;
    bool operator==(const LeafRow& o) const {
        return first == o.first && last == o.last && left == o.left && right == o.right;
    }
};

// The rows of a dendrogram of `leaves` leaves `spacing` apart in a tree `treeWidth` columns
// wide (the leaves' columns and a margin right of them), for rows at most `rowWidth` wide:
// the whole tree in one row when it fits, else rows of equal leaf counts (the last one may
// hold fewer), each as wide as its leaves, the last one with the margin. At least one leaf a
// row, however narrow the rows.
std::vector<LeafRow> leafRows(int leaves, int spacing, int treeWidth, int rowWidth);

// A rectangle in image pixels: left, top, width, height.
struct PlotBox {
    double x = 0, y = 0, width = 0, height = 0;
    bool overlaps(const PlotBox& o) const {
        return x < o.x + o.width && o.x < x + width && y < o.y + o.height && o.y < y + height;
    }
    bool inside(const PlotBox& o) const {
        return x >= o.x && y >= o.y && x + width <= o.x + o.width && y + height <= o.y + o.height;
    }
};

// Where a label of `width` x `height` goes beside the point (px, py): above right, below
// right, above left or below left of it (in that order), the first place that lies inside
// `area` and covers none of `obstacles`; failing that, the place inside `area` that covers
// the fewest, the first of them on a tie.
PlotBox placeLabel(double px, double py, double width, double height,
                   const std::vector<PlotBox>& obstacles, const PlotBox& area);

} // namespace subpop
