/*
 * Gathers a measured sample into the contents of a one-sample report: text lines, charts, a
 * scatter plot, a histogram and the map of paths. sampleReportPageNow adds the input's digest and
 * the current time and passes everything to sampleReportPage, which fills the page section by
 * section from small builders. The charts take their scales from axisFor, which rests on niceStep,
 * so ticks fall on round numbers. The result is data for a renderer; nothing here lays out or
 * writes a document.
 */
#include "sample_report.h"

#include "build_info.h"
#include "count_interval.h"
#include "csv_field.h"
#include "text_format.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace kestrin {

namespace {

using common::formatted;

// Slowest first; this is the order of the bars in the class chart and of the scatter plot's
// legend.
constexpr MotilityClass kClasses[] = {MotilityClass::Static, MotilityClass::Low, MotilityClass::Mid,
                                      MotilityClass::Rapid};
// Fastest first; the order of the WHO bars and of the lines from whoAndIntervalLines.
constexpr WhoCategory kCategories[] = {WhoCategory::RapidProgressive, WhoCategory::SlowProgressive,
                                       WhoCategory::NonProgressive, WhoCategory::Immotile};

// A share as the batch summary writes it (two decimals), NA when there are no tracks.
std::string shareText(bool shares, double percent) {
    // A percentage that is not finite becomes the missing value as well, so no "nan" reaches the
    // report.
    if (!shares || !std::isfinite(percent))
        return common::kMissingValue;
    return formatted("%.2f %%", percent);
}

std::string concentrationText(double value) {
    return std::isfinite(value) ? formatted("%.4f", value) : common::kMissingValue;
}

// Both bounds must be finite; an interval with one open side is shown as a single missing value
// rather than half a range.
std::string boundsText(const CountInterval& interval) {
    return std::isfinite(interval.lower) && std::isfinite(interval.upper)
               ? concentrationText(interval.lower) + " to " + concentrationText(interval.upper)
               : std::string(common::kMissingValue);
}

// The last category leaves the switch and shares the final return, which gives the function a
// result on every path while the compiler can still warn about an enumerator without a case. The
// lookups below are built the same way.
const char* whoLabel(WhoCategory category) {
    switch (category) {
    case WhoCategory::RapidProgressive:
        return "Rapid progressive";
    case WhoCategory::SlowProgressive:
        return "Slow progressive";
    case WhoCategory::NonProgressive:
        return "Non-progressive";
    case WhoCategory::Immotile:
        break;
    }
    return "Immotile";
}

// Whole ticks as integers (%g would write a million as 1e+06), the others as %g: 0.2, 2.5.
std::string tickLabel(double tick) {
    // The bound keeps very large ticks short: 20 is written "20", while 2000000000 goes through %g
    // as "2e+09".
    if (std::fabs(tick) < 1e9 && tick == std::floor(tick))
        return formatted("%.0f", tick);
    return formatted("%g", tick);
}

int countOf(const SampleSummary& s, MotilityClass c) {
    switch (c) {
    case MotilityClass::Static:
        return s.staticCount;
    case MotilityClass::Low:
        return s.lowCount;
    case MotilityClass::Mid:
        return s.midCount;
    case MotilityClass::Rapid:
        break;
    }
    return s.rapidCount;
}

double percentOf(const SampleSummary& s, MotilityClass c) {
    switch (c) {
    case MotilityClass::Static:
        return s.staticPercent;
    case MotilityClass::Low:
        return s.lowPercent;
    case MotilityClass::Mid:
        return s.midPercent;
    case MotilityClass::Rapid:
        break;
    }
    return s.rapidPercent;
}

int countOf(const WhoSummary& w, WhoCategory c) {
    switch (c) {
    case WhoCategory::RapidProgressive:
        return w.rapidProgressive;
    case WhoCategory::SlowProgressive:
        return w.slowProgressive;
    case WhoCategory::NonProgressive:
        return w.nonProgressive;
    case WhoCategory::Immotile:
        break;
    }
    return w.immotile;
}

double percentOf(const WhoSummary& w, WhoCategory c) {
    switch (c) {
    case WhoCategory::RapidProgressive:
        return w.rapidProgressivePercent;
    case WhoCategory::SlowProgressive:
        return w.slowProgressivePercent;
    case WhoCategory::NonProgressive:
        return w.nonProgressivePercent;
    case WhoCategory::Immotile:
        break;
    }
    return w.immotilePercent;
}

// Each bar carries its count and the share as ready text. The largest count is tracked along the
// way because the axis has to span it.
ReportBarChart classChart(const SampleSummary& s) {
    ReportBarChart chart;
    chart.title = "Classes (VCL)";
    int largest = 0;
    for (const MotilityClass c : kClasses) {
        chart.bars.push_back({displayName(c), countOf(s, c),
                              shareText(s.trackCount > 0, percentOf(s, c)), classColour(c)});
        largest = std::max(largest, countOf(s, c));
    }
    // Whole steps, since half a track makes no tick: a largest count of 2 would get steps of 0.5,
    // which are raised to 1.
    chart.axis = axisFor(largest, "tracks", 5, true);
    return chart;
}

ReportBarChart whoChart(const WhoSummary& w) {
    ReportBarChart chart;
    chart.title = "WHO categories (1-s progression)";
    int largest = 0;
    for (const WhoCategory c : kCategories) {
        chart.bars.push_back({whoLabel(c), countOf(w, c),
                              shareText(w.trackCount > 0, percentOf(w, c)), whoColour(c)});
        // The axis follows the largest single category, not the number of tracks.
        largest = std::max(largest, countOf(w, c));
    }
    chart.axis = axisFor(largest, "tracks", 5, true);
    return chart;
}

ReportScatter scatterOf(const Measurement& m) {
    ReportScatter scatter;
    scatter.title = "VSL against VCL";
    double largest = 0.0;
    // Parameters and classes are matched by index, so the loop ends with the shorter list.
    for (std::size_t i = 0; i < m.parameters.size() && i < m.trackClasses.size(); ++i) {
        const MotilityParameters& p = m.parameters[i];
        // A track lacking either speed cannot be placed, and a value that is not finite must not
        // reach the axis range.
        if (!std::isfinite(p.VCL) || !std::isfinite(p.VSL))
            continue;
        scatter.points.push_back({p.VCL, p.VSL, classColour(m.trackClasses[i])});
        largest = std::max({largest, double{p.VCL}, double{p.VSL}});
    }
    // One range on both axes: VSL never exceeds VCL, so every point lies below the diagonal.
    scatter.xAxis = axisFor(largest, "VCL (\u00b5m/s)");
    scatter.yAxis = axisFor(largest, "VSL (\u00b5m/s)");
    // Every class gets a legend entry, even one without points. The count and text of these
    // entries stay empty because only name and colour matter.
    for (const MotilityClass c : kClasses)
        scatter.legend.push_back({displayName(c), 0, {}, classColour(c)});
    if (scatter.points.empty())
        scatter.emptyText = "No tracks";
    return scatter;
}

std::string fileNameOf(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// Text made only of spaces, tabs and line ends counts as not given; other text is passed on
// unchanged, outer spaces included.
std::string sampleInformation(const std::string& text) {
    const bool blank = text.find_first_not_of(" \t\r\n") == std::string::npos;
    return blank ? std::string("none given") : text;
}

// The date is taken from the input rather than from the clock, so the caller decides what the
// report is stamped with.
std::vector<std::string> sampleLines(const SampleReportInput& in) {
    const SaveInput& r = in.results;
    const std::string& video = analysedVideoPath(r);
    return {
        "Video: " + video,
        "Sample information: " + sampleInformation(r.settings.sampleInfo),
        formatted("Frames analysed: %zu from frame %d (the video has %d), %d x %d pixels",
                  r.frames.size(), r.settings.initialFrame, r.video.frameCount, r.video.width,
                  r.video.height),
        formatted("Frame rate: %d fps used (%s as read)", r.video.fps,
                  common::shortestDecimal(r.video.reportedFps).c_str()),
        "Date: " + in.date,
    };
}

// The field volume comes from the measurement, the other figures from the settings.
std::vector<std::string> settingLines(const TrackerSettings& s, const Measurement& m) {
    return {
        std::string("Measurement method: ") + methodName(s.method),
        formatted("Calibration: %d pixels per 0.1 mm (%s \u00b5m/pixel), objective %dx",
                  s.gridPixels, common::shortestDecimal(s.micronsPerPixel).c_str(), s.objective),
        formatted(
            "Chamber depth %s \u00b5m, field volume %s nl",
            common::shortestDecimal(s.chamberDepth).c_str(),
            common::shortestDecimal(static_cast<float>(m.concentrations.wholeFrame.fieldVolume))
                .c_str()),
        formatted("Detection: radius %d px, threshold %d, %s contrast, head area %d to %d px\u00b2",
                  s.elementRadius, s.threshold, s.invertContrast ? "inverted" : "normal", s.minArea,
                  s.maxArea),
        formatted("Tracking: search radius %d px, %d lives, at least %d positions", s.searchRadius,
                  s.trackLives, s.minTrackLength),
        formatted("Class limits (VCL, \u00b5m/s): Static < %s <= Low < %s <= Mid < %s <= Rapid",
                  common::shortestDecimal(s.staticLimit).c_str(),
                  common::shortestDecimal(s.lowLimit).c_str(),
                  common::shortestDecimal(s.midLimit).c_str()),
        formatted("Region of interest: x %d to %d, y %d to %d", s.roi.xmin, s.roi.xmax, s.roi.ymin,
                  s.roi.ymax),
    };
}

// The WHO summary is computed from the measurement here, while the class summary is already stored
// in it.
std::vector<std::string> totalLines(const SaveInput& r) {
    const SampleSummary& s = r.measurement.summary;
    const WhoSummary who = whoSummaryOf(r.measurement);
    // Without tracks the percentages mean nothing: the shares show the missing value while the
    // counts show 0. The WHO shares use this test too.
    const bool shares = s.trackCount > 0;
    const ConcentrationFigure& whole = r.measurement.concentrations.wholeFrame;
    const ConcentrationFigure& region = r.measurement.concentrations.region;
    // Text that passes through formatted() needs %% for a percent sign; lines joined with + carry
    // a plain one. The WHO counts are sums of categories: 20 rapid, 10 slow and 5 non-progressive
    // tracks give 30 progressive and 35 motile.
    return {
        formatted("Tracks: %d", s.trackCount),
        formatted("Total motility (VCL >= %s \u00b5m/s): %s (%d tracks)",
                  common::shortestDecimal(r.settings.staticLimit).c_str(),
                  shareText(shares, s.motilePercent).c_str(), s.motileCount),
        formatted("Progressive (STR >= 80 %%): %s (%d tracks)",
                  shareText(shares, s.progressivePercent).c_str(), s.progressiveCount),
        formatted("WHO progressive (PR = rapid + slow): %s (%d tracks)",
                  shareText(shares, who.progressivePercent).c_str(),
                  who.rapidProgressive + who.slowProgressive),
        formatted("WHO total motility (PR + NP): %s (%d tracks)",
                  shareText(shares, who.totalMotilityPercent).c_str(),
                  who.rapidProgressive + who.slowProgressive + who.nonProgressive),
        "(WHO: median start-to-end distance over the 1-s windows, a shorter track's per "
        "second; rapid >= 25 \u00b5m, slow 5 to < 25 \u00b5m, non-progressive < 5 \u00b5m "
        "moving beside its line, else immotile)",
        "Mean cells per frame: " + formatted("%.2f", double{r.meanDetectionsPerFrame}),
        "Concentration: " + concentrationText(whole.concentration) + " M/mL",
        "95 % interval: " + boundsText(whole.interval) + " M/mL",
        formatted("(exact Poisson interval of the %.2f cells per frame of the whole frame, "
                  "%.4f nl)",
                  whole.cellsPerFrame, whole.fieldVolume),
        "Concentration in the region of interest: " + concentrationText(region.concentration) +
            " M/mL, 95 % interval " + boundsText(region.interval) + " M/mL",
        formatted("(%.2f cells per frame in the region's %.4f nl)", region.cellsPerFrame,
                  region.fieldVolume),
    };
}

} // namespace

// Offers the WHO figures and the interval outside the report page, through the same helpers as the
// page, so wording and rounding agree. The result has one line per category, one for the two
// combined shares and one for the interval.
std::vector<std::string> whoAndIntervalLines(const Measurement& m) {
    const WhoSummary who = whoSummaryOf(m);
    const bool shares = who.trackCount > 0;
    std::vector<std::string> lines;
    for (const WhoCategory c : kCategories)
        lines.push_back(formatted("%s: %d (%s)", whoLabel(c), countOf(who, c),
                                  shareText(shares, percentOf(who, c)).c_str()));
    lines.push_back(formatted("PR: %s, PR + NP: %s",
                              shareText(shares, who.progressivePercent).c_str(),
                              shareText(shares, who.totalMotilityPercent).c_str()));
    lines.push_back("Concentration 95 % interval: " +
                    boundsText(m.concentrations.wholeFrame.interval) + " M/mL");
    return lines;
}

namespace {

std::string provenanceLine(const SampleReportInput& in) {
    // Without a digest the line says so instead of leaving a gap that could go unnoticed.
    const std::string digest = in.input ? in.input->sha256 : std::string("unreadable");
    return formatted("%s %s (commit %s), input SHA-256 %s", in.results.program.c_str(),
                     common::programVersion(), common::sourceCommit(), digest.c_str());
}

} // namespace

// The bars, the scatter points and the legend all take their colours from here, so a class looks
// the same in each.
Rgb classColour(MotilityClass motilityClass) {
    switch (motilityClass) {
    case MotilityClass::Static:
        return {153, 153, 153};
    case MotilityClass::Low:
        return {86, 180, 233};
    case MotilityClass::Mid:
        return {230, 159, 0};
    case MotilityClass::Rapid:
        break;
    }
    return {213, 94, 0};
}

// A palette apart from the class colours, since both charts stand on one page and their groups are
// defined differently.
Rgb whoColour(WhoCategory category) {
    switch (category) {
    case WhoCategory::RapidProgressive:
        return {0, 158, 115};
    case WhoCategory::SlowProgressive:
        return {0, 114, 178};
    case WhoCategory::NonProgressive:
        return {204, 121, 167};
    case WhoCategory::Immotile:
        break;
    }
    return {85, 85, 85};
}

// Rounds a step up to 1, 2 or 5 times a power of ten, or to the next power. 7.4 has power 1 and
// fraction 7.4 and becomes 10; 37 has power 10 and fraction 3.7 and becomes 50; 0.03 becomes 0.05.
double niceStep(double rough) {
    // Zero and negative values have no usable logarithm; a step of 1 still gives the caller a
    // valid axis.
    if (!std::isfinite(rough) || rough <= 0.0)
        return 1.0;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    const double fraction = rough / power;
    // A hair of tolerance so that 0.3 / 0.1 = 2.9999999999999996 counts as 3, not above it.
    const double tolerance = 1e-9;
    if (fraction <= 1.0 + tolerance)
        return power;
    if (fraction <= 2.0 + tolerance)
        return 2.0 * power;
    if (fraction <= 5.0 + tolerance)
        return 5.0 * power;
    return 10.0 * power;
}

// Builds an axis from 0 to the first multiple of the step that reaches the largest value. For 37
// and 5 divisions the rough step 7.4 becomes 10, so 4 steps end at 40. Because the step is rounded
// up, there can be fewer steps than divisions. A largest value that is zero, negative or not
// finite gives an axis from 0 to 1.
ReportAxis axisFor(double largest, const std::string& label, int divisions, bool whole) {
    ReportAxis axis;
    axis.label = label;
    const bool some = std::isfinite(largest) && largest > 0.0;
    double step = some ? niceStep(largest / std::max(divisions, 1)) : 1.0;
    if (whole)
        step = std::max(step, 1.0);
    // The small subtraction keeps rounding noise from adding an empty step when the largest value
    // is a multiple of the step.
    const int steps = some ? std::max(1, static_cast<int>(std::ceil(largest / step - 1e-9))) : 1;
    axis.top = steps * step;
    for (int i = 0; i <= steps; ++i) {
        // Each tick is computed from its index; adding up the step would let rounding errors grow
        // along the axis.
        axis.ticks.push_back(i * step);
        axis.tickLabels.push_back(tickLabel(i * step));
    }
    return axis;
}

// Counts values in equal bins that start at 0. Values that are negative or not finite are tallied
// in leftOut, so kept and left-out values together account for the whole input.
ReportHistogram histogramOf(const std::vector<float>& values, const std::string& title,
                            const std::string& axisLabel, int targetBins) {
    ReportHistogram histogram;
    histogram.title = title;
    std::vector<double> kept;
    for (const float value : values) {
        if (std::isfinite(value) && value >= 0.0f)
            kept.push_back(value);
        else
            ++histogram.leftOut;
    }
    // Returns early because max_element below needs at least one value; both axes still get a
    // valid range from 0 to 1.
    if (kept.empty()) {
        histogram.xAxis = axisFor(0.0, axisLabel);
        histogram.yAxis = axisFor(0.0, "tracks", 5, true);
        histogram.emptyText = "No tracks";
        return histogram;
    }
    const double largest = *std::max_element(kept.begin(), kept.end());
    // A largest value of 93 with 20 target bins gives 4.65, rounded up to 5, and so 19 bins ending
    // at 95. A largest value of 100 also gives width 5 but needs 21 bins, one more than the
    // target. If all values are 0, the width is 1 and there is one bin.
    const double width = niceStep(largest / std::max(targetBins, 1));
    // Half-open bins: the largest value needs a bin above its lower edge.
    const int bins = static_cast<int>(std::floor(largest / width)) + 1;
    histogram.counts.assign(bins, 0);
    // One more edge than bins: bin i runs from edges[i] up to, but not including, edges[i + 1].
    for (int i = 0; i <= bins; ++i)
        histogram.edges.push_back(i * width);
    for (const double value : kept) {
        int bin = static_cast<int>(std::floor(value / width));
        // i * width can round below the value's own bin edge: compare with the stored edges.
        while (bin > 0 && value < histogram.edges[bin])
            --bin;
        while (bin + 1 < bins && value >= histogram.edges[bin + 1])
            ++bin;
        // The clamp is a last guard on the index, so that each kept value is counted exactly once.
        ++histogram.counts[std::clamp(bin, 0, bins - 1)];
    }
    // Scaled to the last edge, not the largest value, so that the last bin fits on the axis.
    histogram.xAxis = axisFor(histogram.edges.back(), axisLabel);
    histogram.yAxis = axisFor(*std::max_element(histogram.counts.begin(), histogram.counts.end()),
                              "tracks", 5, true);
    return histogram;
}

// Assembles the page from what is passed in. The sections are independent of one another, so their
// order here is free.
SampleReportPage sampleReportPage(const SampleReportInput& in) {
    const SaveInput& r = in.results;
    const Measurement& m = r.measurement;
    SampleReportPage page;
    page.title = "Motility report: " + fileNameOf(analysedVideoPath(r));
    page.sample = sampleLines(in);
    page.settings = settingLines(r.settings, m);
    page.totals = totalLines(r);
    for (const CalibrationWarning& warning : in.warnings)
        page.warnings.push_back(warning.text);
    page.provenance = provenanceLine(in);
    // Without frames there is no background to draw on, and pathMap stays an empty picture.
    if (!r.frames.empty())
        page.pathMap =
            drawTrajectoryMap(r.frames.back(), r.tracks, m.trackParameters, r.overlay.limits);
    page.classes = classChart(m.summary);
    page.who = whoChart(whoSummaryOf(m));
    std::vector<float> vcl;
    // The speeds go in unfiltered, so that the histogram can report how many it left out.
    for (const MotilityParameters& p : m.parameters)
        vcl.push_back(p.VCL);
    page.vcl = histogramOf(vcl, "VCL distribution", "VCL (\u00b5m/s)");
    page.scatter = scatterOf(m);
    return page;
}

SampleReportPage sampleReportPageNow(const SaveInput& results,
                                     const std::vector<CalibrationWarning>& warnings) {
    const std::string& video = analysedVideoPath(results);
    // A digest that is already at hand is reused; otherwise the video file is hashed here, which
    // means reading it. The braces fill the input by position: results, warnings, digest, date.
    return sampleReportPage(
        {results, warnings, results.inputDigest ? results.inputDigest : common::sha256OfFile(video),
         common::isoUtcNow()});
}

// The suffix is added to the full path, extension included: "clip.avi" becomes
// "clip.aviReport.pdf", in the video's own folder.
std::string sampleReportFileName(const std::string& videoPath) {
    return videoPath + "Report.pdf";
}

} // namespace kestrin
