#include "who_categories.h"

#include "tracking.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kestrin {
namespace {

constexpr int kFps = 25;
constexpr double kPi = 3.14159265358979323846;

// Positions p(k) for k = 0 .. count - 1, in pixels (at 1 um per pixel: micrometres).
template <typename Path> std::vector<cv::Point2d> positions(int count, Path path) {
    std::vector<cv::Point2d> p;
    for (int k = 0; k < count; ++k)
        p.push_back(path(k));
    return p;
}

// Hand-worked tracks at 25 fps and 1 um per pixel.
TEST(Progression, HandWorkedTracks) {
    struct Case {
        const char* name;
        std::vector<cv::Point2d> positions;
        double microns;  // 1-s progression
        double movement; // beside the start-to-end line; < 0: not checked
        int windows;
        WhoCategory expected;
    };
    const Case cases[] = {
        // 2 px per frame for 2 s: 50 um in every one of the 25 windows, on the line.
        {"straight fast cell", positions(51, [](int k) { return cv::Point2d(10 + 2.0 * k, 40); }),
         50.0, 0.0, 26, WhoCategory::RapidProgressive},
        // A circle of radius 25 um once in 4 s (3.6 deg a frame): a quarter turn per second,
        // the chord 2 * 25 * sin(45 deg) = 35.355 um; the position nearest the middle of the
        // arc, 1.8 deg off it, lies 25 (cos 1.8 deg - cos 45 deg) = 7.310 um from the chord.
        // Its start and end meet: VSL over the whole track is 0.
        {"large circle",
         positions(101,
                   [](int k) {
                       const double a = 2 * kPi * k / 100.0;
                       return cv::Point2d(100 + 25 * std::cos(a), 100 + 25 * std::sin(a));
                   }),
         2 * 25 * std::sin(kPi / 4), 25 * (std::cos(kPi / 100) - std::cos(kPi / 4)), 76,
         WhoCategory::RapidProgressive},
        // Radius 3 um once a second (14.4 deg a frame): back at the start after every second;
        // the farthest positions, 172.8 deg round, lie 6 sin(86.4 deg) = 5.988 um from it.
        {"small circle",
         positions(51,
                   [](int k) {
                       const double a = 2 * kPi * k / 25.0;
                       return cv::Point2d(50 + 3 * std::cos(a), 50 + 3 * std::sin(a));
                   }),
         0.0, 6 * std::sin(86.4 * kPi / 180), 26, WhoCategory::NonProgressive},
        // Carried 0.08 um a frame (2 um/s) with a flicker of +-0.4 um across: every window
        // goes 2 um along and 0.8 um across, sqrt(4 + 0.64) = 2.154 um, and no position
        // lies 2 um from its line. VCL is 25 * sqrt(0.08^2 + 0.8^2) = 20.1 um/s, Low.
        {"drifting immotile cell",
         positions(51, [](int k) { return cv::Point2d(30 + 0.08 * k, k % 2 ? 19.6 : 20.4); }),
         std::sqrt(4.0 + 0.64), -1.0, 26, WhoCategory::Immotile},
        // 13 positions, 0.48 s: 12 um scaled to one second, 12 * 25 / 12 = 25 um: rapid.
        {"track shorter than 1 s", positions(13, [](int k) { return cv::Point2d(5 + 1.0 * k, 5); }),
         25.0, 0.0, 0, WhoCategory::RapidProgressive},
        // 6 um/s in a line: VCL 6 um/s is Static, the manual's slowly progressive.
        {"slow straight cell below the static VCL",
         positions(51, [](int k) { return cv::Point2d(5 + 0.24 * k, 5); }), 6.0, 0.0, 26,
         WhoCategory::SlowProgressive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Progression p = progressionOf(c.positions, kFps, 1.0);
        EXPECT_NEAR(p.microns, c.microns, 1e-9);
        if (c.movement >= 0) {
            EXPECT_NEAR(p.movement, c.movement, 1e-9);
        }
        EXPECT_EQ(p.windows, c.windows);
        EXPECT_EQ(whoCategory(p, 1.0), c.expected);
    }
}

TEST(Progression, MedianOfAnEvenNumberOfWindowsIsTheMeanOfTheMiddleTwo) {
    // 27 positions at 25 fps: windows 0-25 and 1-26, 10 um and 20 um long.
    std::vector<cv::Point2d> p(27, cv::Point2d(0, 0));
    p[25] = {10, 0};
    p[26] = {20, 0};
    p[1] = {0, 0};
    const Progression progression = progressionOf(p, kFps, 1.0);
    EXPECT_EQ(progression.windows, 2);
    // Window 1..26: from (0,0) to (20,0) is 20; window 0..25: 10. Median 15.
    EXPECT_DOUBLE_EQ(progression.microns, 15.0);
}

TEST(Progression, NoDurationHasNoProgressionAndIsImmotile) {
    for (const auto& [positions, fps] : {std::pair{std::vector<cv::Point2d>{{1, 1}}, kFps},
                                         std::pair{std::vector<cv::Point2d>{{1, 1}, {9, 9}}, 0}}) {
        const Progression p = progressionOf(positions, fps, 1.0);
        EXPECT_TRUE(std::isnan(p.microns));
        EXPECT_EQ(p.windows, 0);
        EXPECT_EQ(whoCategory(p, 1.0), WhoCategory::Immotile);
    }
}

TEST(WhoCategory, LimitsOfProgressionAndMovement) {
    struct Case {
        double microns, movement, micronsPerPixel;
        WhoCategory expected;
    };
    const Case cases[] = {
        {25.0, 0.0, 1.0, WhoCategory::RapidProgressive}, // the limit is rapid
        {24.99, 0.0, 1.0, WhoCategory::SlowProgressive},
        {5.0, 0.0, 1.0, WhoCategory::SlowProgressive}, // the limit is slow
        {4.99, 2.0, 1.0, WhoCategory::NonProgressive}, // moves 2 um (2 pixels) beside its line
        {4.99, 1.99, 1.0, WhoCategory::Immotile},
        {0.0, 2.5, 2.0, WhoCategory::Immotile}, // 2.5 um are 1.25 pixels: a whole-pixel flicker
        {0.0, 3.0, 2.0, WhoCategory::NonProgressive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.microns) + " " + std::to_string(c.movement));
        EXPECT_EQ(whoCategory(Progression{c.microns, c.movement, 1}, c.micronsPerPixel),
                  c.expected);
    }
}

TEST(WhoCategory, NamesAreTheTableCodes) {
    EXPECT_STREQ(whoCategoryName(WhoCategory::RapidProgressive), "rapid_progressive");
    EXPECT_STREQ(whoCategoryName(WhoCategory::SlowProgressive), "slow_progressive");
    EXPECT_STREQ(whoCategoryName(WhoCategory::NonProgressive), "non_progressive");
    EXPECT_STREQ(whoCategoryName(WhoCategory::Immotile), "immotile");
}

TEST(WhoSummary, CountsAndSharesOfEightTracks) {
    Measurement m;
    m.micronsPerPixel = 1.0f;
    m.progression = {{60, 0, 1}, {30, 0, 1}, {12, 0, 1}, {6, 0, 1},
                     {2, 4, 1},  {1, 0, 1},  {0, 1, 1},  {0, 0, 1}};
    const WhoSummary s = whoSummaryOf(m);
    EXPECT_EQ(s.trackCount, 8);
    EXPECT_EQ(s.rapidProgressive, 2);
    EXPECT_EQ(s.slowProgressive, 2);
    EXPECT_EQ(s.nonProgressive, 1);
    EXPECT_EQ(s.immotile, 3);
    EXPECT_DOUBLE_EQ(s.rapidProgressivePercent, 25.0);
    EXPECT_DOUBLE_EQ(s.slowProgressivePercent, 25.0);
    EXPECT_DOUBLE_EQ(s.nonProgressivePercent, 12.5);
    EXPECT_DOUBLE_EQ(s.immotilePercent, 37.5);
    EXPECT_DOUBLE_EQ(s.progressivePercent, 50.0);
    EXPECT_DOUBLE_EQ(s.totalMotilityPercent, 62.5);
}

TEST(WhoSummary, NoTracksHaveNoShares) {
    const WhoSummary s = whoSummaryOf(Measurement{});
    EXPECT_EQ(s.trackCount, 0);
    EXPECT_EQ(s.immotile, 0);
    EXPECT_TRUE(std::isnan(s.rapidProgressivePercent));
    EXPECT_TRUE(std::isnan(s.slowProgressivePercent));
    EXPECT_TRUE(std::isnan(s.nonProgressivePercent));
    EXPECT_TRUE(std::isnan(s.immotilePercent));
    EXPECT_TRUE(std::isnan(s.progressivePercent));
    EXPECT_TRUE(std::isnan(s.totalMotilityPercent));
}

// measureTracks measures the progression of each track from the positions its method uses:
// a Static cell (VCL 6 um/s) that goes 6 um in a second is slowly progressive.
TEST(WhoSummary, MeasuredTracksAreJudgedOnTheirPositions) {
    Track slow;
    slow.label = 1;
    for (int k = 0; k <= 50; ++k) {
        slow.positions.push_back({10 + k / 4, 10}); // whole pixels: 0.25 px per frame
        slow.exactPositions.push_back({10 + 0.24f * k, 10});
    }
    slow.lastFrame = 50;
    MeasurementInput input;
    input.calibration.fps = kFps;
    input.calibration.micronsPerPixel = 1.0f;
    input.width = 100;
    input.height = 100;
    for (const MeasurementMethod method :
         {MeasurementMethod::Standard, MeasurementMethod::Precise}) {
        SCOPED_TRACE(methodName(method));
        input.method = method;
        const Measurement m = measureTracks({slow}, input);
        ASSERT_EQ(m.trackClasses.size(), 1u);
        EXPECT_EQ(m.trackClasses[0], MotilityClass::Static);
        ASSERT_EQ(m.progression.size(), 1u);
        // Standard: 25 frames of a quarter pixel are 6 or 7 whole pixels; precise: 6 um.
        if (method == MeasurementMethod::Precise) {
            EXPECT_NEAR(m.progression[0].microns, 6.0, 1e-4);
        } else {
            EXPECT_GE(m.progression[0].microns, 6.0);
            EXPECT_LE(m.progression[0].microns, 7.0);
        }
        EXPECT_EQ(whoCategoriesOf(m), std::vector<WhoCategory>{WhoCategory::SlowProgressive});
    }
}

} // namespace
} // namespace kestrin
