#pragma once

#include "cell_count.h"
#include "detection.h"
#include "frames.h"
#include "tracker_settings.h"

#include <opencv2/core.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace kestrin {

// One kept cell track. Element k of positions and contours belongs to analysed frame
// firstFrame + k; a coasted frame holds the predicted point and a three-point marker.
// exactPositions holds the same points as measured: with the precise method sub-pixel
// (positions are then these rounded to the nearest pixel), else equal to positions.
// filled is empty with the standard method; with the precise method it has one flag per
// position, set where the track was joined across missed frames and the point is
// interpolated (its contour is then the three-point marker).
struct Track {
    int label = 0;
    int firstFrame = 0;
    int lastFrame = 0;
    std::vector<cv::Point> positions;
    std::vector<cv::Point2f> exactPositions;
    std::vector<Contour> contours;
    std::vector<bool> filled;
};

// The longest run of missed frames the precise method joins a track across.
constexpr double kLongestClosedGapSeconds = 0.2;

// kLongestClosedGapSeconds in frames at this rate (at least 1).
int longestClosedGap(int fps);

struct TrackingResult {
    std::vector<Track> tracks; // labelled 1..N in creation order
    // Kept contours per analysed frame; with the precise method those of the blobs that
    // tracks of heads took (CellTracker::headCells).
    std::vector<std::vector<Contour>> frameContours;
    // Kept blobs per frame; with the precise method the cells they hold, as cellsSeen
    // gives them from CellTracker::headCells.
    float meanDetectionsPerFrame = 0.0f;
    float meanCellLength = 0.0f; // pixels
};

// The frame-by-frame linking behind linkDetections, for callers that have detections of
// their own. Frames are numbered 0, 1, ... in the order they are added.
class CellTracker {
public:
    // Uses searchRadius, trackLives, minTrackLength, roi and method of the settings, and
    // the video's width and height as the frame bounds.
    CellTracker(const TrackerSettings& settings, const VideoInfo& video);
    ~CellTracker();
    CellTracker(CellTracker&&) noexcept;
    CellTracker& operator=(CellTracker&&) noexcept;

    // Associates the detections of the next frame (their contours move into the tracks)
    // and advances every live track. In their order, each with the nearest free track;
    // with the precise method all at once, by the matching of least total distance. There a
    // blob that holds the predictions of two or more tracks and has grown past the blobs
    // they had is split among them first (each pixel goes to the nearest of the refined
    // centres), so that cells in contact keep their tracks. The mask is
    // sampled where a track coasts; a point outside the mask (or an empty mask) counts as
    // background.
    void addFrame(std::vector<CellDetection>&& detections, const cv::Mat& mask);

    // Calls body(i) once for every i in [0, count), perhaps several at once on other
    // threads, and returns when all calls are done (rethrowing an exception of one).
    using ParallelFor = std::function<void(int count, const std::function<void(int)>& body)>;

    // Lets addFrame advance the live tracks in blocks through parallelFor; the tracks
    // are independent there, so the result is the same as without. Empty: one thread.
    void setParallelFor(ParallelFor parallelFor);

    // The tracks trimmed to the region of interest, those shorter than minTrackLength
    // dropped and the rest labelled 1..N. The tracker is empty afterwards.
    // With the precise method a track is first judged by the shape of its blobs: it is a
    // head's when at least half of its detections had a head's shape (a part of a blob split
    // among tracks counts as one), and it is dropped otherwise, however long it is. That is
    // the median of its frames' verdicts: noise, blur or a neighbour can spoil a head's
    // outline in some frames, while debris, halos and rings keep their shape in most.
    // Then the track ends are joined to later track starts: one
    // matching of least total cost over all ends and starts, where an end may also stay an
    // end and a start a new track. An end pairs with a start up to longestClosedGap(fps)
    // missed frames later whose first point lies within a gate that grows with the gap
    // around where the end's last steps lead (and the start's first steps lead back). The
    // end's coasted points are dropped and the missed frames filled by straight
    // interpolation, flagged in Track::filled.
    std::vector<Track> finish();

    // With the precise method, from the last finish(): per frame and blob (in the order
    // addFrame took them), how many tracks of heads took the blob: 0 for one that no such
    // track took, k for a blob split among k of them. Empty with the standard method.
    const std::vector<std::vector<int>>& headCells() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The detections of a run of frames as a scheduler hands them over.
struct DetectionFeed {
    int capacity = 0; // the most frames the run may hold
    // Calls consume(f, detection) on the calling thread for f = 0, 1, ... in order, each once;
    // consume may move out of the detection.
    std::function<void(const std::function<void(int frame, DetectionResult& detection)>& consume)>
        run;
    CellTracker::ParallelFor parallelFor; // for CellTracker::setParallelFor; empty: one thread
};

// Links the detections of every frame into tracks with one Kalman filter per cell; trims the
// tracks to settings.roi and drops those shorter than minTrackLength. A run of no frames gives
// an empty result; an empty frame has no detections and its mask counts as background. Track
// positions are held against the video's width and height. progress, when set, is called on
// the calling thread after each frame with its index. The result depends on the detections
// alone, not on how the feed made them.
TrackingResult linkDetections(const DetectionFeed& feed, const TrackerSettings& settings,
                              const VideoInfo& video,
                              const std::function<void(int frame)>& progress = {});

} // namespace kestrin
