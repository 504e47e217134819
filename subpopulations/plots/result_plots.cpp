#include "result_plots.h"
#include "subpopulation_report.h"

#include <QColor>
#include <QPainter>
#include <QPen>
#include <QVector>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

namespace subpop {

namespace {

constexpr int kCanvasColumns = 255; // dendrogram canvas width, along the merge level
constexpr int kLeafColumn = 30;
constexpr double kLevelSpan = 220.0;

// Toward zero, saturated to the int range and 0 for a NaN: a merge level that is not a
// number (the clustering of a pool whose normalised values overflowed) must not reach an
// undefined conversion.
int truncated(double v) {
    return truncatedScaled(v, 1.0);
}

// Column of merge level v on the lying canvas: trunc(220 v / H + 30). With H = 0 every
// level is 0 and stands at the leaves.
int levelColumn(double v, double topLevel) {
    if (topLevel == 0.0)
        return kLeafColumn;
    return truncated(kLevelSpan * v / topLevel + kLeafColumn);
}

cv::Scalar clusterScalar(int label, int clusterCount) {
    const QColor colour = clusterColour(label, clusterCount);
    return cv::Scalar(colour.blue(), colour.green(), colour.red());
}

// The one-pixel line from a to b (a row or a column) of the window's drawing, each of its
// pixels a scale x scale block of the canvas. The ends are clipped to the canvas first: a
// saturated merge column must not overflow when scaled.
void drawStraightLine(cv::Mat& canvas, cv::Point a, cv::Point b, const cv::Scalar& colour,
                      int scale) {
    const auto first = [scale](int u, int v) { return std::int64_t{std::min(u, v)} * scale; };
    const auto last = [scale](int u, int v) {
        return (std::int64_t{std::max(u, v)} + 1) * scale - 1;
    };
    const std::int64_t left = first(a.x, b.x), right = last(a.x, b.x);
    const std::int64_t top = first(a.y, b.y), bottom = last(a.y, b.y);
    if (right < 0 || bottom < 0 || left >= canvas.cols || top >= canvas.rows)
        return;
    const auto clipped = [](std::int64_t v, int size) {
        return static_cast<int>(std::clamp<std::int64_t>(v, 0, size - 1));
    };
    cv::rectangle(canvas, cv::Point(clipped(left, canvas.cols), clipped(top, canvas.rows)),
                  cv::Point(clipped(right, canvas.cols), clipped(bottom, canvas.rows)), colour,
                  cv::FILLED, cv::LINE_8);
}

// The dendrogram's colours as its canvas holds them: blue-green-red values for the window,
// or indices into a colour table.
struct TreeColours {
    cv::Scalar background, line, cut;
    std::function<cv::Scalar(int)> cluster; // of a cluster label
};

struct TreeLayout {
    const TreeColours* colours = nullptr;
    int leaves = 0;   // K
    int spacing = 20; // e
    int scale = 1;    // pixels of the canvas per pixel of the window's drawing
    double topLevel = 0.0;
    const ClusteringResult* clustering = nullptr;
    const AnalyserState* state = nullptr;

