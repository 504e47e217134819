#pragma once

#include "classification.h"
#include "frames.h"
#include "tracker_settings.h"
#include "tracking.h"

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include <vector>

namespace kestrin {

// Everything one analysis of a video produces.
struct AnalysisRun {
    std::vector<cv::Mat> frames; // the stored frames (at most maxStoredFrames)
    TrackingResult tracking;
    MeasurementInput input; // what the tracks were measured with; track deletion reuses it
    Measurement measurement;
};

// The measurement input of an analysis: calibration and class limits from the settings,
// frame rate and size from the video, cell length and detections per frame from the tracking.
MeasurementInput measurementInputFor(const TrackerSettings& settings, const VideoInfo& video,
                                     const TrackingResult& tracking);

// The analysis sequence: the frames from settings.initialFrame on, their tracks, and the
// kinematics, classes and totals of the tracks. A closed capture or one from which no frame
// can be read gives no frames and no tracks.
AnalysisRun runAnalysis(cv::VideoCapture& capture, const TrackerSettings& settings,
                        const VideoInfo& video);

} // namespace kestrin
