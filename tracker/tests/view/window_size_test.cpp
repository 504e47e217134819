/*
 * Checks how a window's opening size is cut to the space the screen offers.
 */
#include "window_size.h"

#include <gtest/gtest.h>

namespace kestrin::common {
namespace {

TEST(OpeningWindowSize, FitsTheScreenWithoutFallingBelowTheMinimum) {
    struct Case {
        const char* name;
        QSize opening, minimum, available, expected;
    };
    // Width and height are cut separately, so 1240 x 790 on 1350 x 720 loses only height. When the
    // screen is smaller than the minimum, or its size is unknown, the opening size is returned
    // unchanged.
    const Case cases[] = {
        {"fits a large screen as it is", {1220, 696}, {700, 500}, {1904, 1032}, {1220, 696}},
        {"taller than a 1366 x 768 screen", {1240, 790}, {700, 560}, {1350, 720}, {1240, 720}},
        {"wider and taller than the screen", {1400, 900}, {700, 560}, {1264, 672}, {1264, 672}},
        {"screen smaller than the minimum", {1220, 696}, {900, 640}, {784, 552}, {1220, 696}},
        {"screen just as large as the minimum", {1220, 696}, {700, 560}, {700, 560}, {700, 560}},
        {"unknown screen", {1220, 696}, {700, 560}, {}, {1220, 696}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(openingWindowSize(c.opening, c.minimum, c.available), c.expected);
    }
}

} // namespace
} // namespace kestrin::common
