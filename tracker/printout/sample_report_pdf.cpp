/*
 * Draws a finished SampleReportPage onto one page and writes the PDF. sampleReportLayout gives
 * each part a fixed box, and drawPage passes those boxes to the drawing functions, so the parts do
 * not push one another down; only inside a box does text flow by the height used. Charts first
 * reserve margins with plotArea, then map values to the page with xOf and yOf. The painter's pen,
 * font and brush are shared state, so a function sets what it needs or relies on what its caller
 * left.
 */
#include "sample_report_pdf.h"

#include "pdf_page.h"
#include "text_fit.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace kestrin {

namespace {

// One unit of the page's device is a point, so that fonts and lengths are both in points; the
// path map keeps its own pixels whatever the resolution.
constexpr double kMargin = 36.0;
constexpr double kColumnGap = 14.0;
using pdf::kPageWidth;
// (595 - 72 - 14) / 2 = 254.5 points, which puts the left edge of the right column at 36 + 254.5 +
// 14 = 304.5.
constexpr double kColumnWidth = (kPageWidth - 2 * kMargin - kColumnGap) / 2;
constexpr double kRightColumn = kMargin + kColumnWidth + kColumnGap;

QRectF rectOf(const PageBox& box) {
    return {box.x, box.y, box.width, box.height};
}

QColor colourOf(const Rgb& c) {
    return QColor(c.red, c.green, c.blue);
}

using pdf::font;
using pdf::text;

// Lines of the report one point apart.
double drawLines(QPainter& p, const QRectF& box, double top, const std::vector<std::string>& lines,
                 const QFont& f) {
    return pdf::drawLines(p, box, top, lines, f, 1.0);
}

// Sets no colour: the heading takes the pen the caller left, and the returned height includes the
// one point gap below it.
double drawHeading(QPainter& p, const QRectF& box, double top, const std::string& heading) {
    return drawLines(p, box, top, {heading}, font(9.0, true));
}

void drawTextBlock(QPainter& p, const PageBox& place, const std::string& heading,
                   const std::vector<std::string>& lines, double points) {
    const QRectF box = rectOf(place);
    const double used = drawHeading(p, box, box.top(), heading);
    drawLines(p, box, box.top() + used + 1.0, lines, font(points));
}

// The plot area of a chart in its box: room for the title (and `above` points more) on top,
// the tick labels on the left and `below` points of labels underneath.
QRectF plotArea(const QRectF& box, double below, double above = 0.0) {
    // A 254.5 x 190 box with 30 points below and 10 above leaves a plot 218.5 wide and 134 high; 6
    // points stay free at the right.
    return QRectF(box.left() + 30.0, box.top() + 16.0 + above, box.width() - 36.0,
                  box.height() - 16.0 - above - below);
}

void drawTitle(QPainter& p, const QRectF& box, const std::string& title) {
    p.setFont(font(9.0, true));
    p.setPen(Qt::black);
    p.drawText(QRectF(box.left(), box.top(), box.width(), 14.0), Qt::AlignLeft | Qt::AlignTop,
               text(title));
}

double yOf(const QRectF& plot, const ReportAxis& axis, double value) {
    // y grows downwards on the page, so the height is taken off the bottom. With axis.top 20 and a
    // plot 134 high, the value 5 lies 33.5 points above the bottom; a value beyond the axis is
    // drawn at its end.
    return plot.bottom() - plot.height() * std::clamp(value / axis.top, 0.0, 1.0);
}

double xOf(const QRectF& plot, const ReportAxis& axis, double value) {
    return plot.left() + plot.width() * std::clamp(value / axis.top, 0.0, 1.0);
}

// The vertical axis with its ticks and grid lines, and its label turned along it.
void drawValueAxis(QPainter& p, const QRectF& plot, const ReportAxis& axis) {
    p.setFont(font(6.5));
    for (std::size_t i = 0; i < axis.ticks.size(); ++i) {
        const double y = yOf(plot, axis, axis.ticks[i]);
        p.setPen(QPen(QColor(225, 225, 225), 0.5));
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        p.setPen(Qt::black);
        p.drawText(QRectF(plot.left() - 24.0, y - 5.0, 21.0, 10.0),
                   Qt::AlignRight | Qt::AlignVCenter, text(axis.tickLabels[i]));
    }
    // Moving the origin to the middle of the axis and turning it lets the label be centred on (0,
    // 0), with the plot's height as its line width. Without the restore, everything drawn later
    // would be turned as well.
    p.save();
    p.translate(plot.left() - 27.0, plot.center().y());
    p.rotate(-90.0);
    p.drawText(QRectF(-plot.height() / 2, -4.0, plot.height(), 8.0), Qt::AlignCenter,
               text(axis.label));
    p.restore();
    // Drawn after the grid, so the black axis covers the grey line of a tick at zero.
    p.setPen(QPen(Qt::black, 0.6));
    p.drawLine(plot.bottomLeft(), plot.topLeft());
    p.drawLine(plot.bottomLeft(), plot.bottomRight());
}

void drawCategoryAxis(QPainter& p, const QRectF& plot, const ReportAxis& axis) {
    p.setFont(font(6.5));
    p.setPen(Qt::black);
    for (std::size_t i = 0; i < axis.ticks.size(); ++i) {
        const double x = xOf(plot, axis, axis.ticks[i]);
        p.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + 2.0));
        p.drawText(QRectF(x - 15.0, plot.bottom() + 2.0, 30.0, 9.0), Qt::AlignCenter,
                   text(axis.tickLabels[i]));
    }
    p.drawText(QRectF(plot.left(), plot.bottom() + 11.0, plot.width(), 9.0), Qt::AlignCenter,
               text(axis.label));
}

