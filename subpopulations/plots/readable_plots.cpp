/*
 * Draws the clustering results as QImages sized from font metrics: a silhouette plot, and a
 * dendrogram cut into rows. Each dendrogram entry point first gets tree coordinates whose leaf
 * spacing suits the font, then turns them into a layout of rows, boxes and captions. Painting
 * works from that layout, either into one image per row or straight into one stacked picture.
 * Measuring and painting must use the same font and the same caption text, or the boxes no longer
 * fit what is drawn in them. Positions are in scale 1 units, and the painter's transform enlarges
 * them.
 */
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
// The scale spans 1.2 units, so at 100 pixels a unit the plot area is 120 pixels high whatever the
// font.
constexpr double kLowest = -0.2, kHighest = 1.0; // the fixed vertical scale
constexpr double kPixelsPerUnit = 100.0;
// Both are diameters and are halved where the ellipses are drawn.
constexpr double kDot = 3.0, kMark = 6.0;
const QColor kCutColour(255, 127, 127);

// Qt's darker(150) divides the brightness by 1.5, so a full 255 becomes 170 and the text stands
// out on white while keeping its cluster's hue.
QColor captionColour(int label, int clusters) {
    return clusterColour(label, clusters).darker(150);
}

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
    // niceTicks reserves twice the label size it is given, so 0.75 of a line comes to 1.5 lines
    // per number: for a 16 pixel line, 24 of the axis's 120 pixels.
    const double line = metrics.height();
    // Numbers stacked up the axis need their line and half a line between them, a gap
    // smaller than niceTicks leaves between numbers side by side.
    const std::vector<double> yTicks =
        niceTicks(kLowest, kHighest, (kHighest - kLowest) * kPixelsPerUnit, 0.75 * line);
    double widestY = metrics.horizontalAdvance("S(c)");
    for (const double t : yTicks)
        widestY = std::max(widestY, metrics.horizontalAdvance(tickText(t, stepOf(yTicks))));

    // The plot area, with room for the captions and numbers around it.
    const double left = std::ceil(widestY) + 10.0;
    const double top = std::ceil(line) + 8.0;
    const double plotHeight = (kHighest - kLowest) * kPixelsPerUnit;
    const double right = kWidth - 20.0;
    const double bottom = top + plotHeight;
    // Below the axis come two lines of text, the cluster counts and the axis title. The title's
    // box ends at bottom + 6 + 2 lines, and the last 6 pixels are margin.
    const double height = std::ceil(bottom + 6.0 + 2.0 * line + 6.0);
    const PlotBox area{left, top, right - left, plotHeight};

    QImage image(static_cast<int>(kWidth) * scale, static_cast<int>(height) * scale,
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // From here on everything is given in scale 1 units, so the metrics measured above also hold
    // for the enlarged image.
    p.scale(scale, scale);
    p.setFont(font);
    // Image rows grow downwards, so the value is subtracted: 1.0 lands on top, 0 lies 20 pixels
    // above bottom, and -0.2 lands on bottom.
    const auto rowOf = [&](double s) { return bottom - (s - kLowest) * kPixelsPerUnit; };

    // Horizontal grid and the silhouette's numbers, centred on their lines.
    for (const double t : yTicks) {
        // The zero line is solid. Ticks are floating-point multiples of the step, so zero is
        // recognised within a tolerance.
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
    // Without at least two clusters and two objects only the grid, axes and captions are drawn.
    const bool marked = clustering.clusterCount > 1 && k >= 2;
    // At least 2, so that columnOf never divides by zero and the axis keeps a length when there
    // are no objects or just one.
    const int lastCount = std::max(k, 2);
    const auto columnOf = [&](double c) { return left + (c / lastCount) * (right - left); };

    // Vertical grid at nice cluster counts, their numbers below the axis.
    std::vector<double> xTicks;
    // Measures every count, because digits can differ in width and the longest number need not be
    // the widest. The ticks are not known yet, as choosing them needs this width.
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
        // Entry c - 2 belongs to the partition into c clusters, as the values start at two. The
        // list may be shorter than k allows: with k = 10 and five entries the dots stop at c = 6.
        for (int c = 2; c <= k && c - 2 < static_cast<int>(clustering.silhouetteByCount.size());
             ++c) {
            const double s =
                std::clamp<double>(clustering.silhouetteByCount[c - 2], kLowest, kHighest);
            const QPointF at(columnOf(c), rowOf(s));
            p.drawEllipse(at, kDot / 2, kDot / 2);
            // The obstacle is twice as wide as the dot, 6 pixels against 3, which keeps the label
            // 1.5 pixels clear of the dot's edge.
            dots.push_back({at.x() - kDot, at.y() - kDot, 2 * kDot, 2 * kDot});
        }
        const int c = clustering.clusterCount;
        // Only the mark's position is clamped to the axis; the label below prints the silhouette
        // as it is.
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
        // The nearly opaque white keeps the text legible over grid lines, and over dots when
        // placeLabel finds no free place.
        p.fillRect(QRectF(place.x, place.y, place.width, place.height), QColor(255, 255, 255, 220));
        p.drawText(QRectF(place.x, place.y, place.width, place.height), Qt::AlignCenter, label);
    }
    p.end();
    return image;
}

