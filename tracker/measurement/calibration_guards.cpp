/*
 * Judges whether the radius, threshold, grid and frame rate suit the video just analysed, and
 * words a warning with a remedy where they do not. calibrationEvidenceOf gathers the blob census,
 * the tracking and the summary into one flat record, and calibrationWarnings tests that record
 * against the settings. The precise method branches off to its own tests, which go by the median
 * blob and the noise, while the other path goes by the share of blobs outside the area window. The
 * text builders mostly rely on those tests having passed, for example on a blob count above zero
 * before they divide by it.
 */
#include "calibration_guards.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace kestrin {
namespace {

// The radii radiusFittingArea tries, both ends included, so a suggested radius always lies in 1 to
// 20.
constexpr int kSmallestRadius = 1;
constexpr int kLargestRadius = 20;
// Both limits are themselves acceptable: 25 and 200 fps give no warning, 24 and 201 do.
constexpr int kLowestFrameRate = 25;
constexpr int kHighestFrameRate = 200;
constexpr int kCellsForClassShares = 200;

// Takes the values by copy because nth_element reorders them. An empty list gives 0, which callers
// keep apart from a real median by checking the blob count.
double medianOf(std::vector<float> values) {
    if (values.empty())
        return 0.0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    if (values.size() % 2 == 1)
        return *middle;
    // For an even count, nth_element has put the upper middle value in place with nothing larger
    // before it, so the largest of the front part is the lower middle one. For {4, 1, 3, 2} middle
    // is 3, below is 2 and the median 2.5.
    const float below = *std::max_element(values.begin(), middle);
    return (static_cast<double>(below) + *middle) / 2.0;
}

std::string fixed(double value, int decimals) {
    std::ostringstream text;
    // With the fixed flag, precision counts decimals; without it, it would count significant
    // digits and could switch to exponents.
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

// Needs blobCount above 0, which calibrationWarnings checks before calling. The larger of the two
// outside counts decides which cause is named, and a tie is worded as too large.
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
    // The 100.0 keeps the division out of integers: 1 blob of 3 gives 33%, not 0%.
    return fixed(100.0 * outside / e.blobCount, 0) + "% of the " + std::to_string(e.blobCount) +
           " thresholded blobs of " + std::to_string(e.censusFrames) + " frames fall outside " +
           areaWindowText(settings) + ", most of them " + (mostlyLarge ? "above" : "below") +
           " it: " + cause + "; " + fittingRadiusText(e, settings);
}

std::string fewCellsKeptText(const CalibrationEvidence& e, const TrackerSettings& settings) {
    std::string text = "Only " + fixed(e.cellsPerFrame, 2) + " cells per frame were kept: ";
    // Less than one blob per frame points at the threshold or the contrast, since too little gets
    // through to be judged by size. From one blob per frame on, the area window is blamed. No
    // census frames count as 0 blobs per frame.
    const double blobsPerFrame =
        e.censusFrames > 0 ? static_cast<double>(e.blobCount) / e.censusFrames : 0.0;
    if (blobsPerFrame < 1.0) {
        text += "few blobs pass the threshold " + std::to_string(settings.threshold) +
                " (the threshold may be too high, or the contrast " +
                (settings.invertContrast ? "should not be inverted" : "may need inverting") + ")";
    } else {
        text += "most blobs fall outside " + areaWindowText(settings);
    }
    // Without blobs the median is 0 and a radius fitted to it would mean nothing, so the remedy is
    // left out.
    if (e.blobCount > 0)
        text += "; " + fittingRadiusText(e, settings);
    return text;
}

// Called only for rates outside the accepted range; whatever is not low is worded as high.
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

// ---- The precise method's texts

// A typical human head in um^2: the middle, on a log scale, of the 7.9-15.1 um^2 ellipses the
// head-area window starts from.
constexpr double kTypicalHeadArea = 11.5;

enum class ThresholdFit { Fits, TooHigh, TooLow };

// Allows the threshold a factor of two either way from the one that suits the noise. If 21 fits,
// 11 to 42 pass, 43 is too high and 10 too low. Both tests multiply instead of dividing, so
// integer rounding does not shift the limits.
ThresholdFit thresholdFit(const CalibrationEvidence& e, const TrackerSettings& settings) {
    // Without a positive noise estimate there is nothing to compare with, so the threshold is not
    // blamed.
    if (e.noiseSigma <= 0.0)
        return ThresholdFit::Fits;
    const int fitting = thresholdForNoise(e.noiseSigma);
    if (settings.threshold > 2 * fitting)
        return ThresholdFit::TooHigh;
    if (2 * settings.threshold < fitting)
        return ThresholdFit::TooLow;
    return ThresholdFit::Fits;
}

// "the threshold 100 lies far above the noise of the frames (sigma 3.0 grey levels) and leaves
// only the cores of the heads; --threshold 21 fits it"
std::string thresholdText(const CalibrationEvidence& e, const TrackerSettings& settings,
                          ThresholdFit fit) {
    const std::string noise =
        "the noise of the frames (sigma " + fixed(e.noiseSigma, 1) + " grey levels)";
    const std::string remedy =
        "; --threshold " + std::to_string(thresholdForNoise(e.noiseSigma)) + " fits it";
    if (fit == ThresholdFit::TooHigh)
        return "the threshold " + std::to_string(settings.threshold) + " lies far above " + noise +
               " and leaves only the cores of the heads" + remedy;
    return "the threshold " + std::to_string(settings.threshold) + " lets " + noise +
           " through as specks" + remedy;
}

std::string radiusWindowText(const TrackerSettings& settings) {
    // Asks setElementRadius for the window that belongs to the radius, in a scratch object,
    // because the precise method reports settings.minArea and maxArea as its head-area window
    // instead. The caller's settings stay untouched.
    TrackerSettings window;
    setElementRadius(window, settings.elementRadius);
    return "the area window " + std::to_string(window.minArea) + "-" +
           std::to_string(window.maxArea) + " px^2 that radius " +
           std::to_string(settings.elementRadius) + " suits";
}

// "--radius 10 fits the median blob (182 px^2) at 400 px per 0.1 mm"
std::string radiusRemedy(const CalibrationEvidence& e, const TrackerSettings& settings) {
    return "--radius " + std::to_string(radiusFittingArea(e.medianBlobArea)) +
           " fits the median blob (" + fixed(e.medianBlobArea, 0) + " px^2) at " +
           std::to_string(settings.gridPixels) + " px per 0.1 mm";
}

// Needs blobCount above 0; the precise tests for a mismatch ensure it. The text ends in an open
// "outside " so that the caller can name its own window.
std::string shareOfBlobs(int outside, const CalibrationEvidence& e) {
    return fixed(100.0 * outside / e.blobCount, 0) + "% of the " + std::to_string(e.blobCount) +
           " thresholded blobs of " + std::to_string(e.censusFrames) + " frames fall outside ";
}

std::string preciseRadiusText(const CalibrationEvidence& e, const TrackerSettings& settings) {
    const bool mostlyLarge = e.blobsAboveRadiusWindow >= e.blobsBelowRadiusWindow;
    std::string text = shareOfBlobs(e.blobsBelowRadiusWindow + e.blobsAboveRadiusWindow, e) +
                       radiusWindowText(settings) + ", most of them " +
                       (mostlyLarge ? "above" : "below") + " it: ";
    const ThresholdFit fit = thresholdFit(e, settings);
    // Small blobs have two possible causes. A threshold set too high leaves only cores and one set
    // too low lets specks in, so a misfit there is named before the radius. Blobs that are too
    // large are put down to the radius whatever the threshold.
    if (!mostlyLarge && fit != ThresholdFit::Fits)
        return text + thresholdText(e, settings, fit);
    const std::string r = std::to_string(settings.elementRadius);
    text += mostlyLarge ? "the top-hat of radius " + r + " breaks heads of this size into pieces"
                        : "the blobs are smaller than radius " + r +
                              " suits (a coarser grid or lower magnification)";
    return text + "; " + radiusRemedy(e, settings);
}

// An area scales with the square of the pixel size: 182 px^2 at 0.25 um per pixel is 182 * 0.0625,
// about 11.4 um^2.
double squareMicrons(double pixels, const TrackerSettings& settings) {
    return pixels * settings.micronsPerPixel * settings.micronsPerPixel;
}

// Offers two ways out: a grid at which the median blob has the typical head area, or a window
// moved to the blobs. The default window is scaled by median / kTypicalHeadArea, so a median of 23
// um^2 doubles both of its limits and keeps their ratio.
std::string headAreaRemedy(const CalibrationEvidence& e, const TrackerSettings& settings) {
    const double median = squareMicrons(e.medianBlobArea, settings);
    const HeadAreaWindow typical;
    const double low = median * typical.minimum / kTypicalHeadArea;
    const double high = median * typical.maximum / kTypicalHeadArea;
    return "the median blob is " + fixed(median, 1) + " um^2: --grid " +
           std::to_string(gridFittingArea(e.medianBlobArea)) +
           " would make it a typical head, or --head-area " + fixed(low, 1) + "," + fixed(high, 1) +
           " holds blobs of its size";
}

// Gives the window in um^2, as the user sets it, and in px^2, as the blobs are counted against it,
// so that a wrong grid shows in the second pair.
std::string preciseHeadAreaText(const CalibrationEvidence& e, const TrackerSettings& settings) {
    const bool mostlyLarge = e.blobsAboveAreaWindow >= e.blobsBelowAreaWindow;
    return shareOfBlobs(e.blobsBelowAreaWindow + e.blobsAboveAreaWindow, e) +
           "the head-area window " + fixed(settings.headArea.minimum, 1) + "-" +
           fixed(settings.headArea.maximum, 1) + " um^2 (" + std::to_string(settings.minArea) +
           "-" + std::to_string(settings.maxArea) + " px^2 at " +
           std::to_string(settings.gridPixels) + " px per 0.1 mm), most of them " +
           (mostlyLarge ? "above" : "below") + " it; " + headAreaRemedy(e, settings);
}

// The median blob outside the window the radius suits: a count of the blobs outside it would
// take specks and debris for heads the radius does not fit.
bool radiusMismatched(const CalibrationEvidence& e, const TrackerSettings& settings) {
    TrackerSettings window;
    setElementRadius(window, settings.elementRadius);
    // Without blobs the median is 0 and would look too small, so an empty census is no mismatch.
    // An area exactly on a limit still fits.
    return e.blobCount > 0 &&
           (e.medianBlobArea < window.minArea || e.medianBlobArea > window.maxArea);
}

// The same for the head-area window at the grid.
bool headAreaMismatched(const CalibrationEvidence& e, const TrackerSettings& settings) {
    return e.blobCount > 0 &&
           (e.medianBlobArea < settings.minArea || e.medianBlobArea > settings.maxArea);
}

// Both conditions must hold: at least one blob of the opposite contrast per census frame on
// average, and three times as many as fit the radius window. With 100 frames and 40 fitting blobs
// it takes 120. The max with 1 still asks for three when no blob fits.
bool otherContrast(const CalibrationEvidence& e) {
    return e.censusFrames > 0 && e.oppositeContrastBlobs >= e.censusFrames &&
           e.oppositeContrastBlobs >= 3 * std::max(1, e.blobsInRadiusWindow);
}

// Names one cause, the first that applies, and the order matters. With the wrong contrast the
// blobs are not the heads, and with a wrong threshold their sizes mislead, so both are ruled out
// before any size is judged. The empty census has to come before radiusMismatched, which returns
// false without blobs and would let the text go on to a head-area remedy built on a median of 0.
std::string preciseFewCellsKeptText(const CalibrationEvidence& e, const TrackerSettings& settings) {
    std::string text = "Only " + fixed(e.cellsPerFrame, 2) + " cells per frame were kept: ";
    const ThresholdFit fit = thresholdFit(e, settings);
    if (otherContrast(e))
        return text + "the heads are of the other contrast (" +
               std::to_string(e.oppositeContrastBlobs) + " blobs of head size against " +
               std::to_string(e.blobsInRadiusWindow) + "); " +
               (settings.invertContrast ? "leave out --invert" : "--invert fits them");
    if (fit != ThresholdFit::Fits)
        return text + thresholdText(e, settings, fit);
    if (e.blobCount == 0)
        return text + "no blobs pass the threshold " + std::to_string(settings.threshold) +
               "; --threshold " + std::to_string(thresholdForNoise(e.noiseSigma)) +
               " fits the noise of the frames";
    if (radiusMismatched(e, settings))
        return text + "most blobs fall outside " + radiusWindowText(settings) + "; " +
               radiusRemedy(e, settings);
    return text + "most blobs fall outside the head-area window; " + headAreaRemedy(e, settings);
}

// Used when the cells per frame, not the number of tracks, set the count, so it gives both figures
// to explain why many tracks still count as few cells.
std::string preciseFewCellsAssessedText(const CalibrationEvidence& e, int cells) {
    return "Only " + std::to_string(cells) + " cells were assessed for the class shares (" +
           std::to_string(e.cellsAssessed) + " tracks of about " + fixed(e.cellsPerFrame, 0) +
           " cells per frame); " + std::to_string(kCellsForClassShares) +
           " or more are needed for shares to rely on";
}

std::string shortTracksText(const CalibrationEvidence& e) {
    const int positions = 2 * averagingHalfWidth(e.fps) + 1;
    // A track of n positions spans n - 1 frame steps: a half width of 5 at 50 fps would make 11
    // positions and 10 / 50 = 0.20 s. The check keeps a frame rate of 0 from dividing.
    const double seconds = e.fps > 0 ? static_cast<double>(positions - 1) / e.fps : 0.0;
    return std::to_string(e.shortTracks) + " of the " + std::to_string(e.keptTracks) +
           " tracks lasted less than " + fixed(seconds, 2) + " s (" + std::to_string(positions) +
           " positions at " + std::to_string(e.fps) + " fps) and are left out of the class shares";
}

// Tests are independent, so one analysis can give several warnings, in the order they are pushed.
// Both size tests go by the median blob, unlike the share of outside blobs in calibrationWarnings.
std::vector<CalibrationWarning> preciseWarnings(const CalibrationEvidence& evidence,
                                                const TrackerSettings& settings) {
    std::vector<CalibrationWarning> warnings;
    const bool radius = radiusMismatched(evidence, settings);
    if (radius)
        warnings.push_back(
            {CalibrationIssue::BlobsOutsideAreaWindow, preciseRadiusText(evidence, settings)});
    if (evidence.cellsPerFrame < 1.0)
        warnings.push_back(
            {CalibrationIssue::FewCellsKept, preciseFewCellsKeptText(evidence, settings)});
    if (evidence.fps < kLowestFrameRate)
        warnings.push_back({CalibrationIssue::LowFrameRate, frameRateText(evidence.fps)});
    if (evidence.fps > kHighestFrameRate)
        warnings.push_back({CalibrationIssue::HighFrameRate, frameRateText(evidence.fps)});
    // One cell can leave several tracks when it is lost and found again, so the count is capped by
    // the cells seen per frame. 600 tracks at 80 cells per frame count as 80 and get the longer
    // text; 50 tracks at 120 cells per frame count as 50 and get the plain one.
    const int cells =
        std::min(evidence.cellsAssessed,
                 static_cast<int>(std::lround(std::max(evidence.cellsPerFrame, 0.0))));
    if (cells < kCellsForClassShares)
        warnings.push_back(
            {CalibrationIssue::FewCellsAssessed, cells < evidence.cellsAssessed
                                                     ? preciseFewCellsAssessedText(evidence, cells)
                                                     : fewCellsAssessedText(cells)});
    // Held back while the threshold misfits the noise, because cores or specks would then pass for
    // the size of the heads and the suggested grid would be wrong.
    if (headAreaMismatched(evidence, settings) &&
        thresholdFit(evidence, settings) == ThresholdFit::Fits)
        warnings.push_back(
            {CalibrationIssue::BlobsOutsideHeadArea, preciseHeadAreaText(evidence, settings)});
    if (evidence.shortTracks > 0)
        warnings.push_back({CalibrationIssue::ShortTracksLeftOut, shortTracksText(evidence)});
    return warnings;
}

} // namespace

