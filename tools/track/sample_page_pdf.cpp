/*
 * Draws a sample's report on one A4 page and writes it as a PDF file. The drawing functions pass a
 * y position down the page: each draws from the y it is given and returns where the next may
 * start. The document is built in memory first, so the file on disk is replaced only once all
 * bytes exist.
 */
#include "sample_page_pdf.h"

#include "atomic_file.h"

#include <QBuffer>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace kestrin::batch {
namespace {

constexpr int kResolution = 72; // a unit of the page is a point
constexpr double kMargin = 36.0;
// A4 is 595 by 842 points. With 36 points of margin on each side, lines are 523 wide and the text
// ends at y = 806.
constexpr double kWidth = 595.0 - 2 * kMargin;
constexpr double kBottom = 842.0 - kMargin;

QString text(const std::string& s) {
    return QString::fromStdString(s);
}

QFont font(double points, bool bold = false) {
    QFont f("Helvetica");
    f.setPointSizeF(points);
    f.setBold(bold);
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

// One line wrapped to the page's width from `y`; the y below it.
double drawLine(QPainter& p, double y, const std::string& line, const QFont& f) {
    p.setFont(f);
    const QRectF room(kMargin, y, kWidth, kBottom - y);
    // Nothing is drawn once the page is full, and y stays where it is. No second page is ever
    // started.
    if (room.height() <= 0)
        return y;
    QRectF used;
    p.drawText(room, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text(line), &used);
    // The height comes from the space the wrapped text took, so a line that breaks in two moves y
    // down by two lines.
    return y + used.height() + 1.5;
}

// The fields' table: the name column wide, the numbers right-aligned; the last row (pooled)
// bold under a rule.
double drawTable(QPainter& p, double y, const SamplePage& page) {
    const std::size_t columns = page.fieldHeader.size();
    const double first = 78.0, last = 96.0;
    // The columns between the first and the last share the remaining width, so the header needs at
    // least three. With 9 columns that is (523 - 78 - 96) / 7, about 49.9 each, and the last
    // column ends at the right margin, x = 559.
    const double other = (kWidth - first - last) / static_cast<double>(columns - 2);
    const auto x = [&](std::size_t c) {
        return kMargin + (c == 0 ? 0.0 : first + other * static_cast<double>(c - 1));
    };
    const auto width = [&](std::size_t c) {
        return c == 0 ? first : c + 1 == columns ? last : other;
    };
    // Draws one row at y and moves y down by 12. Cells beyond the header's columns are not drawn,
    // and a short row leaves its last columns blank.
    const auto row = [&](const std::vector<std::string>& cells, bool bold, double points) {
        p.setFont(font(points, bold));
        for (std::size_t c = 0; c < columns && c < cells.size(); ++c)
            p.drawText(QRectF(x(c) + 2, y, width(c) - 4, 11.0),
                       (c == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter,
                       text(cells[c]));
        y += 12.0;
    };
    row(page.fieldHeader, true, 7.0);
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
    // The footer has a fixed place in the last 10 points above the bottom margin, wherever the
    // blocks ended.
    p.drawText(QRectF(kMargin, kBottom - 10.0, kWidth, 10.0), Qt::AlignLeft | Qt::AlignBottom,
               text(page.footer));
}

} // namespace

std::string samplePagePdf(const SamplePage& page) {
    QByteArray bytes;
    {
        // The scope matters: at its end the painter is destroyed first, then the writer, then the
        // buffer. That finishes the PDF, so bytes may be read only after it.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // The page itself has no margins because the drawing coordinates already include kMargin.
        // Margins here would shift everything a second time.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(0, 0, 0, 0), QPageLayout::Point));
        writer.setResolution(kResolution);
        writer.setTitle(text(page.title));
        writer.setCreator("Kestrin");
        QPainter painter(&writer);
        painter.setRenderHint(QPainter::Antialiasing);
        drawPage(painter, page);
    }
    return bytes.toStdString();
}

// Returns an empty string on success and otherwise a sentence for the user, which the caller
// prints as it is.
std::string writeSamplePage(const SamplePage& page, const std::string& path) {
    const std::string bytes = samplePagePdf(page);
    if (bytes.empty())
        return "The sample's PDF report could not be drawn.";
    switch (common::writeFileReplacing(path, bytes)) {
    case common::FileWriteResult::Ok:
        return {};
    case common::FileWriteResult::CannotOpen:
        return "The sample's PDF report cannot be written to " + path +
               ": the folder does not exist or takes no new files, or a folder has that name.";
    case common::FileWriteResult::WriteFailed:
        break;
    }
    return "Writing the sample's PDF report " + path +
           " failed (the disk may be full); the earlier file, if any, is left as it was.";
}

} // namespace kestrin::batch
