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
