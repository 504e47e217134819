/*
 * Joins detection to linking: a DetectionPipeline produces the detections and linkDetections draws
 * them through a DetectionFeed of callbacks. Both trackCells overloads build a pipeline on their
 * own stack and pass it to the same helper, differing only in where the frames come from.
 */
#include "tracking_threads.h"

#include "detection_pipeline.h"

namespace kestrin {
namespace {

// The pipeline's detections as the linking takes them; with more than one thread the idle
// workers also advance the live tracks.
TrackingResult trackWith(DetectionPipeline& pipeline, int capacity, const TrackerSettings& settings,
                         const VideoInfo& video, const std::function<void(int frame)>& progress) {
    DetectionFeed feed;
    feed.capacity = capacity;
    // The callbacks hold the pipeline by reference; this is sound because it belongs to the
    // caller's frame and outlives linkDetections.
    feed.run = [&pipeline](const DetectionPipeline::Consumer& consume) { pipeline.run(consume); };
    if (pipeline.threads() > 1) {
        feed.parallelFor = [&pipeline](int count, const std::function<void(int)>& body) {
            pipeline.parallelFor(count, body);
        };
    }
    return linkDetections(feed, settings, video, progress);
}

} // namespace

TrackingResult trackCells(const std::vector<cv::Mat>& frames, const TrackerSettings& settings,
                          const VideoInfo& video, const std::function<void(int frame)>& progress,
                          int threads) {
    // An empty run returns a default result before a pipeline is built, and progress is not
    // called.
    if (frames.empty()) {
        return {};
    }
    DetectionPipeline pipeline(frames, settings, threads);
    return trackWith(pipeline, static_cast<int>(frames.size()), settings, video, progress);
}

TrackingResult trackCells(FrameStore& frames, const StreamThreads& threads,
                          const TrackerSettings& settings, const VideoInfo& video,
                          const std::function<void(int frame)>& progress) {
    DetectionPipeline pipeline(frames, threads.framePixels, settings, threads.threads,
                               threads.lookAheadRoom);
    // Frames may still be arriving, so the feed is sized by the store's capacity, not by a count
    // of finished frames.
    return trackWith(pipeline, frames.capacity(), settings, video, progress);
}

} // namespace kestrin
