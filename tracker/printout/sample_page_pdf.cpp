/*
 * Lays a sample page out from top to bottom: title, table, text blocks, then a footer at a fixed
 * place. The helpers for lines and for the table take the y where they start and return the y
 * below what they drew, so the position is handed from one to the next and the height of wrapped
 * text moves whatever follows it.
 */
#include "sample_page_pdf.h"

#include "pdf_page.h"

#include <QPainter>

namespace kestrin::batch {
namespace {

constexpr double kMargin = 36.0;
constexpr double kWidth = pdf::kPageWidth - 2 * kMargin;
constexpr double kBottom = pdf::kPageHeight - kMargin;

using pdf::font;
using pdf::text;

// One line wrapped to the page's width from `y`; the y below it.
double drawLine(QPainter& p, double y, const std::string& line, const QFont& f) {
    return y + pdf::drawLines(p, QRectF(kMargin, y, kWidth, kBottom - y), y, {line}, f, 1.5);
}

// The fields' table: the name column wide, the numbers right-aligned; the last row (pooled)
// bold under a rule.
double drawTable(QPainter& p, double y, const SamplePage& page) {
    const std::size_t columns = page.fieldHeader.size();
    const double first = 78.0, last = 96.0;
    // The columns between the first and the last share what is left: with nine columns, (523 - 78
    // - 96) / 7 gives about 49.9 points each.
    const double other = (kWidth - first - last) / static_cast<double>(columns - 2);
    const auto x = [&](std::size_t c) {
        return kMargin + (c == 0 ? 0.0 : first + other * static_cast<double>(c - 1));
    };
    const auto width = [&](std::size_t c) {
        return c == 0 ? first : c + 1 == columns ? last : other;
    };
    // Captures y by reference and moves it 12 points per call, so a rule drawn after a call lies
    // under that row. Cells past the header's column count are left out, and a short row leaves
    // its last columns blank.
    const auto row = [&](const std::vector<std::string>& cells, bool bold, double points) {
        p.setFont(font(points, bold));
        for (std::size_t c = 0; c < columns && c < cells.size(); ++c)
            p.drawText(QRectF(x(c) + 2, y, width(c) - 4, 11.0),
                       (c == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter,
                       text(cells[c]));
        y += 12.0;
    };
    row(page.fieldHeader, true, 7.0);
    // This pen stays in use for the rows' text and the rule above the pooled row, as row sets only
    // the font.
    p.setPen(QPen(Qt::black, 0.5));
    p.drawLine(QPointF(kMargin, y), QPointF(kMargin + kWidth, y));
    for (std::size_t r = 0; r < page.fieldRows.size(); ++r) {
        const bool pooled = r + 1 == page.fieldRows.size();
        if (pooled)
            p.drawLine(QPointF(kMargin, y), QPointF(kMargin + kWidth, y));
        row(page.fieldRows[r], pooled, 7.5);
    }
    return y + 6.0;
}

void drawPage(QPainter& p, const SamplePage& page) {
    p.setPen(Qt::black);
    double y = drawLine(p, kMargin, page.title, font(14.0, true)) + 6.0;
    y = drawTable(p, y, page);
    for (const SamplePageBlock& block : page.blocks) {
        y = drawLine(p, y + 4.0, block.heading, font(9.0, true));
        for (const std::string& line : block.lines)
            y = drawLine(p, y, line, font(8.0));
    }
    p.setFont(font(6.5));
    p.drawText(QRectF(kMargin, kBottom - 10.0, kWidth, 10.0), Qt::AlignLeft | Qt::AlignBottom,
               text(page.footer));
}

} // namespace

std::string samplePagePdf(const SamplePage& page) {
    return pdf::onePagePdf(page.title, [&page](QPainter& painter) { drawPage(painter, page); });
}

std::string writeSamplePage(const SamplePage& page, const std::string& path) {
    return pdf::writePdf(samplePagePdf(page), path, "sample's PDF report");
}

} // namespace kestrin::batch