void drawEmptyText(QPainter& p, const QRectF& plot, const std::string& empty) {
    p.setFont(font(9.0));
    p.setPen(QColor(110, 110, 110));
    p.drawText(plot, Qt::AlignCenter, text(empty));
}

void drawBarChart(QPainter& p, const PageBox& place, const ReportBarChart& chart) {
    const QRectF box = rectOf(place);
    drawTitle(p, box, chart.title);
    // Two lines for a label ("Rapid / progressive"), one for the share; the count of the
    // highest bar above it.
    const QRectF plot = plotArea(box, 30.0, 10.0);
    drawValueAxis(p, plot, chart.axis);
    const double slot = plot.width() / std::max<std::size_t>(chart.bars.size(), 1);
    for (std::size_t i = 0; i < chart.bars.size(); ++i) {
        const ReportBar& bar = chart.bars[i];
        const double left = plot.left() + slot * i;
        const double top = yOf(plot, chart.axis, bar.count);
        // The bar fills the middle 60% of its slot: with four bars a slot is about 54.6 points,
        // the bar 32.8 and the space on either side 10.9.
        const QRectF shape(left + slot * 0.2, top, slot * 0.6, plot.bottom() - top);
        p.fillRect(shape, colourOf(bar.colour));
        p.setPen(Qt::black);
        p.setFont(font(6.5));
        p.drawText(QRectF(left, top - 9.0, slot, 8.0), Qt::AlignCenter, QString::number(bar.count));
        // Measured, not assumed: the host's stand-in for Helvetica may be wider.
        const QSizeF labelRoom(slot - 2.0, 18.0);
        p.setFont(fittedFont(font(7.0), text(bar.label), labelRoom, 5.0, p.device()));
        p.drawText(QRectF(QPointF(left + 1.0, plot.bottom() + 2.0), labelRoom),
                   Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text(bar.label));
        const QSizeF shareRoom(slot - 2.0, 9.0);
        p.setFont(fittedFont(font(7.0), text(bar.share), shareRoom, 5.0, p.device()));
        p.drawText(QRectF(QPointF(left + 1.0, plot.bottom() + 20.0), shareRoom), Qt::AlignCenter,
                   text(bar.share));
    }
}

