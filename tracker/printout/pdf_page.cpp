/*
 * Builds a one-page PDF in memory and then stores it, so drawing is finished before the target
 * path is touched. onePagePdf sets up the page and hands a painter to the caller's function, which
 * can use font, text and drawLines; writePdf takes the resulting bytes and turns the outcome into
 * a message.
 */
#include "pdf_page.h"

#include "atomic_file.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace kestrin::pdf {

QString text(const std::string& s) {
    return QString::fromStdString(s);
}

QFont font(double points, bool bold) {
    QFont f("Helvetica");
    f.setPointSizeF(points);
    f.setBold(bold);
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

double drawLines(QPainter& p, const QRectF& box, double top, const std::vector<std::string>& lines,
                 const QFont& f, double gap) {
    p.setFont(f);
    double y = top;
    for (const std::string& line : lines) {
        // Only the height left below y is offered, so a long line is cut at the box's bottom
        // instead of running past it.
        const QRectF room(box.left(), y, box.width(), box.bottom() - y);
        if (room.height() <= 0)
            break;
        QRectF used;
        p.drawText(room, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text(line), &used);
        y += used.height() + gap;
    }
    return y - top;
}

std::string onePagePdf(const std::string& title, const std::function<void(QPainter&)>& draw) {
    QByteArray bytes;
    {
        // The inner scope ends before bytes is read: painter, writer and buffer are destroyed in
        // that order, and ending the painter completes the PDF.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(0, 0, 0, 0), QPageLayout::Point));
        // At 72 dots per inch one painter unit is one point, so a length of 36 is half an inch.
        writer.setResolution(72);
        writer.setTitle(text(title));
        writer.setCreator("Kestrin");
        QPainter painter(&writer);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter);
    }
    return bytes.toStdString();
}

std::string writePdf(const std::string& bytes, const std::string& path, const std::string& what) {
    if (bytes.empty())
        return "The " + what + " could not be drawn.";
    switch (common::writeFileReplacing(path, bytes)) {
    case common::FileWriteResult::Ok:
        return {};
    case common::FileWriteResult::CannotOpen:
        return "The " + what + " cannot be written to " + path +
               ": the folder does not exist or takes no new files, or a folder has that name.";
    case common::FileWriteResult::WriteFailed:
        break;
    }
    return "Writing the " + what + " " + path +
           " failed (the disk may be full); the earlier file, if any, is left as it was.";
}

} // namespace kestrin::pdf
