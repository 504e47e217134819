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
    BlobsOutsideAreaWindow, // more than a third of the thresholded blobs (precise: the median
                            // blob outside the window the radius suits)
    FewCellsKept,           // fewer than one kept cell per frame
    LowFrameRate,           // below 25 fps
    HighFrameRate,          // above 200 fps
    FewCellsAssessed,       // fewer than 200 tracks behind the class shares
    // The precise method only:
    BlobsOutsideHeadArea, // the median blob outside the head-area window at the grid
    ShortTracksLeftOut,   // tracks too short to classify, left out of the class shares
    DamagedFrames,        // frames whose decoding reported errors
    VideoEndedEarly,      // far fewer frames than the video promises, or a frame that broke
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
    // For the precise method's checks:
    int blobsBelowRadiusWindow = 0;
    int blobsAboveRadiusWindow = 0;
    int blobsInRadiusWindow = 0;
    int oppositeContrastBlobs = 0;
    double noiseSigma = 0.0;
    int shortTracks = 0; // left out of the class shares
    int keptTracks = 0;  // all tracks
};

CalibrationEvidence calibrationEvidenceOf(const BlobCensus& blobs, const TrackingResult& tracking,
                                          const SampleSummary& summary, const VideoInfo& video,
                                          int analysedFrames);

// The structuring-element radius (1 .. 20) whose area window is centred best, on a log scale,
// on the given blob area.
int radiusFittingArea(double blobArea);

// The grid (pixels per 0.1 mm) at which a blob of this area is a typical human head of
// 11.5 um^2, the middle of the head-area window's typical heads.
int gridFittingArea(double blobArea);

// The warnings of one analysis, in the order of CalibrationIssue. An analysis of no frames
// gets none: there is nothing to judge. With the precise method each warning names the
// setting that fixes it with the value that fits: the radius by whether the median blob lies
// in the area window the radius suits, whatever the head-area window; the head-area window
// against the blobs at the grid (naming --grid and --head-area); a threshold far from the
// frames' noise by --threshold; a contrast the other way round by --invert; the cells assessed are
// the cells per frame when fragments outnumber them, and the tracks left out as too short are told.
std::vector<CalibrationWarning> calibrationWarnings(const CalibrationEvidence& evidence,
                                                    const TrackerSettings& settings);

// The texts joined with " | ", empty for no warnings.
std::string joinedWarnings(const std::vector<CalibrationWarning>& warnings);

} // namespace kestrin