void drawHistogram(QPainter& p, const PageBox& place, const ReportHistogram& h) {
    const QRectF box = rectOf(place);
    drawTitle(p, box, h.title);
    const QRectF plot = plotArea(box, 22.0);
    drawValueAxis(p, plot, h.yAxis);
    drawCategoryAxis(p, plot, h.xAxis);
    // The axes are drawn before this check, so an empty histogram still shows its frame with the
    // text in it.
    if (h.counts.empty()) {
        drawEmptyText(p, plot, h.emptyText);
        return;
    }
    for (std::size_t i = 0; i < h.counts.size(); ++i) {
        // Bar i spans edges[i] to edges[i + 1], so edges must hold one more entry than counts.
        const double left = xOf(plot, h.xAxis, h.edges[i]);
        const double right = xOf(plot, h.xAxis, h.edges[i + 1]);
        const double top = yOf(plot, h.yAxis, h.counts[i]);
        const QRectF shape(left, top, right - left, plot.bottom() - top);
        p.fillRect(shape, QColor(70, 110, 160));
        p.setPen(QPen(Qt::white, 0.4));
        p.drawRect(shape);
    }
}

void drawScatter(QPainter& p, const PageBox& place, const ReportScatter& s) {
    const QRectF box = rectOf(place);
    drawTitle(p, box, s.title);
    const QRectF plot = plotArea(box, 22.0);
    drawValueAxis(p, plot, s.yAxis);
    drawCategoryAxis(p, plot, s.xAxis);
    // VSL = VCL: the line no point can lie above.
    p.setPen(QPen(QColor(170, 170, 170), 0.5, Qt::DashLine));
    // Ends where both axes read yAxis.top: with 100 at the top of y and 200 at the end of x, that
    // is halfway along the upper edge.
    p.drawLine(plot.bottomLeft(), QPointF(xOf(plot, s.xAxis, s.yAxis.top), plot.top()));
    // There is no return here, unlike in drawHistogram: the loop over the points does nothing and
    // the legend is still drawn.
    if (s.points.empty())
        drawEmptyText(p, plot, s.emptyText);
    p.setPen(Qt::NoPen);
    // A point is kept a marker's radius inside the axes: static tracks (at or near 0, 0)
    // would otherwise sit half under the axis lines, where they cannot be seen.
    constexpr double kPointRadius = 1.8;
    // The additional 0.6 on the left and at the bottom is the width of the axis lines, so the
    // markers' edges clear them.
    const QRectF inside =
        plot.adjusted(kPointRadius + 0.6, kPointRadius, -kPointRadius, -kPointRadius - 0.6);
    for (const ReportPoint& point : s.points) {
        p.setBrush(colourOf(point.colour));
        const QPointF at(std::clamp(xOf(plot, s.xAxis, point.x), inside.left(), inside.right()),
                         std::clamp(yOf(plot, s.yAxis, point.y), inside.top(), inside.bottom()));
        p.drawEllipse(at, kPointRadius, kPointRadius);
    }
    p.setFont(font(6.5));
    double y = plot.top() + 2.0;
    for (const ReportBar& entry : s.legend) {
        p.setPen(Qt::NoPen);
        p.setBrush(colourOf(entry.colour));
        p.drawEllipse(QPointF(plot.left() + 8.0, y + 4.0), 2.2, 2.2);
        p.setPen(Qt::black);
        p.drawText(QRectF(plot.left() + 13.0, y, 60.0, 8.0), Qt::AlignLeft | Qt::AlignVCenter,
                   text(entry.label));
        y += 9.0;
    }
    p.setBrush(Qt::NoBrush);
}

QImage imageOf(const cv::Mat& bgr) {
    cv::Mat rgb;
    // OpenCV keeps colour pixels as blue, green, red, while Format_RGB888 expects red first; a
    // one-channel map gets its grey value in all three.
    cv::cvtColor(bgr, rgb, bgr.channels() == 1 ? cv::COLOR_GRAY2RGB : cv::COLOR_BGR2RGB);
    // This QImage only points at rgb's pixels, which are freed when the function returns, hence
    // the deep copy. The row length is passed because QImage would otherwise assume rows padded to
    // 4 bytes.
    return QImage(rgb.data, rgb.cols, rgb.rows, static_cast<int>(rgb.step), QImage::Format_RGB888)
        .copy();
}

