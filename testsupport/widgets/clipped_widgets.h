#pragma once

#include <QString>

#include <vector>

class QWidget;

namespace kestrin::testing {

// Every visible widget under `root` (not `root` itself) that the user cannot see whole,
// one line each: "<object path>: <what is cut>". A widget is cut when its geometry leaves
// its parent's rectangle, or when it cannot show its own text in full: a label, button or
// line edit narrower than its text, a tab bar narrower than its tabs, an item view column
// or header section narrower than what it holds. Widgets inside a scroll area's viewport
// are scrolled, not cut, and pop-up windows are not looked at. Empty when nothing is cut.
std::vector<QString> clippedWidgets(const QWidget& root);

} // namespace kestrin::testing
