/*
 * Takes one video through decoding, tracking, measurement and calibration checks, and gathers
 * results and warnings in one AnalysisRun. Both public entry points lead to analysisOf and differ
 * only in whether the capture is closed after reading. A FrameStore links the stages: the stream
 * fills it while trackCells works through it, and its frames pass to the result once the stream
 * has finished. The order after that matters: measuring needs the tracks, the calibration warnings
 * need the blobs and the measurement, and frames are released last.
 */
#include "analysis_run.h"

#include "coded_frame_sizes.h"
#include "concentration.h"
#include "detection_pipeline.h"
#include "frame_stream.h"
#include "freed_memory.h"
#include "tracking_threads.h"

#include <algorithm>

namespace kestrin {

MeasurementInput measurementInputFor(const TrackerSettings& settings, const VideoInfo& video,
                                     const TrackingResult& tracking) {
    MeasurementInput input;
    // The static limit goes in twice, here in the calibration and again as the first class limit,
    // and the two must agree.
    input.calibration.micronsPerPixel = settings.micronsPerPixel;
    input.calibration.fps = video.fps;
    input.calibration.meanCellLength = tracking.meanCellLength;
    input.calibration.staticLimit = settings.staticLimit;
    input.limits = {settings.staticLimit, settings.lowLimit, settings.midLimit};
    input.width = video.width;
    input.height = video.height;
    input.chamberDepth = settings.chamberDepth;
    input.meanDetectionsPerFrame = tracking.meanDetectionsPerFrame;
    input.method = settings.method;
    input.region = settings.roi;
    input.cellsInRegionPerFrame =
        cellsInRegionPerFrame(tracking.frameContours, settings.roi, settings.method);
    return input;
}

std::string analysisProgressText(AnalysisPhase phase, int done, int total) {
    const char* what =
        phase == AnalysisPhase::ReadingFrames ? "Reading frames" : "Analysing frames";
    return std::string(what) + ": " + std::to_string(done) + " of " + std::to_string(total);
}

namespace {

// "4", "4-6", "4, 7-9 and 12": the frame numbers, ascending, with runs joined.
std::string frameListText(const std::vector<int>& frames) {
    std::vector<std::string> parts;
    for (std::size_t i = 0; i < frames.size();) {
        std::size_t j = i;
        // Moves j to the last frame of the run that starts at i. Only a step of exactly one
        // extends a run, so a repeated number would start a new part.
        while (j + 1 < frames.size() && frames[j + 1] == frames[j] + 1)
            ++j;
        parts.push_back(i == j ? std::to_string(frames[i])
                               : std::to_string(frames[i]) + "-" + std::to_string(frames[j]));
        i = j + 1;
    }
    std::string text;
    for (std::size_t k = 0; k < parts.size(); ++k)
        text += (k == 0 ? "" : k + 1 == parts.size() ? " and " : ", ") + parts[k];
    return text;
}

} // namespace

std::vector<CalibrationWarning> readingWarnings(const DecodeDamage& damage, int initialFrame,
                                                int frames, int promised) {
    std::vector<CalibrationWarning> warnings;
    // The damaged frames are counted from the first frame read, so the initial frame is added:
    // index 3 of a run from frame 100 is frame 103. A negative initial frame counts as 0.
    const int first = std::max(initialFrame, 0);
    if (!damage.frames.empty()) {
        std::vector<int> numbers;
        for (const int f : damage.frames)
            numbers.push_back(first + f);
        const bool one = numbers.size() == 1;
        warnings.push_back({CalibrationIssue::DamagedFrames,
                            std::string(one ? "Frame " : "Frames ") + frameListText(numbers) +
                                " of the video did not decode cleanly (the video is damaged); " +
                                (one ? "it was analysed as the decoder repaired it"
                                     : "they were analysed as the decoder repaired them")});
    }
    // At most one of the three endings is reported. The first two are left out when the run holds
    // kMaxStoredFrames, as it would have ended there anyway. first + frames is the frame that
    // broke the run: 40 frames read from 100 on are 100 to 139, so 140 is named.
    if (damage.endedOnOtherSize && frames < kMaxStoredFrames)
        warnings.push_back({CalibrationIssue::VideoEndedEarly,
                            "Frame " + std::to_string(first + frames) +
                                " of the video is coded at another size than the video's (the "
                                "video is damaged); only the " +
                                std::to_string(frames) + " frames before it were analysed"});
    else if (damage.endedOnDamage && frames < kMaxStoredFrames)
        warnings.push_back({CalibrationIssue::VideoEndedEarly,
                            "Frame " + std::to_string(first + frames) +
                                " of the video did not decode (the video is damaged); only the " +
                                std::to_string(frames) + " frames before it were analysed"});
    else if (farShortOfPromise(frames, promised))
        warnings.push_back({CalibrationIssue::VideoEndedEarly,
                            "The video ended after " + std::to_string(frames) + " of the " +
                                std::to_string(promised) +
                                " frames it promises (it is cut or damaged); only those were "
                                "analysed"});
    return warnings;
}

namespace {

// Negative sides become 0 before the conversion, which would otherwise make them huge, and the
// product is formed in size_t rather than int.
std::size_t framePixelsOf(const VideoInfo& video) {
    return static_cast<std::size_t>(std::max(video.width, 0)) *
           static_cast<std::size_t>(std::max(video.height, 0));
}

// Three bytes a pixel: 100 frames of 640 by 480 come to 92160000 bytes. This sizes the default
// look-ahead room.
std::size_t frameBytesOf(const VideoInfo& video, int frames) {
    return framePixelsOf(video) * 3 * static_cast<std::size_t>(std::max(frames, 0));
}

// Reports, on the calling thread, every frame read since the last call and then the frame
// analysed; the run's length is what the video promises until the decoders know it.
class StreamProgress {
public:
    StreamProgress(const AnalysisProgress& progress, const FrameStore& store, int promised)
        : progress_(progress), store_(store), promised_(promised) {}