void drawPathMap(QPainter& p, const PageBox& place, const cv::Mat& map) {
    const QRectF box = rectOf(place);
    drawTitle(p, box, "Path map (colour by VCL, blue slow to red fast)");
    const QRectF room(box.left(), box.top() + 16.0, box.width(), box.height() - 16.0);
    if (map.empty()) {
        drawEmptyText(p, room, "No frame");
        return;
    }
    // The smaller ratio fits the whole map without distorting it: 1280 x 960 pixels in 254.5 x 214
    // points gives about 0.199, and so a picture of 254.5 x 190.9.
    const double scale = std::min(room.width() / map.cols, room.height() / map.rows);
    const QSizeF size(map.cols * scale, map.rows * scale);
    const QRectF target(QPointF(room.left(), room.top()), size);
    p.drawImage(target, imageOf(map));
    p.setPen(QPen(Qt::black, 0.5));
    p.drawRect(target);
}

void drawPage(QPainter& p, const SampleReportPage& page) {
    const SampleReportLayout& at = sampleReportLayout();
    p.setPen(Qt::black);
    p.setFont(font(14.0, true));
    p.drawText(rectOf(at.title), Qt::AlignLeft | Qt::AlignVCenter, text(page.title));
    drawTextBlock(p, at.sample, "Sample", page.sample, 7.5);
    drawTextBlock(p, at.settings, "Settings", page.settings, 7.0);
    drawPathMap(p, at.pathMap, page.pathMap);

    const QRectF totals = rectOf(at.totals);
    // Both lists share one box, so y carries on from the height used and the warnings begin lower
    // when the totals take more lines.
    double y = totals.top();
    y += drawHeading(p, totals, y, "Totals");
    y += drawLines(p, totals, y, page.totals, font(8.0)) + 6.0;
    y += drawHeading(p, totals, y, "Warnings");
    // The heading is already drawn in black; from here the pen colours only the list below it,
    // until it is set back.
    p.setPen(page.warnings.empty() ? QColor(Qt::black) : QColor(170, 40, 20));
    drawLines(p, totals, y,
              page.warnings.empty() ? std::vector<std::string>{"None"} : page.warnings, font(7.0));
    p.setPen(Qt::black);

    drawBarChart(p, at.classes, page.classes);
    drawBarChart(p, at.who, page.who);
    drawHistogram(p, at.vcl, page.vcl);
    drawScatter(p, at.scatter, page.scatter);

    p.setPen(QColor(60, 60, 60));
    drawLines(p, rectOf(at.provenance), at.provenance.y, {page.provenance}, font(6.0));
}

} // namespace

const SampleReportLayout& sampleReportLayout() {
    // Initialised by position, so the rows must keep the field order of SampleReportLayout. The
    // boxes must be kept apart by hand: the first charts start at 402 and are 190 high, which
    // leaves 10 points before the next row at 602. Being static, the layout is built once and the
    // returned reference stays valid.
    static const SampleReportLayout layout{
        {kMargin, 28.0, 2 * kColumnWidth + kColumnGap, 22.0},  // title
        {kMargin, 56.0, kColumnWidth, 100.0},                  // sample
        {kRightColumn, 56.0, kColumnWidth, 100.0},             // settings
        {kMargin, 162.0, kColumnWidth, 230.0},                 // path map
        {kRightColumn, 162.0, kColumnWidth, 230.0},            // totals and warnings
        {kMargin, 402.0, kColumnWidth, 190.0},                 // classes
        {kRightColumn, 402.0, kColumnWidth, 190.0},            // WHO categories
        {kMargin, 602.0, kColumnWidth, 190.0},                 // VCL histogram
        {kRightColumn, 602.0, kColumnWidth, 190.0},            // scatter
        {kMargin, 800.0, 2 * kColumnWidth + kColumnGap, 24.0}, // provenance
    };
    return layout;
}

std::string sampleReportPdf(const SampleReportPage& page) {
    // The lambda may hold page by reference because onePagePdf calls it before returning.
    return pdf::onePagePdf(page.title, [&page](QPainter& painter) { drawPage(painter, page); });
}

std::string writeSampleReport(const SampleReportPage& page, const std::string& path) {
    return pdf::writePdf(sampleReportPdf(page), path, "PDF report");
}

} // namespace kestrin
