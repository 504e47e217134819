/*
 * Checks the figures and texts of the sample report from the bottom up: first the axis steps, then
 * the axes and histograms built on them, then whole pages. For the pages, Sample makes up a
 * measurement by hand, and sampleReportPage turns it into lines of text, bar charts, a scatter
 * plot, a histogram and a path map. The speeds, classes and volumes are chosen so that each
 * expected figure can be worked out on paper. Empty, blank and non-finite inputs must give fixed
 * texts or fallbacks instead of failures.
 */
#include "sample_report.h"

#include "build_info.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace kestrin {
namespace {

// Compares whole lines, so a line with the right figure but any other difference does not count.
bool holds(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line == text; });
}

TEST(SampleReportAxes, NiceStepIsTheNextOneTwoOrFiveTimesAPowerOfTen) {
    // Values already on a step stay, others go up: 2 stays 2, 2.01 becomes 5, and 7 becomes 10.
    // Zero, negative, NaN and infinite input all fall back to 1, so an axis can always be drawn.
    const struct {
        double rough, step;
    } cases[] = {{1, 1},       {1.5, 2},   {2, 2}, {2.01, 5}, {7, 10},  {9.99, 10},   {0.3, 0.5},
                 {0.02, 0.02}, {120, 200}, {0, 1}, {-4, 1},   {NAN, 1}, {INFINITY, 1}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(niceStep(c.rough), c.step) << c.rough;
}

TEST(SampleReportAxes, AxisEndsAtTheFirstStepAtOrAboveTheLargestValue) {
    // With 5 as the wanted number of steps, 23 / 5 = 4.6 gives a step of 5 and a top of 25, and
    // 130.4 / 5 = 26.08 gives 50 and 150. For 2 the step would be 0.5, but whole ticks raise it to
    // 1.
    const struct {
        double largest;
        bool whole;
        double top;
        std::vector<std::string> labels;
    } cases[] = {
        {23, false, 25, {"0", "5", "10", "15", "20", "25"}},
        {25, false, 25, {"0", "5", "10", "15", "20", "25"}},
        {2, false, 2, {"0", "0.5", "1", "1.5", "2"}},
        {2, true, 2, {"0", "1", "2"}}, // counts have whole ticks
        {0, true, 1, {"0", "1"}},      // nothing counted: one step
        {NAN, false, 1, {"0", "1"}},
        {130.4, false, 150, {"0", "50", "100", "150"}},
    };
    for (const auto& c : cases) {
        const ReportAxis axis = axisFor(c.largest, "x", 5, c.whole);
        EXPECT_DOUBLE_EQ(axis.top, c.top) << c.largest;
        EXPECT_EQ(axis.tickLabels, c.labels) << c.largest;
        // Asserted before back() is called, which needs at least one tick.
        ASSERT_EQ(axis.ticks.size(), c.labels.size());
        EXPECT_DOUBLE_EQ(axis.ticks.back(), axis.top);
    }
}

TEST(SampleReportHistogram, BinsAreHalfOpenFromZeroAndTheLastHoldsTheLargestValue) {
    // Width niceStep(119.9 / 12) = 10: twelve bins up to 120; 10 and 20 open their bins.
    const ReportHistogram h = histogramOf({0.0f, 10.0f, 20.0f, 19.99f, 119.9f}, "t", "VCL");
    ASSERT_EQ(h.edges.size(), 13u);
    EXPECT_DOUBLE_EQ(h.edges.front(), 0.0);
    EXPECT_DOUBLE_EQ(h.edges.back(), 120.0);
    // 0 falls in the first bin, 10 and 19.99 in the second, 20 in the third and 119.9 in the last.
    const std::vector<int> expected{1, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(h.counts, expected);
    // The axis has coarser steps than the bins: 120 / 5 = 24 goes up to 50, and the third step,
    // 150, is the first to cover 120.
    EXPECT_DOUBLE_EQ(h.xAxis.top, 150.0);
    EXPECT_DOUBLE_EQ(h.yAxis.top, 2.0);
    EXPECT_TRUE(h.emptyText.empty());
}

TEST(SampleReportHistogram, ValuesOnEdgesThatDoNotAddUpExactlyGoToTheirOwnBin) {
    // A width of 0.1: 3 * 0.1 is 0.30000000000000004, above 0.3f's double value; 0.7f lies
    // below 7 * 0.1. Every value must still land in the bin whose edges enclose it.
    const std::vector<float> values{0.3f, 0.7f, 0.6f, 1.2f};
    const ReportHistogram h = histogramOf(values, "t", "x");
    // One edge more than there are bins, since neighbouring bins share an edge.
    ASSERT_EQ(h.counts.size() + 1, h.edges.size());
    EXPECT_EQ(std::accumulate(h.counts.begin(), h.counts.end(), 0), 4);
    for (const float value : values) {
        // upper_bound finds the first edge above the value, so the bin one before it has its lower
        // edge at or below the value. Widening the float to double is exact, so the search sees
        // the very number that was stored.
        const auto bin =
            std::upper_bound(h.edges.begin(), h.edges.end(), double{value}) - h.edges.begin() - 1;
        ASSERT_GE(bin, 0);
        EXPECT_GE(h.counts[static_cast<std::size_t>(bin)], 1) << value;
    }
    // Strictly above: the bins are half-open, so an edge equal to the largest value would shut it
    // out.
    EXPECT_GT(h.edges.back(), 1.2f);
}

TEST(SampleReportHistogram, AllStaticTracksFillOneBinAndNoTracksNone) {
    // With a largest value of 0 there is no width to derive, so a single bin from 0 to 1 takes all
    // three.
    const ReportHistogram zeros = histogramOf({0.0f, 0.0f, 0.0f}, "t", "x");
    EXPECT_EQ(zeros.counts, std::vector<int>{3});
    EXPECT_EQ(zeros.edges, (std::vector<double>{0.0, 1.0}));

    const ReportHistogram none = histogramOf({}, "t", "x");
    EXPECT_TRUE(none.counts.empty());
    EXPECT_TRUE(none.edges.empty());
    EXPECT_EQ(none.emptyText, "No tracks");

    // NaN and negative values have no bin. They are counted in leftOut, so the two left out and
    // the one binned still add up to the three given.
    const ReportHistogram odd = histogramOf({NAN, -1.0f, 4.0f}, "t", "x");
    EXPECT_EQ(odd.leftOut, 2);
    EXPECT_EQ(std::accumulate(odd.counts.begin(), odd.counts.end(), 0), 1);
}

// A measured sample without its tracks' positions: ten tracks, rows by hand.
struct Sample {
    VideoInfo video{"/data/run 1/sample.avi", 64, 48, 25, 100, 25.0};
    TrackerSettings settings = defaultTrackerSettings();
    std::vector<cv::Mat> frames{cv::Mat(48, 64, CV_8UC3, cv::Scalar(90, 90, 90))};
    // One empty contour list, to go with the one frame.
    std::vector<std::vector<Contour>> contours{{}};
    std::vector<Track> tracks;
    Measurement measurement;
    std::vector<CalibrationWarning> warnings{
        {CalibrationIssue::FewCellsAssessed, "Only 10 cells were assessed."}};

    explicit Sample(int trackCount) {
        settings.sampleInfo = "donor 17, 2nd aliquot";
        settings.roi = {0, 0, 63, 47};
        const MotilityClass classes[] = {MotilityClass::Static, MotilityClass::Low,
                                         MotilityClass::Mid, MotilityClass::Rapid};
        // Speeds repeat after ten tracks, classes after four. Up to ten tracks the two agree, with
        // 0 for each Static track; an eleventh would be Mid with a speed of 0, so do not ask for
        // more.
        const float vcl[] = {0, 22, 43, 64, 0, 26, 47, 68, 0, 30};
        for (int i = 0; i < trackCount; ++i) {
            MotilityParameters p;
            const MotilityClass c = classes[i % 4];
            p.VCL = vcl[i % 10];
            // Half of VCL, so the distances checked below can be read straight off the table.
            p.VSL = p.VCL / 2;
            measurement.parameters.push_back(p);
            measurement.trackClasses.push_back(c);
            // Each progresses its VSL in a second, on its line.
            measurement.progression.push_back({p.VSL, 0.0, 76});
            // Labels count from 1 while the index counts from 0: index 3 is track 4.
            measurement.trackParameters.push_back(
                {float(i + 1), 0, 9, p.VCL, 0, p.VSL, 0, 0, 0, 0, 0});
        }
        measurement.micronsPerPixel = 1.0f;
        // A reference, so the lines below fill in the measurement itself.
        SampleSummary& s = measurement.summary;
        s.trackCount = trackCount;
        // Each comparison adds 1 or 0, so the four counts sum to the number of tracks.
        for (const MotilityClass c : measurement.trackClasses) {
            s.staticCount += c == MotilityClass::Static;
            s.lowCount += c == MotilityClass::Low;
            s.midCount += c == MotilityClass::Mid;
            s.rapidCount += c == MotilityClass::Rapid;
        }
        // Everything that is not Static is motile: 10 - 3 = 7.
        s.motileCount = trackCount - s.staticCount;
        // Guards the divisions when there are no tracks. The leading 100.0f makes the arithmetic
        // floating point; integer division would turn 3 / 10 into 0.
        if (trackCount > 0) {
            s.staticPercent = 100.0f * s.staticCount / trackCount;
            s.lowPercent = 100.0f * s.lowCount / trackCount;
            s.midPercent = 100.0f * s.midCount / trackCount;
            s.rapidPercent = 100.0f * s.rapidCount / trackCount;
            s.motilePercent = 100.0f * s.motileCount / trackCount;
        }
        s.fieldVolume = 0.5f;
        s.concentration = trackCount > 0 ? 10.0f : 0.0f;
        // Ten cells per frame in 1 nl (none without tracks); four in the region's 0.5 nl.
        measurement.concentrations.wholeFrame =
            concentrationFigure(trackCount > 0 ? 10.0 : 0.0, 1.0);
        // One cell per nl is a million per mL, so 4 cells in 0.5 nl make 8 M/mL.
        measurement.concentrations.region = concentrationFigure(trackCount > 0 ? 4.0 : 0.0, 0.5);
    }

    // The digest and the date are fixed, so the same sample always gives the same texts. The
    // fields are set by position and must follow the order of SaveInput.
    SampleReportPage page() const {
        const SaveInput save{video,           settings,    frames, contours,
                             tracks,          measurement, 3.456f, OverlayOptions{},
                             "kestrin-track", "",          false};
        return sampleReportPage(
            {save, warnings, common::FileDigest{"ab12", 99}, "2026-12-31T13:00:00Z"});
    }
};

TEST(SampleReportPage, TenCellsGiveTheCountsTheSharesAndTheExactIntervalOfTheConcentration) {
    const Sample sample(10);
    const SampleReportPage page = sample.page();
    EXPECT_EQ(page.title, "Motility report: sample.avi");
    // Ten cells per frame: Garwood [4.795388696, 18.39035604] cells in 1 nl. Four in 0.5 nl:
    // [1.089865, 10.24159] cells, twice that per nl.
    EXPECT_TRUE(holds(page.totals, "Concentration: 10.0000 M/mL"));
    EXPECT_TRUE(holds(page.totals, "95 % interval: 4.7954 to 18.3904 M/mL"));
    EXPECT_TRUE(holds(page.totals, "(exact Poisson interval of the 10.00 cells per frame of the "
                                   "whole frame, 1.0000 nl)"));
    // The limits are scaled like the figure itself: 1.089865 / 0.5 = 2.1797 and 10.24159 / 0.5 =
    // 20.4832.
    EXPECT_TRUE(holds(page.totals, "Concentration in the region of interest: 8.0000 M/mL, 95 % "
                                   "interval 2.1797 to 20.4832 M/mL"));
    EXPECT_TRUE(holds(page.totals, "(4.00 cells per frame in the region's 0.5000 nl)"));
    EXPECT_TRUE(holds(page.totals, "Tracks: 10"));
    // Only the three Static tracks, at 0, lie below 10; the slowest of the others has 22.
    EXPECT_TRUE(holds(page.totals, "Total motility (VCL >= 10 \u00b5m/s): 70.00 % (7 tracks)"));
    EXPECT_TRUE(holds(page.totals, "Progressive (STR >= 80 %): 0.00 % (0 tracks)"));
    // Two rapid and five slow progressive tracks. With no non-progressive ones, the total motility
    // of the next line is the same 7.
    EXPECT_TRUE(holds(page.totals, "WHO progressive (PR = rapid + slow): 70.00 % (7 tracks)"));
    EXPECT_TRUE(holds(page.totals, "WHO total motility (PR + NP): 70.00 % (7 tracks)"));
    // The 3.456 handed over by page(), rounded to two places.
    EXPECT_TRUE(holds(page.totals, "Mean cells per frame: 3.46"));
    EXPECT_TRUE(holds(page.sample, "Sample information: donor 17, 2nd aliquot"));
    EXPECT_TRUE(holds(page.sample, "Video: /data/run 1/sample.avi"));
    EXPECT_TRUE(holds(page.sample, "Date: 2026-12-31T13:00:00Z"));
    EXPECT_TRUE(holds(page.settings, "Measurement method: standard"));
    EXPECT_EQ(page.warnings, std::vector<std::string>{"Only 10 cells were assessed."});
    // Version and commit are asked from the build, so the expectation holds for any build.
    EXPECT_EQ(page.provenance, std::string("kestrin-track ") + common::programVersion() +
                                   " (commit " + common::sourceCommit() + "), input SHA-256 ab12");

    // Tracks 1, 5, 9 Static; 2, 6, 10 Low; 3, 7 Mid; 4, 8 Rapid.
    ASSERT_EQ(page.classes.bars.size(), 4u);
    const int counts[] = {3, 3, 2, 2};
    const char* shares[] = {"30.00 %", "30.00 %", "20.00 %", "20.00 %"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(page.classes.bars[i].count, counts[i]);
        EXPECT_EQ(page.classes.bars[i].share, shares[i]);
    }
    EXPECT_EQ(page.classes.bars[3].label, "Rapid");
    // The largest bar counts 3, and counts have whole ticks, so the axis ends right there.
    EXPECT_DOUBLE_EQ(page.classes.axis.top, 3.0);

    // Progression = VSL = VCL / 2: Rapid 64, 68 -> 32, 34 um rapid progressive; Low 22, 26,
    // 30 and Mid 43, 47 -> 11 to 23.5 um slow progressive; Static 0 um, not moving: immotile.
    ASSERT_EQ(page.who.bars.size(), 4u);
    EXPECT_EQ(page.who.bars[0].label, "Rapid progressive");
    EXPECT_EQ(page.who.bars[0].count, 2);
    EXPECT_EQ(page.who.bars[1].count, 5);
    EXPECT_EQ(page.who.bars[2].count, 0);
    EXPECT_EQ(page.who.bars[3].count, 3);
    EXPECT_EQ(page.who.bars[1].share, "50.00 %");
    EXPECT_EQ(page.who.bars[2].share, "0.00 %");

    ASSERT_EQ(page.scatter.points.size(), 10u);
    // Point 3 is track 4: VCL 64 and half of that, 32, as VSL.
    EXPECT_DOUBLE_EQ(page.scatter.points[3].x, 64.0);
    EXPECT_DOUBLE_EQ(page.scatter.points[3].y, 32.0);
    EXPECT_EQ(page.scatter.points[3].colour, classColour(MotilityClass::Rapid));
    EXPECT_EQ(page.scatter.points[0].colour, classColour(MotilityClass::Static));
    // The largest VCL is 68; 68 / 5 = 13.6 gives steps of 20 and a top of 80.
    EXPECT_DOUBLE_EQ(page.scatter.xAxis.top, 80.0);
    // The largest VSL is only 34, yet both axes must end at the same value.
    EXPECT_DOUBLE_EQ(page.scatter.yAxis.top, page.scatter.xAxis.top);

    // No track may be lost between the bins.
    EXPECT_EQ(std::accumulate(page.vcl.counts.begin(), page.vcl.counts.end(), 0), 10);
    EXPECT_EQ(page.vcl.counts.front(), 3); // the Static tracks at 0
    // The map has the size of the video frame, even though this sample carries no track positions.
    EXPECT_EQ(page.pathMap.size(), cv::Size(64, 48));
}

TEST(SampleReportPage, NoTracksGiveNATextsAndEmptyPlotsWithoutFailing) {
    const Sample sample(0);
    const SampleReportPage page = sample.page();
    EXPECT_TRUE(holds(page.totals, "Tracks: 0"));
    // A share of no tracks is undefined, so the text says NA and not 0.00 %, while the count still
    // reads 0.
    EXPECT_TRUE(holds(page.totals, "Total motility (VCL >= 10 \u00b5m/s): NA (0 tracks)"));
    EXPECT_TRUE(holds(page.totals, "Progressive (STR >= 80 %): NA (0 tracks)"));
    EXPECT_TRUE(holds(page.totals, "WHO progressive (PR = rapid + slow): NA (0 tracks)"));
    EXPECT_TRUE(holds(page.totals, "WHO total motility (PR + NP): NA (0 tracks)"));
    // No cell in 1 nl: at most 3.6889 cells, the exact one-sided 97.5 % limit of a count of 0.
    EXPECT_TRUE(holds(page.totals, "Concentration: 0.0000 M/mL"));
    // The chance of seeing no cell at a mean of m is exp(-m), which falls to 0.025 at m = 3.6889.
    EXPECT_TRUE(holds(page.totals, "95 % interval: 0.0000 to 3.6889 M/mL"));
    for (const ReportBarChart* chart : {&page.classes, &page.who}) {
        ASSERT_EQ(chart->bars.size(), 4u);
        for (const ReportBar& bar : chart->bars) {
            EXPECT_EQ(bar.count, 0);
            EXPECT_EQ(bar.share, "NA");
        }
        // With all bars at 0 the axis still spans one step, so it never has zero height.
        EXPECT_DOUBLE_EQ(chart->axis.top, 1.0);
    }
    EXPECT_TRUE(page.vcl.counts.empty());
    EXPECT_EQ(page.vcl.emptyText, "No tracks");
    EXPECT_TRUE(page.scatter.points.empty());
    EXPECT_EQ(page.scatter.emptyText, "No tracks");
    // Without tracks there is still a picture to show.
    EXPECT_FALSE(page.pathMap.empty());
}

TEST(SampleReportPage, BlankSampleInformationAndAnUnreadableInputAreSaidSo) {
    Sample sample(4);
    // A single space and not an empty text: blank input must count as none given.
    sample.settings.sampleInfo = " ";
    const SaveInput save{sample.video,  sample.settings,
                         sample.frames, sample.contours,
                         sample.tracks, sample.measurement,
                         0.0f,          OverlayOptions{},
                         "Kestrin",     "",
                         false};
    // Called directly and not through page(), which always passes a digest and a warning; here
    // there is neither.
    const SampleReportPage page = sampleReportPage({save, {}, std::nullopt, "d"});
    EXPECT_TRUE(holds(page.sample, "Sample information: none given"));
    // Searched as a part of the text, because the version and commit before it depend on the
    // build.
    EXPECT_NE(page.provenance.find("input SHA-256 unreadable"), std::string::npos);
    EXPECT_TRUE(page.warnings.empty());
}

TEST(SampleReportPage, TheClassesAndCategoriesHaveColoursOfTheirOwn) {
    const Rgb colours[] = {
        classColour(MotilityClass::Static),       classColour(MotilityClass::Low),
        classColour(MotilityClass::Mid),          classColour(MotilityClass::Rapid),
        whoColour(WhoCategory::RapidProgressive), whoColour(WhoCategory::SlowProgressive),
        whoColour(WhoCategory::NonProgressive),   whoColour(WhoCategory::Immotile)};
    // Compares each of the 28 pairs once; starting at i + 1 keeps a colour from being compared
    // with itself.
    for (std::size_t i = 0; i < std::size(colours); ++i)
        for (std::size_t j = i + 1; j < std::size(colours); ++j)
            EXPECT_FALSE(colours[i] == colours[j]) << i << " " << j;
}

} // namespace
} // namespace kestrin
