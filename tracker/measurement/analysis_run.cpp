#include "analysis_run.h"

namespace kestrin {

MeasurementInput measurementInputFor(const TrackerSettings& settings, const VideoInfo& video,
                                     const TrackingResult& tracking) {
    MeasurementInput input;
    input.calibration.micronsPerPixel = settings.micronsPerPixel;
    input.calibration.fps = video.fps;
    input.calibration.meanCellLength = tracking.meanCellLength;
    input.calibration.staticLimit = settings.staticLimit;
    input.limits = {settings.staticLimit, settings.lowLimit, settings.midLimit};
    input.width = video.width;
    input.height = video.height;
    input.chamberDepth = settings.chamberDepth;
    input.meanDetectionsPerFrame = tracking.meanDetectionsPerFrame;
    return input;
}

AnalysisRun runAnalysis(cv::VideoCapture& capture, const TrackerSettings& settings,
                        const VideoInfo& video) {
    AnalysisRun run;
    run.frames = readFrames(capture, settings.initialFrame);
    run.tracking = trackCells(run.frames, settings, video);
    run.input = measurementInputFor(settings, video, run.tracking);
    run.measurement = measureTracks(run.tracking.tracks, run.input);
    return run;
}

} // namespace kestrin