// Takes the caption colours from captionColour, as paintTreeRow does. A colour added to the
// drawing has to be added here too.
PlotInks readableDendrogramInks(const AnalyserState& state) {
    PlotInks inks{{QColor(Qt::black).rgb()}, {kCutColour.rgb()}};
    const int clusters = state.clustering.clusterCount;
    for (int label = 0; label < clusters; ++label)
        inks.smoothed.push_back(captionColour(label, clusters).rgb());
    return inks;
}

// Layout measures this text and paintTreeRow draws it, so both must get it from here. Sample 2 and
// track 17 give "2:17"; an object beyond either list gets 0 for that part.
QString leafCaption(const AnalyserState& state, int object) {
    if (state.normalisation.usesPrototypes)
        return "P" + QString::number(object);
    const auto cell = static_cast<size_t>(object);
    const int sample = cell < state.pool.cellSample.size() ? state.pool.cellSample[cell] : 0;
    const int track = cell < state.pool.cellTrackId.size() ? state.pool.cellTrackId[cell] : 0;
    return QString::number(sample) + ":" + QString::number(track);
}

namespace {

// The geometry lists leaves in the order the merges are walked, from the root down. Row ranges
// count leaves from left to right, so a copy is sorted by column.
std::vector<DendrogramGeometry::Leaf> leavesInOrder(const DendrogramGeometry& g) {
    std::vector<DendrogramGeometry::Leaf> leaves = g.leaves;
    std::sort(leaves.begin(), leaves.end(),
              [](const auto& a, const auto& b) { return a.column < b.column; });
    return leaves;
}

// The readable tree's geometry: the leaves far enough apart for every caption beside the
// one before, so that none needs to be left out.
DendrogramGeometry readableGeometry(const AnalyserState& state, const QFontMetricsF& metrics) {
    // The font can only widen the usual spacing. With 400 objects and a font 14 pixels high it is
    // max(11, 16) = 16; with 20 objects the usual 20 stays.
    const int spacing = std::max(dendrogramLeafSpacing(state.normalisation.objectCount),
                                 static_cast<int>(std::ceil(metrics.height())) + 2);
    return dendrogramGeometry(state, spacing);
}

// Only measures and paints nothing. When no tree is drawn it returns the blank picture's size and
// no rows, which callers take as the sign to draw a blank.
DendrogramLayout layoutOf(const AnalyserState& state, const DendrogramGeometry& g,
                          const QFontMetricsF& metrics, int rowWidth) {
    DendrogramLayout layout;
    layout.width = std::max(g.width, 1);
    layout.height = std::max(g.height, 1);
    if (!g.drawn)
        return layout;
    const std::vector<DendrogramGeometry::Leaf> leaves = leavesInOrder(g);
    const int count = static_cast<int>(leaves.size());
    // Leaves stand evenly, so the first two give the spacing for all.
    layout.spacing = count > 1 ? leaves[1].column - leaves[0].column : g.width;
    double longest = 0.0;
    for (const DendrogramGeometry::Leaf& leaf : leaves)
        longest = std::max(longest, metrics.horizontalAdvance(leafCaption(state, leaf.object)));
    const int band = static_cast<int>(std::ceil(longest)) + 8;
    const std::vector<LeafRow> rows = leafRows(count, layout.spacing, g.width, rowWidth);
    // A single row needs no title and reserves no space for one. paintTreeRow works out the same
    // height from whether the title is empty, so the two must agree.
    const int titleRows = rows.size() > 1 ? static_cast<int>(std::ceil(metrics.height())) : 0;
    // With a 14 pixel title, leaves at row 224 and a longest caption of 40, a row is 14 + 224 + 2
    // + 48 = 288 high, and the second starts at 288 + 16 = 304.
    const int rowHeight = titleRows + g.leafRow + 2 + band;
    int top = 0;
    layout.width = 1;
    for (const LeafRow& leafRow : rows) {
        DendrogramLayout::Row row;
        row.leaves = leafRow;
        const int width = std::max(leafRow.right - leafRow.left, 1);
        row.box = {0.0, static_cast<double>(top), static_cast<double>(width),
                   static_cast<double>(rowHeight)};
        row.leafY = top + titleRows + g.leafRow;
        row.cutY = top + titleRows + g.cutRow;
        // The range is zero-based with its end excluded, so [100, 200) reads "Leaves 101 to 200":
        // only the start needs the 1 added.
        if (titleRows > 0)
            row.title = QObject::tr("Leaves %1 to %2 of %3")
                            .arg(leafRow.first + 1)
                            .arg(leafRow.last)
                            .arg(count);
        std::vector<double> columns;
        for (int i = leafRow.first; i < leafRow.last; ++i)
            columns.push_back(leaves[static_cast<size_t>(i)].column);
        // A caption turned to read upwards covers the font's height across its leaf, centred
        // on it, and its advance down from the leaves.
        for (const int shown : thinnedCaptions(columns, metrics.height())) {
            // thinnedCaptions returns indices within this row's columns, so the row's first leaf
            // is added to reach the whole tree's list.
            const DendrogramGeometry::Leaf& leaf =
                leaves[static_cast<size_t>(leafRow.first + shown)];
            const double advance = metrics.horizontalAdvance(leafCaption(state, leaf.object));
            // Columns count from the tree's left edge and boxes from the row's. A leaf at 1608 in
            // a row starting at 1600, with a font 14 high, gets x = 8 - 7 = 1.
            const double x = leaf.column - leafRow.left - metrics.height() / 2.0;
            const double y = top + titleRows + g.leafRow + 4.0;
            row.captions.push_back({leaf.object, {x, y, metrics.height(), advance}});
        }
        layout.rows.push_back(std::move(row));
        layout.width = std::max(layout.width, width);
        top += rowHeight + kDendrogramRowGap;
    }
    // The loop adds a gap after each row, so the one after the last is taken off: two rows of 288
    // leave top at 608 and the height at 592.
    layout.height = top - kDendrogramRowGap;
    return layout;
}

// One row of the layout: its title, the tree's lines and the cut line within its columns
// (each line pixel a scale x scale block, as the fixed drawing's), and its captions; `p`
// scaled and its origin at the row's top left.
void paintTreeRow(QPainter& p, const AnalyserState& state, const DendrogramGeometry& g,
                  const DendrogramLayout::Row& row, const QFont& font) {
    const QFontMetricsF metrics(font);
    const int width = static_cast<int>(row.box.width);
    const int height = static_cast<int>(row.box.height);
    p.setFont(font);
    const int treeTop = row.title.isEmpty() ? 0 : static_cast<int>(std::ceil(metrics.height()));
    if (!row.title.isEmpty()) {
        p.setPen(Qt::black);
        p.drawText(QRectF(2.0, 0.0, width - 4.0, treeTop), Qt::AlignLeft | Qt::AlignVCenter,
                   row.title);
    }
    p.save();
    // Moves the row's first tree column to x = 0, below any title. The whole tree's lines are
    // drawn for each row, and the clip keeps those of other rows out.
    p.translate(-row.leaves.left, treeTop);
    p.setClipRect(QRect(row.leaves.left, 0, width, height));
    // Both ends belong to the line, hence the + 1: from 5 to 8 covers four pixels. The ends may
    // come in either order.
    const auto block = [&p](int x1, int y1, int x2, int y2, const QColor& colour) {
        p.fillRect(
            QRect(std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1) + 1, std::abs(y2 - y1) + 1),
            colour);
    };
    for (const DendrogramGeometry::Line& line : g.lines)
        block(line.x1, line.y1, line.x2, line.y2, Qt::black);
    // Comes after the tree's lines, so the cut's colour shows where they cross.
    block(0, g.cutRow, g.cutLength, g.cutRow, kCutColour);
    p.restore();

