/*
 * Checks how the user's choices become tracker settings and how late in a video the analysis may
 * start. The settings tests fill a SettingsChoices, pass it through settingsFromChoices, in one
 * test on top of an existing TrackerSettings, and compare the stored and derived fields with
 * values worked out by hand. The last test calls initialFrameMaximum directly. No state is shared
 * between the tests, but several expected numbers rest on the default element radius of 5, so
 * changing that default changes them too.
 */
#include "tracker_settings.h"

#include <gtest/gtest.h>

namespace kestrin {
namespace {

// The literals pin the defaults themselves; the second half then checks that deriving from them
// gives the same result as defaultTrackerSettings(), so the two ways of getting defaults cannot
// drift apart. The grey element is compared by size only, not by its contents.
TEST(SettingsChoices, DefaultChoicesGiveTheDefaultSettings) {
    const SettingsChoices choices;
    EXPECT_EQ(choices.elementRadius, 5);
    EXPECT_EQ(choices.threshold, 20);
    EXPECT_FALSE(choices.invertContrast);
    EXPECT_EQ(choices.gridPixels, 120);
    EXPECT_EQ(choices.chamberDepth, 10.0);
    EXPECT_EQ(choices.objective, 20);
    EXPECT_EQ(choices.sampleInfo, " ");

    const TrackerSettings fromChoices = settingsFromChoices(choices);
    const TrackerSettings defaults = defaultTrackerSettings();
    EXPECT_EQ(fromChoices.minArea, defaults.minArea);
    EXPECT_EQ(fromChoices.maxArea, defaults.maxArea);
    EXPECT_EQ(fromChoices.searchRadius, defaults.searchRadius);
    EXPECT_EQ(fromChoices.openingElementSize, defaults.openingElementSize);
    EXPECT_EQ(fromChoices.micronsPerPixel, defaults.micronsPerPixel);
    EXPECT_EQ(fromChoices.chamberDepth, defaults.chamberDepth);
    EXPECT_EQ(fromChoices.grayElement.size(), defaults.grayElement.size());
}

TEST(SettingsChoices, AreStoredWithTheValuesDerivedFromThemAndTheRestKept) {
    TrackerSettings base = defaultTrackerSettings();
    // These three are not set through the choices below, so they can reach the result only from
    // base.
    base.roi = {10, 20, 300, 200};
    base.initialFrame = 40;
    base.lowLimit = 50.0f;

    SettingsChoices choices;
    choices.elementRadius = 6;
    choices.threshold = 35;
    choices.invertContrast = true;
    choices.gridPixels = 200;
    choices.chamberDepth = 12.34;
    choices.objective = 40;
    choices.sampleInfo = "donor 7";
    const TrackerSettings s = settingsFromChoices(choices, base);

    EXPECT_EQ(s.elementRadius, 6);
    EXPECT_EQ(s.openingElementSize, 7); // an even r gives r + 1
    EXPECT_EQ(s.minArea, 21);           // trunc(6 * 36 / 10)
    // 6 r^2 = 6 * 36, ten times the minimum before its truncation.
    EXPECT_EQ(s.maxArea, 216);
    // 5 r, in pixels.
    EXPECT_EQ(s.searchRadius, 30);
    // The element spans r pixels on either side of its centre: 2 * 6 + 1 = 13.
    EXPECT_EQ(s.grayElement.size(), cv::Size(13, 13));
    EXPECT_EQ(s.openingElement.size(), cv::Size(7, 7));
    EXPECT_EQ(s.threshold, 35);
    EXPECT_TRUE(s.invertContrast);
    EXPECT_EQ(s.gridPixels, 200);
    // The grid is 0.1 mm, so 100 um / 200 px = 0.5 um per pixel.
    EXPECT_EQ(s.micronsPerPixel, 0.5f);
    EXPECT_EQ(s.chamberDepth, 12.3f);
    EXPECT_EQ(s.objective, 40);
    EXPECT_EQ(s.sampleInfo, "donor 7");
    EXPECT_EQ(s.roi.xmin, 10);
    EXPECT_EQ(s.roi.ymax, 200);
    EXPECT_EQ(s.initialFrame, 40);
    EXPECT_EQ(s.lowLimit, 50.0f);
}

TEST(SettingsChoices, TheDepthIsKeptToOneDecimal) {
    // Rounded to the nearest tenth, not cut off: 12.35 goes up to 12.4 and 99.96 carries over to
    // 100.0, while 1.04 drops to 1.0. The comparison is exact, so the stored float must equal the
    // literal.
    const struct {
        double chosen;
        float stored;
    } cases[] = {{10.0, 10.0f}, {12.34, 12.3f}, {12.35, 12.4f}, {99.96, 100.0f}, {1.04, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        SettingsChoices choices;
        choices.chamberDepth = c.chosen;
        EXPECT_EQ(settingsFromChoices(choices).chamberDepth, c.stored);
    }
}

// The precise method takes its area window from the head area at the grid, the standard
// method from the radius whatever head area is chosen. At 200 px per 0.1 mm a pixel is
// 0.25 um^2: 4-45 um^2 are 16-180 px^2; at 120 px it is 0.6944 um^2: floor(5.76) = 5,
// ceil(64.8) = 65; 3.3-20.1 um^2 at 200 px: floor(13.2) = 13, ceil(80.4) = 81.
TEST(SettingsChoices, PreciseAreaWindowFollowsTheHeadAreaAndTheGrid) {
    struct Case {
        MeasurementMethod method;
        int grid;
        HeadAreaWindow headArea;
        int minArea, maxArea;
    };
    // An empty {} leaves the head area at its defaults, 4-45 um^2. The Standard row has the same
    // head area as the row above it but gets its window from r = 5: trunc(6 * 25 / 10) = 15 and 6
    // * 25 = 150.
    const Case cases[] = {
        {MeasurementMethod::Precise, 200, {}, 16, 180},
        {MeasurementMethod::Precise, 120, {}, 5, 65},
        {MeasurementMethod::Precise, 200, {3.3, 20.1}, 13, 81},
        {MeasurementMethod::Standard, 200, {3.3, 20.1}, 15, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << methodName(c.method) << " at " << c.grid << " px, "
                                        << c.headArea.minimum << "-" << c.headArea.maximum);
        SettingsChoices choices;
        choices.method = c.method;
        choices.gridPixels = c.grid;
        choices.headArea = c.headArea;
        const TrackerSettings s = settingsFromChoices(choices);
        EXPECT_EQ(s.minArea, c.minArea);
        EXPECT_EQ(s.maxArea, c.maxArea);
        // Holds for the standard method too: the head area is stored even where it does not shape
        // the window.
        EXPECT_EQ(s.headArea.minimum, c.headArea.minimum);
        EXPECT_EQ(s.searchRadius, 25); // still 5 r
    }
    // The rows with {} above depend on these two values.
    const SettingsChoices defaults;
    EXPECT_EQ(defaults.headArea.minimum, 4.0);
    EXPECT_EQ(defaults.headArea.maximum, 45.0);
}

// The maximum is frameCount - minTrackLength, as in 250 - 5 = 245, and stops at 0 when the video
// is shorter than a track: 3 - 5 would be negative.
TEST(InitialFrameMaximum, LeavesRoomForTheShortestTrack) {
    const struct {
        int frameCount, minTrackLength, maximum;
    } cases[] = {{250, 5, 245}, {100, 5, 95}, {5, 5, 0}, {3, 5, 0}, {0, 5, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frameCount);
        EXPECT_EQ(initialFrameMaximum(c.frameCount, c.minTrackLength), c.maximum);
    }
}

} // namespace
} // namespace kestrin
