/*
 * Caps the requested size at the screen first, then raises it to the minimum, each dimension
 * separately.
 */
#include "window_size.h"

namespace kestrin {

QSize openingWindowSize(QSize opening, QSize minimum, QSize available) {
    if (available.isEmpty() || available.width() < minimum.width() ||
        available.height() < minimum.height())
        return opening;
    return opening.boundedTo(available).expandedTo(minimum);
}

} // namespace kestrin
