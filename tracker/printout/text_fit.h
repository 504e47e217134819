#pragma once

#include <QFont>
#include <QSizeF>
#include <QString>

class QPaintDevice;

namespace kestrin {

// `base` at the largest size, down to `smallestPoints` in quarter points, at which `text`
// wrapped at its word breaks fits `room` as it is drawn on `device`: measured with the font
// the system really gives for `base` (another family stands in for a missing one, with other
// widths), so that a label never runs into what stands beside or below it. The smallest size
// when none fits.
QFont fittedFont(const QFont& base, const QString& text, QSizeF room, double smallestPoints,
                 const QPaintDevice* device);

} // namespace kestrin