    const int clusters = state.clustering.clusterCount;
    for (const DendrogramLayout::Caption& caption : row.captions) {
        const QString text = leafCaption(state, caption.object);
        // The index is in range because rows exist only for a complete tree, which requires one
        // label per object.
        const int label = state.clustering.objectLabel[static_cast<size_t>(caption.object)];
        p.setPen(captionColour(label, clusters));
        // The box's y counts from the top of the stacked picture but the painter's origin is the
        // row's top, so the row's own y is subtracted.
        p.save();
        // The baseline runs up the box, the ascent's side toward the box's left; the text's
        // end at the box's top, by the leaf.
        p.translate(caption.box.x + metrics.ascent(),
                    caption.box.y - row.box.y + caption.box.height);
        p.rotate(-90);
        p.drawText(QPointF(0, 0), text);
        p.restore();
    }
}

QImage drawTreeRow(const AnalyserState& state, const DendrogramGeometry& g,
                   const DendrogramLayout::Row& row, const QFont& font, int scale) {
    QImage image(static_cast<int>(row.box.width) * scale, static_cast<int>(row.box.height) * scale,
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.scale(scale, scale);
    paintTreeRow(p, state, g, row, font);
    p.end();
    return image;
}

} // namespace

DendrogramLayout readableDendrogramLayout(const AnalyserState& state, const QFont& font,
                                          int rowWidth) {
    const QFontMetricsF metrics(font);
    return layoutOf(state, readableGeometry(state, metrics), metrics, rowWidth);
}

