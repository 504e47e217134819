#pragma once

#include "analyser_state.h"

#include <QColor>
#include <QImage>
#include <opencv2/core.hpp>

#include <vector>

namespace subpop {

// A w x h RGB image owning a copy of the pixels of an 8-bit three-channel blue-green-red
// matrix of w columns and h rows; a null image for any other matrix.
QImage matToImage(const cv::Mat& bgr);

// The colour of cluster `label` of `clusterCount`: hues from red (0) to magenta (300) in
// equal steps; red for a single cluster.
QColor clusterColour(int label, int clusterCount);

// The dendrogram of the last clustering, upright: 255 rows, K*e + 30 columns (leaf
// spacing e = 20 for up to 32 leaves, else 11), the leaves along row 224 with their
// captions below in the colours of their clusters, the root near row 4, the cut line
// across in light red. A white image of that size when the partition has at most one
// cluster. When every merge level is 0 (identical objects) the level scale collapses:
// every merge and the cut line are drawn on the row of the leaves.
// At a scale s > 1 every line pixel of that drawing is an s x s block and the captions are
// drawn s times larger, so the picture is the same with sharper text.
cv::Mat dendrogramCanvas(const AnalyserState& state, int scale = 1);
QImage dendrogramImage(const AnalyserState& state, int scale = 1);
// The same pixels as an 8-bit image with a colour table (white, black, the cut's colour, the
// clusters'): a third of the memory, and quick to write as a PNG file.
QImage indexedDendrogramImage(const AnalyserState& state, int scale);

// The leaf spacing e of dendrogramImage for `objects` leaves.
int dendrogramLeafSpacing(int objects);

// Where dendrogramImage draws at scale 1: every line (x1, y1, x2, y2 in picture pixels, in
// drawing order), each leaf with its column, the row of the leaves and of the cut line (from
// column 0 to cutLength). `drawn` is false, with nothing listed, when the picture is blank.
// With a `leafSpacing` above 0 the leaves stand that many pixels apart instead of e, the
// picture k * leafSpacing + 30 wide, the tree's shape along the levels the same.
struct DendrogramGeometry {
    struct Line {
        int x1, y1, x2, y2;
    };
    struct Leaf {
        int object, column;
    };
    int width = 0, height = 0;
    std::vector<Line> lines;
    std::vector<Leaf> leaves;
    int leafRow = 0, cutRow = 0, cutLength = 0;
    bool drawn = false;
};
DendrogramGeometry dendrogramGeometry(const AnalyserState& state, int leafSpacing = 0);

// The 801 x 151 plot of the mean silhouette against the number of clusters, with axes,
// a grid from -0.2 to 1.0, one blue dot per partition and the current one marked in red
// (the marks only when the partition has at least two clusters). At a scale s > 1 the
// image is s times as wide and high, the axes' pixels s x s blocks and everything else
// painted through a painter scaled by s.
QImage silhouettePlotImage(const AnalyserState& state, int scale = 1);

} // namespace subpop
