/*
 * Takes a video from an open capture to calibration warnings in one fixed sequence: frames are
 * read into memory, tracked, measured and then judged, and each step fills the part of the
 * AnalysisRun that later steps read. Both runAnalysis overloads go through this sequence and
 * differ only in whether the capture is closed after reading. Progress reaches the caller through
 * two adapters, which stay empty when no callback is given.
 */
#include "analysis_run.h"

#include <algorithm>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace kestrin {

MeasurementInput measurementInputFor(const TrackerSettings& settings, const VideoInfo& video,
                                     const TrackingResult& tracking) {
    MeasurementInput input;
    input.calibration.micronsPerPixel = settings.micronsPerPixel;
    input.calibration.fps = video.fps;
    input.calibration.meanCellLength = tracking.meanCellLength;
    input.calibration.staticLimit = settings.staticLimit;
    // staticLimit goes into the calibration and into the class limits; both copies must come from
    // the same setting, or measuring and classifying would disagree about it.
    input.limits = {settings.staticLimit, settings.lowLimit, settings.midLimit};
    input.width = video.width;
    input.height = video.height;
    input.chamberDepth = settings.chamberDepth;
    input.meanDetectionsPerFrame = tracking.meanDetectionsPerFrame;
    input.method = settings.method;
    return input;
}

std::string analysisProgressText(AnalysisPhase phase, int done, int total) {
    const char* what =
        phase == AnalysisPhase::ReadingFrames ? "Reading frames" : "Analysing frames";
    return std::string(what) + ": " + std::to_string(done) + " of " + std::to_string(total);
}

namespace {

// The decoder's freed buffers lie under the stored frames, where glibc keeps them; the
// tracking's worker threads allocate from arenas of their own and would add to them.
void returnFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

AnalysisRun analysisOf(cv::VideoCapture& capture, bool closeAfterReading,
                       const TrackerSettings& settings, const VideoInfo& video,
                       const AnalysisProgress& progress, int trackingThreads) {
    AnalysisRun run;
    std::function<void(int)> onRead, onAnalysed;
    if (progress) {
        // With 80 frames in the video and initialFrame 50, 30 are promised. A negative start
        // counts as 0, and a start past the end, or a frame count of 0, promises 0.
        const int promised =
            std::clamp(video.frameCount - std::max(settings.initialFrame, 0), 0, kMaxStoredFrames);
        // The total grows with the frames read when the frame count promised too few, so done
        // never exceeds total.
        onRead = [&progress, promised](int frame) {
            progress(AnalysisPhase::ReadingFrames, frame + 1, std::max(promised, frame + 1));
        };
        // run.frames is captured by reference and its size taken at each call, because it is still
        // empty here.
        onAnalysed = [&progress, &run](int frame) {
            progress(AnalysisPhase::AnalysingFrames, frame + 1,
                     static_cast<int>(run.frames.size()));
        };
    }
    run.frames = readFrames(capture, settings.initialFrame, onRead);
    if (closeAfterReading) {
        // Release comes first, since only memory already freed can be trimmed.
        capture.release();
        returnFreedMemory();
    }
    run.tracking = trackCells(run.frames, settings, video, onAnalysed, trackingThreads);
    run.input = measurementInputFor(settings, video, run.tracking);
    run.measurement = measureTracks(run.tracking.tracks, run.input);
    // The evidence draws on the frames, the tracks and the summary, so the warnings come last.
    run.warnings = calibrationWarnings(
        calibrationEvidenceOf(thresholdedBlobs(run.frames, settings), run.tracking,
                              run.measurement.summary, video, static_cast<int>(run.frames.size())),
        settings);
    return run;
}

} // namespace

AnalysisRun runAnalysis(cv::VideoCapture& capture, const TrackerSettings& settings,
                        const VideoInfo& video, const AnalysisProgress& progress,
                        int trackingThreads) {
    return analysisOf(capture, false, settings, video, progress, trackingThreads);
}

AnalysisRun runAnalysis(cv::VideoCapture&& capture, const TrackerSettings& settings,
                        const VideoInfo& video, const AnalysisProgress& progress,
                        int trackingThreads) {
    // Released in place: a copy of a capture shares its decoder.
    return analysisOf(capture, true, settings, video, progress, trackingThreads);
}

} // namespace kestrin
