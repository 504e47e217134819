/*
 * Checks the arithmetic that places a frame in its view: turning a point of the view into a frame
 * pixel, the scale that fits a frame, the zoom of the mouse wheel and the length of the scale bar.
 * The functions are called with plain numbers and need no window. Inputs without a meaningful
 * answer are tried too, and give no value or a scale of 1.
 */
#include "frame_view_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kestrin {
namespace {

TEST(FramePixelAt, MapsViewportPointsBackToFramePixels) {
    struct Case {
        const char* name;
        FrameViewGeometry geometry;
        double x, y;
        std::optional<FramePixel> expected;
    };
    // A pixel is the point less the frame's offset, divided by the scale and rounded down.
    // Scrolled at twice the size, (0.5 + 300) / 2 = 150.25 gives 150; at half size, 100.5 / 0.5
    // gives 201.
    const Case cases[] = {
        {"100 %, frame at the corner", {1.0, 0, 0}, 10.5, 20.5, FramePixel{10, 20}},
        {"100 %, last pixel", {1.0, 0, 0}, 639.5, 479.5, FramePixel{639, 479}},
        {"100 %, just beside", {1.0, 0, 0}, 640.5, 10.5, std::nullopt},
        {"centred in a larger view", {1.0, 7, 68}, 7.5, 68.5, FramePixel{0, 0}},
        {"left of a centred frame", {1.0, 7, 68}, 6.5, 100.5, std::nullopt},
        {"shrunk to half", {0.5, 0, 0}, 100.5, 50.5, FramePixel{201, 101}},
        {"zoomed twice, scrolled", {2.0, -300, -100}, 0.5, 0.5, FramePixel{150, 50}},
        {"zoomed, pixel edge", {2.0, 0, 0}, 3.99, 4.0, FramePixel{1, 2}},
        {"no scale", {0.0, 0, 0}, 1, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<FramePixel> pixel = framePixelAt(c.geometry, 640, 480, c.x, c.y);
        ASSERT_EQ(pixel.has_value(), c.expected.has_value());
        if (pixel) {
            EXPECT_EQ(pixel->x, c.expected->x);
            EXPECT_EQ(pixel->y, c.expected->y);
        }
    }
}

TEST(FitScale, ShrinksLargeFramesAndNeverEnlarges) {
    EXPECT_DOUBLE_EQ(fitScale(640, 480, 640, 480), 1.0);
    EXPECT_DOUBLE_EQ(fitScale(160, 120, 640, 480), 1.0);
    // The smaller ratio wins: 640 / 1280 = 0.5 against 600 / 720 = 0.83.
    EXPECT_DOUBLE_EQ(fitScale(1280, 720, 640, 600), 0.5);  // the width limits
    EXPECT_DOUBLE_EQ(fitScale(1000, 1000, 800, 400), 0.4); // the height limits
    EXPECT_DOUBLE_EQ(fitScale(0, 480, 640, 480), 1.0);
    EXPECT_DOUBLE_EQ(fitScale(640, 480, 0, 0), 1.0);
}

TEST(WheelZoom, OneNotchIsAQuarterMoreOrLessWithinTheLimits) {
    EXPECT_DOUBLE_EQ(wheelZoom(1.0, 120), 1.25);
    // The zoom is multiplied by 1.25 to the power of delta / 120, so a notch back divides by 1.25
    // and exactly undoes a notch forward.
    EXPECT_DOUBLE_EQ(wheelZoom(1.0, -120), 0.8);
    EXPECT_DOUBLE_EQ(wheelZoom(1.0, 240), 1.5625);
    EXPECT_NEAR(wheelZoom(1.0, 60), std::sqrt(1.25), 1e-12); // half a notch of a fine wheel
    EXPECT_DOUBLE_EQ(wheelZoom(1.0, 0), 1.0);
    // 15 x 1.25 = 18.75 is cut to the maximum, and 0.06 x 0.8 = 0.048 is raised to the minimum.
    EXPECT_DOUBLE_EQ(wheelZoom(15.0, 120), kMaximumZoom);
    EXPECT_DOUBLE_EQ(wheelZoom(0.06, -120), kMinimumZoom);
}

TEST(ScaleBarFor, TakesTheLongestRoundLengthWithinAFifthOfTheFrame) {
    struct Case {
        int width;
        double micronsPerPixel;
        double microns;
        const char* caption;
    };
    const Case cases[] = {
        {640, 100.0 / 120, 100, "100 \u00b5m"}, // a fifth is 106.7 um
        {320, 100.0 / 120, 50, "50 \u00b5m"},   // 53.3 um
        {640, 0.5, 50, "50 \u00b5m"},           // 64 um
        {640, 2.0, 200, "200 \u00b5m"},         // 256 um
        {100, 0.05, 1, "1 \u00b5m"},            // exactly 1 um
        {100, 0.01, 0.2, "0.2 \u00b5m"},        // 0.2 um
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        const std::optional<ScaleBar> bar = scaleBarFor(c.width, c.micronsPerPixel);
        ASSERT_TRUE(bar);
        EXPECT_DOUBLE_EQ(bar->microns, c.microns);
        EXPECT_DOUBLE_EQ(bar->pixels, c.microns / c.micronsPerPixel);
        // The small tolerance is for bars that fill the fifth exactly, such as 1 micron at 0.05
        // microns per pixel: 20 of 100 pixels.
        EXPECT_LE(bar->pixels, c.width / 5.0 + 1e-9);
        EXPECT_EQ(bar->caption, c.caption);
    }
    EXPECT_FALSE(scaleBarFor(0, 1.0));
    EXPECT_FALSE(scaleBarFor(640, 0.0));
}

} // namespace
} // namespace kestrin
