#include "calibration_guards.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace kestrin {
namespace {

constexpr int kSmallestRadius = 1;
constexpr int kLargestRadius = 20;
constexpr int kLowestFrameRate = 25;
constexpr int kHighestFrameRate = 200;
constexpr int kCellsForClassShares = 200;

double medianOf(std::vector<float> values) {
    if (values.empty())
        return 0.0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    if (values.size() % 2 == 1)
        return *middle;
    const float below = *std::max_element(values.begin(), middle);
    return (static_cast<double>(below) + *middle) / 2.0;
}

std::string fixed(double value, int decimals) {
    std::ostringstream text;
    text.setf(std::ios::fixed);
    text.precision(decimals);
    text << value;
    return text.str();
}

std::string areaWindowText(const TrackerSettings& settings) {
    return "the area window " + std::to_string(settings.minArea) + "-" +
           std::to_string(settings.maxArea) + " px^2";
}

// "radius 10 would fit the median blob (182 px^2) at 400 px per 0.1 mm"
std::string fittingRadiusText(const CalibrationEvidence& evidence,
                              const TrackerSettings& settings) {
    return "radius " + std::to_string(radiusFittingArea(evidence.medianBlobArea)) +
           " would fit the median blob (" + fixed(evidence.medianBlobArea, 0) + " px^2) at " +
           std::to_string(settings.gridPixels) + " px per 0.1 mm";
}

std::string outsideWindowText(const CalibrationEvidence& e, const TrackerSettings& settings) {
    const int outside = e.blobsBelowAreaWindow + e.blobsAboveAreaWindow;
    const bool mostlyLarge = e.blobsAboveAreaWindow >= e.blobsBelowAreaWindow;
    const std::string cause =
        mostlyLarge
            ? "the heads are larger than radius " + std::to_string(settings.elementRadius) +
                  " expects (a finer grid or higher magnification than it suits)"
            : "the blobs are smaller than radius " + std::to_string(settings.elementRadius) +
                  " expects (a coarser grid or lower magnification than it suits, or "
                  "noise passing the threshold)";
    return fixed(100.0 * outside / e.blobCount, 0) + "% of the " + std::to_string(e.blobCount) +
           " thresholded blobs of " + std::to_string(e.censusFrames) + " frames fall outside " +
           areaWindowText(settings) + ", most of them " + (mostlyLarge ? "above" : "below") +
           " it: " + cause + "; " + fittingRadiusText(e, settings);
}

std::string fewCellsKeptText(const CalibrationEvidence& e, const TrackerSettings& settings) {
    std::string text = "Only " + fixed(e.cellsPerFrame, 2) + " cells per frame were kept: ";
    const double blobsPerFrame =
        e.censusFrames > 0 ? static_cast<double>(e.blobCount) / e.censusFrames : 0.0;
    if (blobsPerFrame < 1.0) {
        text += "few blobs pass the threshold " + std::to_string(settings.threshold) +
                " (the threshold may be too high, or the contrast " +
                (settings.invertContrast ? "should not be inverted" : "may need inverting") + ")";
    } else {
        text += "most blobs fall outside " + areaWindowText(settings);
    }
    if (e.blobCount > 0)
        text += "; " + fittingRadiusText(e, settings);
    return text;
}

std::string frameRateText(int fps) {
    const bool low = fps < kLowestFrameRate;
    return "The frame rate is " + std::to_string(fps) + " fps, " +
           (low ? "below " + std::to_string(kLowestFrameRate)
                : "above " + std::to_string(kHighestFrameRate)) +
           ": VCL, VAP, ALH and BCF depend on it" +
           (low ? " and come out too low for fast cells"
                : ", and the steps between frames come close to the position noise");
}

std::string fewCellsAssessedText(int cells) {
    return "Only " + std::to_string(cells) + " cells were assessed for the class shares; " +
           std::to_string(kCellsForClassShares) + " or more are needed for shares to rely on";
}

} // namespace

CalibrationEvidence calibrationEvidenceOf(const BlobCensus& blobs, const TrackingResult& tracking,
                                          const SampleSummary& summary, const VideoInfo& video,
                                          int analysedFrames) {
    CalibrationEvidence evidence;
    evidence.censusFrames = blobs.frames;
    evidence.blobsBelowAreaWindow = blobs.belowAreaWindow;
    evidence.blobsAboveAreaWindow = blobs.aboveAreaWindow;
    evidence.blobCount = static_cast<int>(blobs.areas.size());
    evidence.medianBlobArea = medianOf(blobs.areas);
    evidence.cellsPerFrame = tracking.meanDetectionsPerFrame;
    evidence.analysedFrames = analysedFrames;
    evidence.fps = video.fps;
    evidence.cellsAssessed = summary.trackCount;
    return evidence;
}

int radiusFittingArea(double blobArea) {
    int best = kSmallestRadius;
    double bestDistance = INFINITY;
    TrackerSettings window;
    for (int r = kSmallestRadius; r <= kLargestRadius; ++r) {
        setElementRadius(window, r);
        const double centre = std::sqrt(std::max(window.minArea, 1) * double(window.maxArea));
        const double distance = std::abs(std::log(std::max(blobArea, 1.0) / centre));
        if (distance < bestDistance) {
            bestDistance = distance;
            best = r;
        }
    }
    return best;
}

std::vector<CalibrationWarning> calibrationWarnings(const CalibrationEvidence& evidence,
                                                    const TrackerSettings& settings) {
    std::vector<CalibrationWarning> warnings;
    if (evidence.analysedFrames <= 0)
        return warnings;
    const int outside = evidence.blobsBelowAreaWindow + evidence.blobsAboveAreaWindow;
    if (evidence.blobCount > 0 && 3 * outside > evidence.blobCount)
        warnings.push_back(
            {CalibrationIssue::BlobsOutsideAreaWindow, outsideWindowText(evidence, settings)});
    if (evidence.cellsPerFrame < 1.0)
        warnings.push_back({CalibrationIssue::FewCellsKept, fewCellsKeptText(evidence, settings)});
    if (evidence.fps < kLowestFrameRate)
        warnings.push_back({CalibrationIssue::LowFrameRate, frameRateText(evidence.fps)});
    if (evidence.fps > kHighestFrameRate)
        warnings.push_back({CalibrationIssue::HighFrameRate, frameRateText(evidence.fps)});
    if (evidence.cellsAssessed < kCellsForClassShares)
        warnings.push_back(
            {CalibrationIssue::FewCellsAssessed, fewCellsAssessedText(evidence.cellsAssessed)});
    return warnings;
}

std::string joinedWarnings(const std::vector<CalibrationWarning>& warnings) {
    std::string text;
    for (const CalibrationWarning& warning : warnings)
        text += (text.empty() ? "" : " | ") + warning.text;
    return text;
}

} // namespace kestrin