    // ready() is read once, so frames that arrive during the callbacks wait for the next call.
    // Each frame gets its own report, and the total grows with read_ when the video holds more
    // than it promised.
    void framesRead() {
        for (const int ready = store_.ready(); read_ < ready;) {
            ++read_;
            progress_(AnalysisPhase::ReadingFrames, read_, std::max(promised_, read_));
        }
    }

    void frameAnalysed(int frame) {
        framesRead();
        // Once the store has ended, its count is final and replaces the promise: a video that
        // promised 100 frames and gave 80 then shows a total of 80.
        const int total = store_.ended() ? store_.ready() : std::max(promised_, frame + 1);
        progress_(AnalysisPhase::AnalysingFrames, frame + 1, total);
    }

private:
    const AnalysisProgress& progress_;
    const FrameStore& store_;
    const int promised_;
    int read_ = 0;
};

// Throws instead of returning a flag, so that a cancelled run unwinds through the destructors on
// its way out and hands back no partial result.
void stopIfCancelled(const AnalysisCancel* cancel) {
    if (cancel != nullptr && cancel->requested())
        throw AnalysisCancelled{};
}

// The frames are decoded on threads of their own, each detected as soon as it is complete.
AnalysisRun analysisOf(VideoSource& capture, bool closeAfterReading,
                       const TrackerSettings& settings, const VideoInfo& video,
                       const AnalysisProgress& progress, const AnalysisThreads& threads) {
    stopIfCancelled(threads.cancel);
    AnalysisRun run;
    // The frames left from the initial one on, from 0 up to the store's limit: 500 frames read
    // from 450 on promise at most 50. A count that is zero or negative promises none.
    const int promised =
        std::clamp(video.frameCount - std::max(settings.initialFrame, 0), 0, kMaxStoredFrames);
    const int wanted = threads.threads > 0 ? threads.threads : defaultTrackingThreads();
    StreamSource source;
    // The file that was opened: video.path names where the results go.
    source.path = video.source.empty() ? video.path : video.source;
    source.initialFrame = settings.initialFrame;
    source.promisedFrames = promised;
    source.segments = decodeSegmentsFor(capture, promised, wanted);
    // The sizes are read from the file itself, so without a known source the list stays empty. The
    // start is clamped as for the promise, which keeps entry 0 on the first frame read.
    source.codedSizes =
        video.source.empty()
            ? std::vector<cv::Size>{}
            : codedFrameSizes(video.source, std::max(settings.initialFrame, 0), kMaxStoredFrames);
    source.releaseCapture = closeAfterReading;
    source.startDecoders = threads.startDecoders;
    StreamThreads streamThreads;
    streamThreads.threads = wanted;
    streamThreads.framePixels = framePixelsOf(video);
    streamThreads.lookAheadRoom =
        threads.lookAheadRoom.value_or(defaultLookAheadRoom(frameBytesOf(video, promised)));

    // Declared before the reporter, which refers to it, and the stream, which fills it, so that it
    // is destroyed after both.
    FrameStore store(kMaxStoredFrames);
    StreamProgress reporter(progress, store, promised);
    std::function<void(int)> onAnalysed;
    // Thrown from within the linking: the pipeline and the stream stop and join their threads.
    if (progress || threads.cancel != nullptr)
        onAnalysed = [&reporter, &progress, cancel = threads.cancel](int frame) {
            // The report comes before the check, so the frame at which a cancelled run stops is
            // still reported. Without progress or a cancel request to watch, onAnalysed stays
            // empty.
            if (progress)
                reporter.frameAnalysed(frame);
            stopIfCancelled(cancel);
        };
    DecodeDamage damage;
    {
        // The stream is gone before the frames are taken from the store. Its damage is copied out
        // after finish(), since it has to outlast this scope.
        FrameStream stream(capture, source, store);
        run.tracking = trackCells(store, streamThreads, settings, video, onAnalysed);
        stream.finish();
        damage = stream.damage();
    }
    // Catches a request made after the last frame's callback, before any measuring is done.
    stopIfCancelled(threads.cancel);
    if (progress)
        reporter.framesRead();
    run.frames = store.takeFrames();
    // The decoders' freed buffers lie among the stored frames, where the allocator keeps them.
    if (closeAfterReading)
        returnFreedMemory();
    run.input = measurementInputFor(settings, video, run.tracking);
    run.measurement = measureTracks(run.tracking.tracks, run.input);
    stopIfCancelled(threads.cancel);
    // The census reads the stored frames, so it has to run before releaseFramesNotKept empties
    // them.
    run.blobs = thresholdedBlobs(run.frames, settings);
    run.warnings =
        calibrationWarnings(calibrationEvidenceOf(run.blobs, run.tracking, run.measurement.summary,
                                                  video, static_cast<int>(run.frames.size())),
                            settings);
    // Follows the calibration warnings in the list. The stored frames are the count held against
    // the promise.
    for (CalibrationWarning& warning : readingWarnings(
             damage, settings.initialFrame, static_cast<int>(run.frames.size()), promised))
        run.warnings.push_back(std::move(warning));
    // Released frames leave empty entries behind, so the vector's size still gives the length of
    // the run.
    if (threads.framesKept != FramesKept::All && !run.frames.empty()) {
        releaseFramesNotKept(run.frames, threads.framesKept);
        returnFreedMemory();
    }
    return run;
}

} // namespace

AnalysisRun runAnalysis(VideoSource& capture, const TrackerSettings& settings,
                        const VideoInfo& video, const AnalysisProgress& progress,
                        const AnalysisThreads& threads) {
    return analysisOf(capture, false, settings, video, progress, threads);
}

// Inside the function the named reference is an lvalue, so analysisOf works on the caller's own
// object and nothing is moved out of it here.
AnalysisRun runAnalysis(VideoSource&& capture, const TrackerSettings& settings,
                        const VideoInfo& video, const AnalysisProgress& progress,
                        const AnalysisThreads& threads) {
    // Released in place: a copy of a capture shares its decoder.
    return analysisOf(capture, true, settings, video, progress, threads);
}

} // namespace kestrin
