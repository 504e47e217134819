#pragma once

#include <QFont>
#include <QRectF>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class QPainter;

// What the program's PDF pages share: an A4 portrait page whose unit is a point (1/72 inch),
// its fonts, wrapped lines and the writing of the file.
namespace kestrin::pdf {

constexpr double kPageWidth = 595.0;
constexpr double kPageHeight = 842.0;

QString text(const std::string& s);

// Helvetica (or what the system gives for it) at `points`, without ligatures: "fi" and "ff"
// stay two letters for whoever copies or searches the text.
QFont font(double points, bool bold = false);

// Draws `lines` one below the other, each wrapped to the box's width, from `top`, `gap` points
// apart; returns the height used. Lines that do not fit in the box are cut off at its bottom.
double drawLines(QPainter& p, const QRectF& box, double top, const std::vector<std::string>& lines,
                 const QFont& f, double gap);

// The bytes of a one-page PDF titled `title` that `draw` paints.
std::string onePagePdf(const std::string& title, const std::function<void(QPainter&)>& draw);

// Writes `bytes` (empty: the page could not be drawn) to `path` whole or not at all (a
// temporary file beside it, renamed over the old one). Empty when written; otherwise a
// sentence saying what failed, naming the document as `what` ("PDF report").
std::string writePdf(const std::string& bytes, const std::string& path, const std::string& what);

} // namespace kestrin::pdf
