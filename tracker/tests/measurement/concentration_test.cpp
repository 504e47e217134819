#include "concentration.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kestrin {
namespace {

// A square blob of side `side` pixels with its vertices' mean at (x, y).
Contour square(int x, int y, int side) {
    const int h = side / 2;
    return {{x - h, y - h}, {x - h, y + h}, {x + h, y + h}, {x + h, y - h}};
}

TEST(ConcentrationFigure, TheIntervalIsThatOfTheCountOverTheSameVolume) {
    struct Case {
        double cells, volume, concentration, low, high, tolerance; // bounds in cells
    };
    const Case cases[] = {
        // 120 cells per frame in 8.533 nl (1280 x 960 pixels): [99.49, 143.49] cells by the
        // Wilson-Hilferty cube (good to about 0.01 here), 11.66 to 16.82 M/mL.
        {120.0, 8.5333333, 14.0625, 99.49, 143.49, 0.02},
        // No cell in 2.1333 nl: [0, 3.6889] cells, at most 1.7292 M/mL.
        {0.0, 2.1333333, 0.0, 0.0, 3.6888795, 1e-6},
        // Ten cells in 1 nl: Garwood [4.7954, 18.3904].
        {10.0, 1.0, 10.0, 4.7953887, 18.3903560, 1e-6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cells);
        const ConcentrationFigure f = concentrationFigure(c.cells, c.volume);
        EXPECT_NEAR(f.concentration, c.concentration, 1e-4);
        EXPECT_NEAR(f.interval.lower * c.volume, c.low, c.tolerance);
        EXPECT_NEAR(f.interval.upper * c.volume, c.high, c.tolerance);
    }
    const ConcentrationFigure none = concentrationFigure(5.0, 0.0);
    EXPECT_TRUE(std::isnan(none.concentration));
    EXPECT_TRUE(std::isnan(none.interval.upper));
}

TEST(ConcentrationFigure, ACountBetweenWholeNumbersLiesBetweenTheirIntervals) {
    const CountInterval four = poissonCountInterval(4);
    const CountInterval five = poissonCountInterval(5);
    const CountInterval between = poissonCountInterval(4.5);
    EXPECT_GT(between.lower, four.lower);
    EXPECT_LT(between.lower, five.lower);
    EXPECT_GT(between.upper, four.upper);
    EXPECT_LT(between.upper, five.upper);
    EXPECT_DOUBLE_EQ(poissonCountInterval(4.0).upper, four.upper);
}

TEST(CellsInRegion, CountsTheBlobsWhoseCentreLiesInTheRegionPerFrame) {
    // Two frames; the region x 10..49, y 10..49. Frame 0: centres (20, 20) and (49, 49) in,
    // (50, 30) out; frame 1: (10, 10) in, and one blob of twice the median area in.
    const std::vector<std::vector<Contour>> frames = {
        {square(20, 20, 4), square(49, 49, 4), square(50, 30, 4)},
        {square(10, 10, 4), {{30, 30}, {30, 34}, {38, 34}, {38, 30}}}};
    const RegionOfInterest region{10, 10, 49, 49};
    // Standard: every blob is one cell, 4 in the region over 2 frames.
    EXPECT_DOUBLE_EQ(cellsInRegionPerFrame(frames, region, MeasurementMethod::Standard), 2.0);
    // Precise: the 8 x 4 blob holds two cells of the median 4 x 4: 5 cells over 2 frames.
    EXPECT_DOUBLE_EQ(cellsInRegionPerFrame(frames, region, MeasurementMethod::Precise), 2.5);
    EXPECT_DOUBLE_EQ(cellsInRegionPerFrame({}, region, MeasurementMethod::Standard), 0.0);
}

// The tracker's concentration counts the whole frame; the region's its own cells over its
// own volume. A region of a quarter of the frame with a quarter of the cells gives the same
// concentration with a wider interval.
TEST(SampleConcentrations, TheWholeFrameIsTheSummarysAndTheRegionIsItsOwn) {
    const RegionOfInterest half{0, 0, 319, 239};
    const SampleConcentrations c =
        sampleConcentrations(50.0f, 640, 480, half, 12.5, 100.0f / 120, 10.0f);
    // 640 x 480 pixels of 100/120 um, 10 um deep: 2.1333 nl; 50 cells: 23.4375 M/mL.
    EXPECT_NEAR(c.wholeFrame.fieldVolume, 2.133333, 1e-5);
    EXPECT_EQ(c.wholeFrame.concentration, 50.0f / fieldVolumeOf(640, 480, 100.0f / 120, 10.0f));
    EXPECT_NEAR(c.wholeFrame.concentration, 23.4375, 1e-4);
    EXPECT_NEAR(c.region.fieldVolume, 2.133333 / 4, 1e-5);
    EXPECT_NEAR(c.region.concentration, 23.4375, 1e-4);
    EXPECT_GT(c.region.interval.upper - c.region.interval.lower,
              c.wholeFrame.interval.upper - c.wholeFrame.interval.lower);
}

} // namespace
} // namespace kestrin
