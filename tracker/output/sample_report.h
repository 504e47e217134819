#pragma once

#include "calibration_guards.h"
#include "save_results.h"
#include "sha256.h"
#include "who_categories.h"

#include <opencv2/core.hpp>

#include <optional>
#include <string>
#include <vector>

// The content of the one-page sample report: every text and every plotted value, ready to be
// drawn. Nothing here knows how the page is drawn.
namespace kestrin {

struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;
    bool operator==(const Rgb& other) const {
        return red == other.red && green == other.green && blue == other.blue;
    }
};

// The colour of a class in the bar chart and the scatter plot, and of a WHO category.
Rgb classColour(MotilityClass motilityClass);
Rgb whoColour(WhoCategory category);

// A value axis from 0: its top and the ticks with their labels, 0 and the top included.
struct ReportAxis {
    std::string label;
    double top = 1.0;
    std::vector<double> ticks;
    std::vector<std::string> tickLabels;
};

// The smallest of 1, 2 and 5 times a power of ten that is at least `rough`; 1 for a value that
// is not positive and finite.
double niceStep(double rough);
// An axis from 0 to the first multiple of niceStep(largest / divisions) that is at least
// `largest` (one step when largest is 0 or not finite). With `whole`, the step is at least 1.
ReportAxis axisFor(double largest, const std::string& label, int divisions = 5, bool whole = false);

struct ReportBar {
    std::string label;
    int count = 0;
    std::string share; // "12.50 %", or "NA" when there are no tracks
    Rgb colour;
};

struct ReportBarChart {
    std::string title;
    std::vector<ReportBar> bars;
    ReportAxis axis; // counts
};

// Bins [edges[i], edges[i + 1]) of equal width from 0; counts[i] the values in bin i. The last
// edge lies above the largest value. No bins when there is no value.
struct ReportHistogram {
    std::string title;
    std::vector<double> edges;
    std::vector<int> counts;
    int leftOut = 0;       // values that are not finite (none for measured tracks)
    ReportAxis xAxis;      // the values, from 0 to the last edge
    ReportAxis yAxis;      // counts
    std::string emptyText; // shown in place of the bars when there are none
};

// A histogram of the values with a width of niceStep(largest / targetBins); values that are
// not finite or below 0 are left out (and counted in leftOut).
ReportHistogram histogramOf(const std::vector<float>& values, const std::string& title,
                            const std::string& axisLabel, int targetBins = 12);

struct ReportPoint {
    double x = 0.0;
    double y = 0.0;
    Rgb colour;
};

struct ReportScatter {
    std::string title;
    ReportAxis xAxis;
    ReportAxis yAxis;
    std::vector<ReportPoint> points;
    std::vector<ReportBar> legend; // the classes: label and colour
    std::string emptyText;
};

struct SampleReportPage {
    std::string title;
    std::vector<std::string> sample;   // the video, the sample information, the date
    std::vector<std::string> settings; // the method and every setting the numbers depend on
    std::vector<std::string> totals;   // counts, shares, the concentration and its interval
    std::vector<std::string> warnings; // empty: none
    std::string provenance;            // program, version, commit, the input's SHA-256
    cv::Mat pathMap;                   // BGR; empty when there is no frame
    ReportBarChart classes;
    ReportBarChart who;
    ReportHistogram vcl;
    ReportScatter scatter;
};

// What the page is made from: the saved results and what the save does not carry.
struct SampleReportInput {
    const SaveInput& results;
    const std::vector<CalibrationWarning>& warnings;
    std::optional<common::FileDigest> input; // the video's size and SHA-256; empty: unreadable
    std::string date;                        // UTC, ISO 8601
};

SampleReportPage sampleReportPage(const SampleReportInput& input);

// What the window's results panel shows beside the classes, in the report's words: each WHO
// category with its tracks and share, PR and PR + NP, and the concentration's 95 % interval.
std::vector<std::string> whoAndIntervalLines(const Measurement& measurement);

// The page of results just saved: the digest of the video analysed (the one the results carry,
// else read now) and the date now.
SampleReportPage sampleReportPageNow(const SaveInput& results,
                                     const std::vector<CalibrationWarning>& warnings);

// The report beside the other result files: videoPath + "Report.pdf".
std::string sampleReportFileName(const std::string& videoPath);

} // namespace kestrin