    float level(int merge) const { return clustering->mergeLevels.at<float>(merge); }
    int nodeColumn(int node) const {
        return node < leaves ? kLeafColumn : levelColumn(level(node - leaves), topLevel);
    }
    int width(int node) const {
        return truncated(spacing * static_cast<double>(clustering->nodeSizes.at<float>(node)));
    }
};

void drawLeafCaption(cv::Mat& canvas, const TreeLayout& tree, int leaf, int row) {
    const AnalyserState& state = *tree.state;
    const std::string caption =
        state.normalisation.usesPrototypes
            ? "P" + std::to_string(leaf)
            : std::to_string(state.pool.cellTrackId[static_cast<size_t>(leaf)]);
    const int label = tree.clustering->objectLabel[static_cast<size_t>(leaf)];
    const int s = tree.scale;
    cv::putText(canvas, caption, cv::Point(0, s * (row + 5)), cv::FONT_HERSHEY_SIMPLEX,
                s * (tree.leaves <= 32 ? 0.45 : 0.4), tree.colours->cluster(label), s, cv::LINE_8,
                false);
}

// Walks the merges from the root down; each merge lays out its first child's leaves from its
// span start and its second child's right after them. `line` gets every line of the lying
// canvas (column, row), `leaf` every leaf with its row, in the order they are drawn.
void walkTree(const TreeLayout& tree, const std::function<void(cv::Point, cv::Point)>& line,
              const std::function<void(int leaf, int row)>& leaf) {
    const std::vector<MergeRecord>& merges = tree.clustering->mergeList;
    std::vector<int> spanStart(merges.size(), 0);
    for (int j = static_cast<int>(merges.size()) - 1; j >= 0; --j) {
        const MergeRecord& merge = merges[static_cast<size_t>(j)];
        const int a = merge.firstChild, b = merge.secondChild;
        const int s = spanStart[static_cast<size_t>(j)];
        const int wA = tree.width(a), wB = tree.width(b);
        const int yA = truncated(s + 0.5 * wA);
        const int yB = truncated(s + wA + 0.5 * wB);
        const int xj = levelColumn(tree.level(j), tree.topLevel);
        if (a >= tree.leaves)
            spanStart[static_cast<size_t>(a - tree.leaves)] = s;
        if (b >= tree.leaves)
            spanStart[static_cast<size_t>(b - tree.leaves)] = s + wA;
        line({xj, yA}, {tree.nodeColumn(a), yA});
        line({xj, yB}, {tree.nodeColumn(b), yB});
        line({xj, yA}, {xj, yB});
        if (a < tree.leaves)
            leaf(a, yA);
        if (b < tree.leaves)
            leaf(b, yB);
    }
}

void drawTree(cv::Mat& canvas, const TreeLayout& tree) {
    const cv::Scalar& black = tree.colours->line;
    walkTree(
        tree, [&](cv::Point a, cv::Point b) { drawStraightLine(canvas, a, b, black, tree.scale); },
        [&](int leaf, int row) { drawLeafCaption(canvas, tree, leaf, row); });
}

bool treeIsComplete(const AnalyserState& state) {
    const ClusteringResult& clustering = state.clustering;
    const int k = state.normalisation.objectCount;
    return k >= 2 && static_cast<int>(clustering.mergeList.size()) == k - 1 &&
           static_cast<int>(clustering.mergeLevels.total()) == k - 1 &&
           static_cast<int>(clustering.nodeSizes.total()) == 2 * k - 1 &&
           static_cast<int>(clustering.objectLabel.size()) == k;
}

// Silhouette plot coordinates: X(p) = 30 + (750 p) div K, Y(s) = trunc(120 - 100 s).
int plotRow(double s) {
    return truncated(120.0 - 100.0 * s);
}

bool isScaled(const QPainter& painter) {
    return painter.transform().m11() > 1.0;
}

// The window's one-pixel dots; a scaled painter squares a dot's ends off beyond the dot, so
// there its ends are flat.
QPen dotted(Qt::GlobalColor colour, const QPainter& painter) {
    return QPen(colour, 1, Qt::DotLine, isScaled(painter) ? Qt::FlatCap : Qt::SquareCap);
}

// A row or column line of the one-pixel pen. That pen covers the pixels right of and below
// the line, a scaled one both sides of it, so scaled the line moves half a pixel across; and
// it starts on the pixel at its first end, which for a line drawn up or left is the pixel
// beyond that end in the scaled drawing.
void drawThinLine(QPainter& painter, int x1, int y1, int x2, int y2) {
    if (!isScaled(painter)) {
        painter.drawLine(x1, y1, x2, y2);
        return;
    }
    const auto shift = [](bool across, int from, int to) {
        return across ? 0.5 : (to < from ? 1.0 : 0.0);
    };
    const double dx = shift(x1 == x2, x1, x2), dy = shift(y1 == y2, y1, y2);
    painter.drawLine(QPointF(x1 + dx, y1 + dy), QPointF(x2 + dx, y2 + dy));
}

void drawGrid(QPainter& painter) {
    painter.setPen(dotted(Qt::black, painter));
    painter.drawText(QPoint(370, 135), "Number of clusters");
    painter.drawText(QPoint(790, 120), "c");
    painter.drawText(QPoint(25, 8), "S(c)");
    painter.setPen(dotted(Qt::gray, painter));
    for (int i = 0; i <= 12; ++i) {
        const double t = 1.0 - i / 10.0;
        const int column = truncated(30.0 + 750.0 * t);
        drawThinLine(painter, column, 150, column, 20);
        drawThinLine(painter, 30, plotRow(t), 780, plotRow(t));
        painter.drawText(QPoint(10, truncated(125.0 - 100.0 * t)), QString::number(t, 'f', 1));
    }
}

void drawPartitions(QPainter& painter, const ClusteringResult& clustering, int k) {
    const int c = clustering.clusterCount;
    const double current = clustering.currentSilhouette;
    painter.drawText(QPoint(775, 135), QString::number(k));
    painter.setPen(QPen(Qt::blue, 2, Qt::SolidLine));
    for (int p = 2; p <= k && p - 2 < static_cast<int>(clustering.silhouetteByCount.size()); ++p)
        painter.drawEllipse(29 + (750 * p) / k,
                            plotRow(clustering.silhouetteByCount[static_cast<size_t>(p - 2)]), 2,
                            2);
    painter.setPen(QPen(Qt::red, 2, Qt::SolidLine));
    const int markRow = truncated(118.0 - 100.0 * current);
    painter.drawEllipse(28 + (750 * c) / k, markRow, 4, 4);
    painter.setPen(dotted(Qt::red, painter));
    const int x = 30 + (750 * c) / k;
    const int y = plotRow(current);
    drawThinLine(painter, x, y, x, 120);
    drawThinLine(painter, x, y, 30, y);
    painter.drawText(QPoint(x, markRow),
                     " ( " + QString::number(c) + " , " + QString::number(current, 'f', 4) + " )");
}

} // namespace

QColor clusterColour(int label, int clusterCount) {
    const int hue = clusterCount > 1 ? truncated(300.0 * label / (clusterCount - 1)) : 0;
    return QColor::fromHsv(hue, 255, 255);
}

QImage matToImage(const cv::Mat& bgr) {
    if (bgr.empty() || bgr.type() != CV_8UC3)
        return {};
    const QImage view(bgr.data, bgr.cols, bgr.rows, static_cast<int>(bgr.step),
                      QImage::Format_RGB888);
    return view.rgbSwapped(); // a deep copy with red and blue exchanged
}

namespace {

// The dendrogram on a canvas of `type` (8-bit, one or three channels) in `colours`.
cv::Mat drawDendrogram(const AnalyserState& state, int scale, int type,
                       const TreeColours& colours) {
    const int k = state.normalisation.objectCount;
    TreeLayout tree;
    tree.colours = &colours;
    tree.leaves = k;
    tree.spacing = dendrogramLeafSpacing(k);
    tree.scale = scale;
    tree.clustering = &state.clustering;
    tree.state = &state;
    // Lying on its side: rows along the leaves, columns along the merge level.
    cv::Mat canvas(scale * (k * tree.spacing + 30), scale * kCanvasColumns, type,
                   colours.background);
    if (state.clustering.clusterCount > 1 && treeIsComplete(state)) {
        tree.topLevel = tree.level(k - 2);
        drawTree(canvas, tree);
        const int cutColumn = levelColumn(state.clustering.cutLevel, tree.topLevel);
        drawStraightLine(canvas, {cutColumn, 0}, {cutColumn, k * tree.spacing}, colours.cut, scale);
    }
    // Upright: pixel (row 254 - x, column y) is canvas pixel (row y, column x).
    cv::Mat upright;
    cv::rotate(canvas, upright, cv::ROTATE_90_COUNTERCLOCKWISE);
    return upright;
}

// Indices of the colour table of the indexed dendrogram.
enum TreeIndex : int { kWhiteIndex, kBlackIndex, kCutIndex, kFirstClusterIndex };

} // namespace

cv::Mat dendrogramCanvas(const AnalyserState& state, int scale) {
    const int clusters = state.clustering.clusterCount;
    const TreeColours bgr{cv::Scalar(255, 255, 255), cv::Scalar(0, 0, 0), cv::Scalar(127, 127, 255),
                          [clusters](int label) { return clusterScalar(label, clusters); }};
    return drawDendrogram(state, scale, CV_8UC3, bgr);
}

QImage indexedDendrogramImage(const AnalyserState& state, int scale) {
    const int clusters = std::max(state.clustering.clusterCount, 0);
    const TreeColours indices{
        cv::Scalar(kWhiteIndex), cv::Scalar(kBlackIndex), cv::Scalar(kCutIndex),
        [clusters](int label) {
            const bool known = label >= 0 && label < clusters && kFirstClusterIndex + label < 256;
            return cv::Scalar(known ? kFirstClusterIndex + label : kBlackIndex);
        }};
    const cv::Mat canvas = drawDendrogram(state, scale, CV_8UC1, indices);
    QImage image(canvas.cols, canvas.rows, QImage::Format_Indexed8);
    for (int y = 0; y < canvas.rows; ++y)
        std::copy_n(canvas.ptr<uchar>(y), canvas.cols, image.scanLine(y));
    QVector<QRgb> table = {qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(255, 127, 127)};
    for (int label = 0; label < clusters && table.size() < 256; ++label)
        table.push_back(clusterColour(label, clusters).rgb());
    image.setColorTable(table);
    return image;
}

int dendrogramLeafSpacing(int objects) {
    return objects <= 32 ? 20 : 11;
}

DendrogramGeometry dendrogramGeometry(const AnalyserState& state, int leafSpacing) {
    const int k = state.normalisation.objectCount;
    DendrogramGeometry g;
    const int spacing = leafSpacing > 0 ? leafSpacing : dendrogramLeafSpacing(k);
    g.width = k * spacing + 30;
    g.height = kCanvasColumns;
    if (state.clustering.clusterCount <= 1 || !treeIsComplete(state))
        return g;
    const TreeColours none{};
    TreeLayout tree;
    tree.colours = &none;
    tree.leaves = k;
    tree.spacing = spacing;
    tree.clustering = &state.clustering;
    tree.state = &state;
    tree.topLevel = tree.level(k - 2);
    // Upright: canvas point (column x, row y) is picture point (column y, row 254 - x).
    const int last = kCanvasColumns - 1;
    walkTree(
        tree,
        [&](cv::Point a, cv::Point b) {
            g.lines.push_back({a.y, last - a.x, b.y, last - b.x});
        },
        [&](int leaf, int row) {
            g.leaves.push_back({leaf, row});
        });
    g.leafRow = last - kLeafColumn;
    g.cutRow = last - levelColumn(state.clustering.cutLevel, tree.topLevel);
    g.cutLength = k * spacing;
    g.drawn = true;
    return g;
}

QImage dendrogramImage(const AnalyserState& state, int scale) {
    return matToImage(dendrogramCanvas(state, scale));
}

QImage silhouettePlotImage(const AnalyserState& state, int scale) {
    cv::Mat canvas(151, 801, CV_8UC3, cv::Scalar(255, 255, 255));
    const cv::Scalar black(0, 0, 0);
    cv::arrowedLine(canvas, {30, 150}, {30, 10}, black, 1, cv::LINE_8, 0, 0.02);
    cv::arrowedLine(canvas, {30, 120}, {785, 120}, black, 1, cv::LINE_8, 0, 0.01);
    // The axes' pixels as blocks; the painter draws the rest at the finer scale.
    if (scale > 1)
        cv::resize(canvas, canvas, cv::Size(), scale, scale, cv::INTER_NEAREST);
    QImage image = matToImage(canvas);
    QPainter painter(&image);
    painter.scale(scale, scale);
    drawGrid(painter);
    const int k = state.normalisation.objectCount;
    if (state.clustering.clusterCount > 1 && k > 0)
        drawPartitions(painter, state.clustering, k);
    painter.end();
    return image;
}

} // namespace subpop
