#pragma once

#include "calibration_guards.h"
#include "classification.h"
#include "frames.h"
#include "tracker_settings.h"
#include "tracking.h"
#include "video_reader.h"

#include <opencv2/core.hpp>

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrin {

// Everything one analysis of a video produces.
struct AnalysisRun {
    // The stored frames (at most kMaxStoredFrames), one entry per frame of the run; those the
    // analysis was told not to keep (AnalysisThreads::framesKept) are empty.
    std::vector<cv::Mat> frames;
    TrackingResult tracking;
    MeasurementInput input; // what the tracks were measured with; track deletion reuses it
    Measurement measurement;
    std::vector<CalibrationWarning> warnings; // of the calibration, for the user to see
    BlobCensus blobs;                         // what the warnings judged the thresholds by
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

// A request to stop an analysis, made from any thread: the run stops at the next frame it
// analyses and runAnalysis throws AnalysisCancelled.
class AnalysisCancel {
public:
    void request() { requested_.store(true); }
    bool requested() const { return requested_.load(); }

private:
    std::atomic<bool> requested_{false};
};

// What runAnalysis throws for a cancelled run: nothing of the run is kept.
struct AnalysisCancelled {};

// The threads of one analysis.
struct AnalysisThreads {
    // As for trackCells: 0 the default count, 1 detection on the calling thread only. The
    // decoders run beside them.
    int threads = 0;
    // Bytes the detection's look-ahead may hold beside the frames (lookAheadRoomIn); none: a
    // twentieth of the promised frames' bytes or 16 MiB, whichever is more.
    std::optional<std::size_t> lookAheadRoom;
    // As for StreamSource: what the decoder threads are started through; empty: directly.
    std::function<void(const std::function<void()>& start)> startDecoders;
    // Checked before the run, after every frame analysed, after the last and once the tracks
    // are measured; none: never.
    const AnalysisCancel* cancel = nullptr;
    // The frames kept in the result once the census has looked at them.
    FramesKept framesKept = FramesKept::All;
};

// The warnings of a run read from the initial frame on: the frames whose decoding FFmpeg
// reported errors for, and a run that broke at a frame that did not decode or was coded at
// another size than the video's, or that holds far fewer frames than the `promised` ones
// (farShortOfPromise). Frames are numbered as in the video. None for a sound video.
std::vector<CalibrationWarning> readingWarnings(const DecodeDamage& damage, int initialFrame,
                                                int frames, int promised);

// The analysis sequence: the frames from settings.initialFrame on (as readFrames reads them),
// their tracks, and the kinematics, classes and totals of the tracks. The frames are decoded
// on threads of their own (in segments at once where the codec allows) and each is detected
// as soon as it is decoded. A closed capture or one from which no frame can be read gives no
// frames and no tracks. The result is the same for every thread count. Progress is reported on
// the calling thread: reading and analysing go on together, frame k is reported read before it
// is reported analysed, and the total is what the video promises until its end is reached.
AnalysisRun runAnalysis(VideoSource& capture, const TrackerSettings& settings,
                        const VideoInfo& video, const AnalysisProgress& progress = {},
                        const AnalysisThreads& threads = {});

// The same for a capture that is not needed afterwards: it is closed as soon as its decoder is
// done, so that its buffers are gone before the analysis ends.
AnalysisRun runAnalysis(VideoSource&& capture, const TrackerSettings& settings,
                        const VideoInfo& video, const AnalysisProgress& progress = {},
                        const AnalysisThreads& threads = {});

} // namespace kestrin
