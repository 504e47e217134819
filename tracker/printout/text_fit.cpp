/*
 * Picks a print size for a label by measuring its wrapped text at ever smaller sizes until one
 * fits the room.
 */
#include "text_fit.h"

#include <QFontMetricsF>
#include <QRectF>

namespace kestrin {

QFont fittedFont(const QFont& base, const QString& text, QSizeF room, double smallestPoints,
                 const QPaintDevice* device) {
    QFont font = base;
    for (double points = base.pointSizeF(); points > smallestPoints; points -= 0.25) {
        font.setPointSizeF(points);
        // The device's own metrics: the page's units are points, not screen pixels.
        const QFontMetricsF metrics(font, const_cast<QPaintDevice*>(device));
        // The height is practically unlimited, so the result shows what the text needs; a word too
        // wide for the room shows as excess width.
        const QRectF used = metrics.boundingRect(QRectF(QPointF(0, 0), QSizeF(room.width(), 1e6)),
                                                 Qt::TextWordWrap | Qt::AlignHCenter, text);
        if (used.width() <= room.width() && used.height() <= room.height())
            return font;
    }
    font.setPointSizeF(smallestPoints);
    return font;
}

} // namespace kestrin
