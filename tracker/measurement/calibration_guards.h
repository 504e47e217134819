#pragma once

#include "blob_census.h"
#include "classification.h"
#include "frames.h"
#include "tracker_settings.h"
#include "tracking.h"

#include <string>
#include <vector>

// Checks of an analysis against the calibration it ran with. They only report: no number
// of the analysis depends on them.
namespace kestrin {

enum class CalibrationIssue {
    BlobsOutsideAreaWindow, // more than a third of the thresholded blobs
    FewCellsKept,           // fewer than one kept cell per frame
    LowFrameRate,           // below 25 fps
    HighFrameRate,          // above 200 fps
    FewCellsAssessed,       // fewer than 200 tracks behind the class shares
    DamagedFrames,          // frames whose decoding reported errors
    VideoEndedEarly,        // far fewer frames than the video promises, or a frame that broke
};

struct CalibrationWarning {
    CalibrationIssue issue;
    std::string text; // one sentence for the user: what was seen, the likely cause, the remedy
};

// What the checks look at, taken from one analysis.
struct CalibrationEvidence {
    int censusFrames = 0; // frames of the blob census
    int blobsBelowAreaWindow = 0;
    int blobsAboveAreaWindow = 0;
    int blobCount = 0;
    double medianBlobArea = 0.0; // pixels^2; 0 without blobs
    double cellsPerFrame = 0.0;  // kept detections per analysed frame
    int analysedFrames = 0;
    int fps = 0;
    int cellsAssessed = 0; // tracks counted in the class shares
};

CalibrationEvidence calibrationEvidenceOf(const BlobCensus& blobs, const TrackingResult& tracking,
                                          const SampleSummary& summary, const VideoInfo& video,
                                          int analysedFrames);

// The structuring-element radius (1 .. 20) whose area window is centred best, on a log scale,
// on the given blob area.
int radiusFittingArea(double blobArea);

// The warnings of one analysis, in the order of CalibrationIssue. An analysis of no frames
// gets none: there is nothing to judge.
std::vector<CalibrationWarning> calibrationWarnings(const CalibrationEvidence& evidence,
                                                    const TrackerSettings& settings);

// The texts joined with " | ", empty for no warnings.
std::string joinedWarnings(const std::vector<CalibrationWarning>& warnings);

} // namespace kestrin
