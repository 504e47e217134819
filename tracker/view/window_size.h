#pragma once

#include <QSize>

namespace kestrin {

// The size a main window opens at: `opening` (what its design and content ask for) within
// the `available` part of the screen, and never below `minimum`. A screen that cannot hold
// even `minimum`, or an unknown (empty) one, leaves `opening` as it is: the window manager
// then places the window as best it can.
QSize openingWindowSize(QSize opening, QSize minimum, QSize available);

} // namespace kestrin
