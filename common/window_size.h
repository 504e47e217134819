#pragma once

// Header only: both windows use it, and it needs nothing but Qt Core.

#include <QSize>

namespace kestrin::common {

// What a window manager's title bar and borders take from the screen, at most.
inline constexpr QSize kWindowFrame(16, 48);

// The size a main window opens at: `opening` (what its design and content ask for) within
// the `available` part of the screen, and never below `minimum`. A screen that cannot hold
// even `minimum`, or an unknown (empty) one, leaves `opening` as it is: the window manager
// then places the window as best it can.
inline QSize openingWindowSize(QSize opening, QSize minimum, QSize available) {
    if (available.isEmpty() || available.width() < minimum.width() ||
        available.height() < minimum.height())
        return opening;
    return opening.boundedTo(available).expandedTo(minimum);
}

} // namespace kestrin::common