// The root of px^2 over um^2 is pixels per um, and the grid counts pixels per 0.1 mm, which is 100
// um. A blob of 46 px^2 gives sqrt(46 / 11.5) = 2 pixels per um and so a grid of 200. Areas below
// 1 are taken as 1.
int gridFittingArea(double blobArea) {
    return std::max(1, static_cast<int>(std::lround(
                           100.0 * std::sqrt(std::max(blobArea, 1.0) / kTypicalHeadArea))));
}

// Only collects and converts; no limit is applied here. censusFrames counts the frames behind the
// blob figures and analysedFrames those of the run, and the two must not be swapped: the first is
// a divisor for blobs per frame, the second decides whether there is anything to warn about.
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
    evidence.blobsBelowRadiusWindow = blobs.belowRadiusWindow;
    evidence.blobsAboveRadiusWindow = blobs.aboveRadiusWindow;
    evidence.blobsInRadiusWindow = blobs.blobsInRadiusWindow;
    evidence.oppositeContrastBlobs = blobs.oppositeContrastBlobs;
    evidence.noiseSigma = blobs.noiseSigma;
    evidence.shortTracks = summary.shortTrackCount;
    evidence.keptTracks = static_cast<int>(tracking.tracks.size());
    return evidence;
}

// Tries each radius and keeps the one whose area window is centred nearest to the blob area.
int radiusFittingArea(double blobArea) {
    int best = kSmallestRadius;
    double bestDistance = INFINITY;
    TrackerSettings window;
    for (int r = kSmallestRadius; r <= kLargestRadius; ++r) {
        setElementRadius(window, r);
        // The centre is the geometric mean of the limits, to match the logarithmic distance below.
        // The minimum is raised to 1 because a centre of 0 would make the distance infinite.
        const double centre = std::sqrt(std::max(window.minArea, 1) * double(window.maxArea));
        // The distance is one of ratios, so half and double the centre are equally far: for a
        // window of 50 to 800 the centre is 200, and areas of 100 and 400 both lie ln 2 away.
        // Areas below 1 count as 1 to keep the logarithm finite.
        const double distance = std::abs(std::log(std::max(blobArea, 1.0) / centre));
        // The strict comparison keeps the smaller radius on a tie.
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
    // A run without frames has counts of 0 throughout, which would set off the warnings for few
    // cells although nothing was measured.
    if (evidence.analysedFrames <= 0)
        return warnings;
    if (settings.method == MeasurementMethod::Precise)
        return preciseWarnings(evidence, settings);
    const int outside = evidence.blobsBelowAreaWindow + evidence.blobsAboveAreaWindow;
    // Warns when more than a third of the blobs lie outside, in integers: 34 of 100 gives 102 >
    // 100 and warns, 33 gives 99 and does not. The count above 0 also protects the division in
    // outsideWindowText.
    if (evidence.blobCount > 0 && 3 * outside > evidence.blobCount)
        warnings.push_back(
            {CalibrationIssue::BlobsOutsideAreaWindow, outsideWindowText(evidence, settings)});
    if (evidence.cellsPerFrame < 1.0)
        warnings.push_back({CalibrationIssue::FewCellsKept, fewCellsKeptText(evidence, settings)});
    if (evidence.fps < kLowestFrameRate)
        warnings.push_back({CalibrationIssue::LowFrameRate, frameRateText(evidence.fps)});
    if (evidence.fps > kHighestFrameRate)
        warnings.push_back({CalibrationIssue::HighFrameRate, frameRateText(evidence.fps)});
    // Takes the track count as it is; the cap by cells per frame belongs to the precise method.
    if (evidence.cellsAssessed < kCellsForClassShares)
        warnings.push_back(
            {CalibrationIssue::FewCellsAssessed, fewCellsAssessedText(evidence.cellsAssessed)});
    return warnings;
}

// The separator goes in only once there is text before it, so one warning stands alone and an
// empty list gives an empty string.
std::string joinedWarnings(const std::vector<CalibrationWarning>& warnings) {
    std::string text;
    for (const CalibrationWarning& warning : warnings)
        text += (text.empty() ? "" : " | ") + warning.text;
    return text;
}

} // namespace kestrin
