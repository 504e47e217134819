#pragma once

#include <QFont>
#include <QString>

#include <vector>

class QWidget;

namespace kestrin::testing {

// Every visible widget under `root` (not `root` itself) that the user cannot see whole,
// one line each: "<object path>: <what is cut>". A widget is cut when its geometry leaves
// its parent's rectangle, or when it cannot show its own text in full: a label, button or
// line edit narrower than its text, a button, spin box or combo box lower than it needs, a
// tab bar narrower than its tabs, an item view column or header section narrower than what
// it holds. Widgets inside a scroll area's viewport
// are scrolled, not cut, and pop-up windows are not looked at. Empty when nothing is cut.
std::vector<QString> clippedWidgets(const QWidget& root);

// The font a user sees on X without a desktop environment: Qt's "Sans Serif" at 9 points.
// The offscreen platform defaults to 12 points instead, so a window test that judges what
// fits on a desktop sets this one on the application before it builds the window. A desktop
// set to a font resolution of `dpi` (Xft.dpi, QT_FONT_DPI) draws its 9 points as many pixels
// high as this font draws on the platform's own resolution (needs the application object).
QFont desktopFont(int dpi = 96);

} // namespace kestrin::testing
