#pragma once

#include "calibration_guards.h"
#include "classification.h"
#include "frames.h"
#include "tracker_settings.h"
#include "tracking.h"

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include <functional>
#include <string>
#include <vector>

namespace kestrin {

// Everything one analysis of a video produces.
struct AnalysisRun {
    std::vector<cv::Mat> frames; // the stored frames (at most kMaxStoredFrames)
    TrackingResult tracking;
    MeasurementInput input; // what the tracks were measured with; track deletion reuses it
    Measurement measurement;
    std::vector<CalibrationWarning> warnings; // of the calibration, for the user to see
};

// The measurement input of an analysis: calibration and class limits from the settings,
// frame rate and size from the video, cell length and detections per frame from the tracking.
MeasurementInput measurementInputFor(const TrackerSettings& settings, const VideoInfo& video,
                                     const TrackingResult& tracking);

enum class AnalysisPhase { ReadingFrames, AnalysingFrames };

// Called after every frame read and every frame analysed with the frames done so far and the
// frames of the run. While reading, the total is what the video's frame count promises (at
// most kMaxStoredFrames); a video that ends sooner stops short of it.
using AnalysisProgress = std::function<void(AnalysisPhase phase, int done, int total)>;

// "Reading frames: 37 of 100", "Analysing frames: 37 of 100".
std::string analysisProgressText(AnalysisPhase phase, int done, int total);

// The analysis sequence: the frames from settings.initialFrame on, their tracks, and the
// kinematics, classes and totals of the tracks. A closed capture or one from which no frame
// can be read gives no frames and no tracks. trackingThreads as for trackCells: 0 the
// default count, 1 all on the calling thread; the result is the same for every count.
AnalysisRun runAnalysis(cv::VideoCapture& capture, const TrackerSettings& settings,
                        const VideoInfo& video, const AnalysisProgress& progress = {},
                        int trackingThreads = 0);

// The same for a capture that is not needed afterwards: it is closed as soon as the frames
// are read, so that the decoder's buffers (a few frames' worth) are gone before the tracking.
AnalysisRun runAnalysis(cv::VideoCapture&& capture, const TrackerSettings& settings,
                        const VideoInfo& video, const AnalysisProgress& progress = {},
                        int trackingThreads = 0);

} // namespace kestrin
