/*
 * Checks how measured values become the texts of the results panel, and the ranges of its frame
 * and track controls. The summaries and rows are filled in by hand, so no analysis is run. Values
 * are passed through as given and only formatted, with a dash for each field when there is nothing
 * to show.
 */
#include "results_panel.h"

#include <gtest/gtest.h>

namespace kestrin {
namespace {

TEST(ResultsPanel, GlobalTextsUseTheFixedFormats) {
    // 7 tracks, 3 Static: 300/7 = 42.857... and 400/7 = 57.142...
    SampleSummary s;
    s.trackCount = 7;
    s.staticCount = 3;
    s.lowCount = 2;
    s.midCount = 1;
    s.rapidCount = 1;
    s.motileCount = 4;
    // More progressive than motile cells: the formatter prints the counts it gets and does not
    // check them against each other.
    s.progressiveCount = 5;
    s.staticPercent = 300.0f / 7;
    s.lowPercent = 200.0f / 7;
    s.midPercent = 100.0f / 7;
    s.rapidPercent = 100.0f / 7;
    s.motilePercent = 400.0f / 7;
    s.progressivePercent = 500.0f / 7;
    s.concentration = 23.4375f;
    const GlobalResultTexts t = formatGlobalResults(s, 50.0f, true);
    EXPECT_EQ(t.nStatic, "3");
    EXPECT_EQ(t.nLow, "2");
    EXPECT_EQ(t.nMid, "1");
    EXPECT_EQ(t.nRapid, "1");
    EXPECT_EQ(t.nTotalMotile, "4");
    EXPECT_EQ(t.nProgMotile, "5");
    EXPECT_EQ(t.totalTracks, "7");
    EXPECT_EQ(t.pStatic, "42.86");
    EXPECT_EQ(t.pLow, "28.57");
    EXPECT_EQ(t.pMid, "14.29");
    EXPECT_EQ(t.pRapid, "14.29");
    EXPECT_EQ(t.pTotalMotile, "57.14");
    EXPECT_EQ(t.pProgMotile, "71.43");
    EXPECT_EQ(t.density2D, "50.00");
    // The concentration keeps its four decimals, while the percentages and the density are rounded
    // to two.
    EXPECT_EQ(t.concentration, "23.4375");
}

TEST(ResultsPanel, EveryFieldIsADashWithoutTracks) {
    SampleSummary s;
    s.concentration = 5; // not shown: there are no tracks
    const GlobalResultTexts g = formatGlobalResults(s, 3.5f, false);
    for (const QString& text : {g.nStatic, g.nLow, g.nMid, g.nRapid, g.nTotalMotile, g.nProgMotile,
                                g.totalTracks, g.pStatic, g.pLow, g.pMid, g.pRapid, g.pTotalMotile,
                                g.pProgMotile, g.density2D, g.concentration})
        EXPECT_EQ(text, "-");
    // Index 0 of an empty list must be caught before a row is read.
    const TrackResultTexts t = formatTrackResults({}, Measurement{}, 0);
    for (const QString& text : {t.cellId, t.type, t.firstF, t.lastF, t.vcl, t.vap, t.vsl, t.lin,
                                t.str, t.wob, t.alh, t.bcf})
        EXPECT_EQ(text, "-");
}

TEST(ResultsPanel, TrackTextsComeFromItsRow) {
    Track a, b;
    a.label = 4;
    b.label = 12;
    Measurement m;
    // The rows stand in the order of the tracks, and each starts with its label. Index 1 therefore
    // picks label 12, which shows that the index is a position and not a label.
    m.trackParameters = {
        {4, 0, 9, 5, 0, 0, 0, 0, 0, 0, 0},
        {12, 3, 40, 61.239f, 50.5f, 45.678f, 74.59f, 90.45f, 2.675f, 8.335f, 12.0f}};
    m.trackClasses = {MotilityClass::Static, MotilityClass::Mid};
    const TrackResultTexts t = formatTrackResults({a, b}, m, 1);
    EXPECT_EQ(t.cellId, "12");
    EXPECT_EQ(t.type, "Mid");
    EXPECT_EQ(t.firstF, "3");
    EXPECT_EQ(t.lastF, "40");
    EXPECT_EQ(t.vcl, "61.24");
    EXPECT_EQ(t.vap, "50.50");
    EXPECT_EQ(t.vsl, "45.68");
    EXPECT_EQ(t.lin, "74.59");
    EXPECT_EQ(t.str, "90.45");
    // As a float, 2.675 lies just below the half and rounds down, while 8.335 lies just above and
    // rounds up.
    EXPECT_EQ(t.wob, "2.67"); // 2.67499995
    EXPECT_EQ(t.alh, "8.34"); // 8.33500004
    EXPECT_EQ(t.bcf, "12.00");
}

TEST(ResultsPanel, ControlRanges) {
    EXPECT_EQ(frameControlMaximum(100), 99);
    EXPECT_EQ(frameControlMaximum(1), 0);
    // No frames gives 0 and not -1, so the control keeps a valid range.
    EXPECT_EQ(frameControlMaximum(0), 0);
    EXPECT_EQ(trackSelectorMaximum(12), 11);
    EXPECT_EQ(trackSelectorMaximum(1), 0);
    EXPECT_EQ(trackSelectorMaximum(0), 0);
}

TEST(ResultsPanel, FrameOfATrackEndIsClampedToTheStoredFrames) {
    Track t;
    struct Case {
        int lastFrame, offset, framesRead, frame;
    };
    // The offset is added first and the sum then clamped: 0 - 1 becomes 0, 150 - 1 = 149 becomes
    // 99, the last of 100 frames, and with no frames read the answer is 0.
    for (const Case c : {Case{60, -1, 100, 59}, Case{60, 0, 100, 60}, Case{0, -1, 100, 0},
                         Case{150, -1, 100, 99}, Case{5, -1, 0, 0}}) {
        SCOPED_TRACE(c.lastFrame);
        t.lastFrame = c.lastFrame;
        EXPECT_EQ(frameOfTrackEnd(t, c.offset, c.framesRead), c.frame);
    }
}

} // namespace
} // namespace kestrin
