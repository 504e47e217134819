#include "readable_plots.h"

#include "plot_layout.h"
#include "result_plots.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <vector>

namespace subpop {

namespace {

constexpr double kWidth = 801.0;
constexpr double kLowest = -0.2, kHighest = 1.0; // the fixed vertical scale
constexpr double kPixelsPerUnit = 100.0;
constexpr double kDot = 3.0, kMark = 6.0;

QString tickText(double value, double step) {
    const int decimals = step >= 1.0 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    return QString::number(value, 'f', decimals);
}

double stepOf(const std::vector<double>& ticks) {
    return ticks.size() >= 2 ? ticks[1] - ticks[0] : 1.0;
}

} // namespace

QImage readableSilhouettePlot(const AnalyserState& state, const QFont& font, int scale) {
    const QFontMetricsF metrics(font);
    const double line = metrics.height();
    const std::vector<double> yTicks =
        niceTicks(kLowest, kHighest, (kHighest - kLowest) * kPixelsPerUnit, line);
    double widestY = metrics.horizontalAdvance("S(c)");
    for (const double t : yTicks)
        widestY = std::max(widestY, metrics.horizontalAdvance(tickText(t, stepOf(yTicks))));

    // The plot area, with room for the captions and numbers around it.
    const double left = std::ceil(widestY) + 10.0;
    const double top = std::ceil(line) + 8.0;
    const double plotHeight = (kHighest - kLowest) * kPixelsPerUnit;
    const double right = kWidth - 20.0;
    const double bottom = top + plotHeight;
    const double height = std::ceil(bottom + 6.0 + 2.0 * line + 6.0);
    const PlotBox area{left, top, right - left, plotHeight};

    QImage image(static_cast<int>(kWidth) * scale, static_cast<int>(height) * scale,
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(scale, scale);
    p.setFont(font);
    const auto rowOf = [&](double s) { return bottom - (s - kLowest) * kPixelsPerUnit; };

    // Horizontal grid and the silhouette's numbers, centred on their lines.
    for (const double t : yTicks) {
        p.setPen(QPen(Qt::gray, 0.8, std::abs(t) < 1e-9 ? Qt::SolidLine : Qt::DotLine));
        p.drawLine(QPointF(left, rowOf(t)), QPointF(right, rowOf(t)));
        p.setPen(Qt::black);
        p.drawText(QRectF(0, rowOf(t) - line / 2, left - 6.0, line),
                   Qt::AlignRight | Qt::AlignVCenter, tickText(t, stepOf(yTicks)));
    }
    p.setPen(Qt::black);
    p.drawText(QRectF(4.0, 2.0, left + 40.0, line), Qt::AlignLeft | Qt::AlignVCenter, "S(c)");

    const int k = state.normalisation.objectCount;
    const ClusteringResult& clustering = state.clustering;
    const bool marked = clustering.clusterCount > 1 && k >= 2;
    const int lastCount = std::max(k, 2);
    const auto columnOf = [&](double c) { return left + (c / lastCount) * (right - left); };

    // Vertical grid at nice cluster counts, their numbers below the axis.
    std::vector<double> xTicks;
    double widestX = 0.0;
    for (int n = lastCount; n >= 1; --n)
        widestX = std::max(widestX, metrics.horizontalAdvance(QString::number(n)));
    for (const double c : niceTicks(0.0, lastCount, right - left, widestX))
        if (c >= 1.0)
            xTicks.push_back(c);
    for (const double c : xTicks) {
        p.setPen(QPen(Qt::gray, 0.8, Qt::DotLine));
        p.drawLine(QPointF(columnOf(c), top), QPointF(columnOf(c), bottom));
        p.setPen(Qt::black);
        p.drawText(QRectF(columnOf(c) - 40.0, bottom + 4.0, 80.0, line), Qt::AlignCenter,
                   QString::number(c, 'f', 0));
    }
    p.drawText(QRectF(left, bottom + 6.0 + line, right - left, line), Qt::AlignCenter,
               QObject::tr("Number of clusters (c)"));
    p.setPen(QPen(Qt::black, 1.0));
    p.drawLine(QPointF(left, top), QPointF(left, bottom));
    p.drawLine(QPointF(left, bottom), QPointF(right, bottom));

    if (marked) {
        std::vector<PlotBox> dots;
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::blue);
        for (int c = 2; c <= k && c - 2 < static_cast<int>(clustering.silhouetteByCount.size());
             ++c) {
            const double s =
                std::clamp<double>(clustering.silhouetteByCount[c - 2], kLowest, kHighest);
            const QPointF at(columnOf(c), rowOf(s));
            p.drawEllipse(at, kDot / 2, kDot / 2);
            dots.push_back({at.x() - kDot, at.y() - kDot, 2 * kDot, 2 * kDot});
        }
        const int c = clustering.clusterCount;
        const double s = std::clamp<double>(clustering.currentSilhouette, kLowest, kHighest);
        const QPointF at(columnOf(c), rowOf(s));
        p.setPen(QPen(Qt::red, 1.0, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawLine(at, QPointF(at.x(), bottom));
        p.drawLine(at, QPointF(left, at.y()));
        p.setPen(QPen(Qt::red, 2.0));
        p.drawEllipse(at, kMark / 2, kMark / 2);
        const QString label = QString("c = %1, S = %2")
                                  .arg(c)
                                  .arg(QString::number(clustering.currentSilhouette, 'f', 4));
        const PlotBox place =
            placeLabel(at.x(), at.y(), metrics.horizontalAdvance(label) + 4.0, line, dots, area);
        p.fillRect(QRectF(place.x, place.y, place.width, place.height), QColor(255, 255, 255, 220));
        p.drawText(QRectF(place.x, place.y, place.width, place.height), Qt::AlignCenter, label);
    }
    p.end();
    return image;
}

QString leafCaption(const AnalyserState& state, int object) {
    if (state.normalisation.usesPrototypes)
        return "P" + QString::number(object);
    const auto cell = static_cast<size_t>(object);
    const int sample = cell < state.pool.cellSample.size() ? state.pool.cellSample[cell] : 0;
    const int track = cell < state.pool.cellTrackId.size() ? state.pool.cellTrackId[cell] : 0;
    return QString::number(sample) + ":" + QString::number(track);
}

QImage readableDendrogram(const AnalyserState& state, const QFont& font) {
    const DendrogramGeometry g = dendrogramGeometry(state);
    const QFontMetricsF metrics(font);
    double longest = 0.0;
    for (const DendrogramGeometry::Leaf& leaf : g.leaves)
        longest = std::max(longest, metrics.horizontalAdvance(leafCaption(state, leaf.object)));
    const int band = static_cast<int>(std::ceil(longest)) + 8;
    QImage image(std::max(g.width, 1), g.leafRow + 2 + band, QImage::Format_RGB32);
    image.fill(Qt::white);
    if (!g.drawn)
        return image;
    QPainter p(&image);
    p.setPen(QPen(Qt::black, 1.0));
    for (const DendrogramGeometry::Line& line : g.lines)
        p.drawLine(line.x1, line.y1, line.x2, line.y2);
    p.setPen(QPen(QColor(255, 127, 127), 1.0));
    p.drawLine(0, g.cutRow, g.cutLength, g.cutRow);

    // Left to right along the leaves; a caption needs its line height beside the last shown.
    std::vector<DendrogramGeometry::Leaf> leaves = g.leaves;
    std::sort(leaves.begin(), leaves.end(),
              [](const auto& a, const auto& b) { return a.column < b.column; });
    p.setFont(font);
    std::vector<double> columns;
    for (const DendrogramGeometry::Leaf& leaf : leaves)
        columns.push_back(leaf.column);
    const int clusters = state.clustering.clusterCount;
    for (const int shown : thinnedCaptions(columns, metrics.height())) {
        const DendrogramGeometry::Leaf& leaf = leaves[static_cast<size_t>(shown)];
        const QString caption = leafCaption(state, leaf.object);
        const int label = state.clustering.objectLabel[static_cast<size_t>(leaf.object)];
        p.setPen(clusterColour(label, clusters).darker(150));
        p.save();
        // Read from bottom to top, its end at the leaf.
        p.translate(leaf.column + metrics.ascent() / 2.0 - 1.0, g.leafRow + 4.0 + longest);
        p.rotate(-90);
        p.drawText(QPointF(longest - metrics.horizontalAdvance(caption), 0), caption);
        p.restore();
    }
    p.end();
    return image;
}

} // namespace subpop