std::vector<QImage> readableDendrogramRows(const AnalyserState& state, const QFont& font, int scale,
                                           int rowWidth) {
    const QFontMetricsF metrics(font);
    const DendrogramGeometry g = readableGeometry(state, metrics);
    const DendrogramLayout layout = layoutOf(state, g, metrics, rowWidth);
    // There is always at least one image in the result, which readableDendrogramPicture relies on
    // when it takes the front one.
    if (layout.rows.empty()) {
        QImage blank(g.width * scale, g.height * scale, QImage::Format_RGB32);
        blank.fill(Qt::white);
        return {blank};
    }
    std::vector<QImage> rows;
    for (const DendrogramLayout::Row& row : layout.rows)
        rows.push_back(drawTreeRow(state, g, row, font, scale));
    return rows;
}

// The rows painted straight into the one picture, as stackedRows would place them.
QImage readableDendrogramPicture(const AnalyserState& state, const QFont& font, int scale,
                                 int rowWidth) {
    const QFontMetricsF metrics(font);
    const DendrogramGeometry g = readableGeometry(state, metrics);
    const DendrogramLayout layout = layoutOf(state, g, metrics, rowWidth);
    if (layout.rows.size() <= 1)
        return readableDendrogramRows(state, font, scale, rowWidth).front();
    QImage image(layout.width * scale, layout.height * scale, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.scale(scale, scale);
    // Each row's offset is undone before the next, as box positions count from the picture's
    // corner and would otherwise add up.
    for (const DendrogramLayout::Row& row : layout.rows) {
        p.save();
        p.translate(row.box.x, row.box.y);
        paintTreeRow(p, state, g, row, font);
        p.restore();
    }
    p.end();
    return image;
}

// The gap is in pixels of the given images and is not scaled here. To match
// readableDendrogramPicture, pass kDendrogramRowGap times the scale.
QImage stackedRows(const std::vector<QImage>& rows, int gap) {
    int width = 1, height = 0;
    for (const QImage& row : rows) {
        width = std::max(width, row.width());
        height += row.height();
    }
    // The size becomes an int before 1 is subtracted, so an empty list gives no gap rather than
    // wrapping round. Such a list yields a 1 x 1 white image, since Qt cannot paint on one without
    // height.
    height += gap * std::max(0, static_cast<int>(rows.size()) - 1);
    QImage image(width, std::max(height, 1), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    int top = 0;
    for (const QImage& row : rows) {
        p.drawImage(0, top, row);
        top += row.height() + gap;
    }
    p.end();
    return image;
}

QFont plotFileFont() {
    // A size in pixels, unlike one in points, does not depend on the screen's resolution.
    QFont font("DejaVu Sans");
    font.setPixelSize(12);
    return font;
}

} // namespace subpop
