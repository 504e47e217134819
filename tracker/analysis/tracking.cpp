#include "tracking.h"

#include "assignment.h"
#include "cell_count.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace kestrin {
namespace {

enum class TrackStatus { Ended = 0, Coasting = 1, Matched = 2 };

// Working record of one track while the frames are linked.
struct TrackState {
    cv::KalmanFilter filter;
    cv::Point2f predicted; // where the next frame's detection is looked for
    float gateRadius = 0;  // the track accepts only detections closer than this
    int lives = 0;         // miss credit, reset at every match
    TrackStatus status = TrackStatus::Matched;
    bool matched = false;        // matched in the current frame
    float lastArea = 0.0f;       // of the blob last matched
    std::vector<bool> confirmed; // per position: how far back an ended track is cut
    std::vector<bool> measured;  // per position: a detection, not a coasted point
    // With the precise method: the frame and blob of each detection, and how many of them
    // had a head's shape.
    std::vector<std::pair<int, int>> blobs;
    int headShapedBlobs = 0;
    // The track's own 4 x 1 measurement, so that tracks can be advanced at once.
    cv::Mat measurement = cv::Mat(4, 1, CV_32F);

    void setMeasurement(const cv::Point2f& p, const cv::Point2f& v) {
        float* m = measurement.ptr<float>();
        m[0] = p.x;
        m[1] = p.y;
        m[2] = v.x;
        m[3] = v.y;
    }
};

// The position part of a filter state: exact with sub-pixel positions, else truncated
// toward zero to whole pixels.
cv::Point2f statePoint(const cv::Mat& state, bool subPixel) {
    const float x = state.at<float>(0);
    const float y = state.at<float>(1);
    if (subPixel) {
        return {x, y};
    }
    return {static_cast<float>(static_cast<int>(x)), static_cast<float>(static_cast<int>(y))};
}

// The pixel of a position: the nearest for sub-pixel positions; whole-pixel ones are exact.
cv::Point pixelOf(const cv::Point2f& p) {
    return {cvRound(p.x), cvRound(p.y)};
}

// The three-point marker drawn where a track coasted.
Contour coastMarker(const cv::Point& q) {
    return {{q.x - 2, q.y - 2}, {q.x, q.y + 3}, {q.x + 2, q.y - 2}};
}

// A quarter of the displacement over the last up to four frame steps.
cv::Point2f velocityEstimate(const std::vector<cv::Point2f>& positions) {
    const int n = static_cast<int>(positions.size());
    if (n == 1) {
        return {0.0f, 0.0f};
    }
    const cv::Point2f step = positions[n - 1] - positions[std::max(0, n - 5)];
    return {0.25f * step.x, 0.25f * step.y};
}

bool onMask(const cv::Mat& mask, const cv::Point& p) {
    return p.x >= 0 && p.y >= 0 && p.x < mask.cols && p.y < mask.rows &&
           mask.at<uchar>(p.y, p.x) != 0;
}

} // namespace

struct CellTracker::State {
    int searchRadius;
    int trackLives;
    int minTrackLength;
    RegionOfInterest roi;
    int width;
    int height;
    int fps;
    bool precise;

    int frame = 0;
    std::vector<Track> tracks;
    std::vector<TrackState> states; // parallel to tracks
    ParallelFor parallelFor;
    std::vector<int> liveTracks; // scratch of addFrame
    static constexpr int tracksPerBlock = 4;

    State(const TrackerSettings& settings, const VideoInfo& video)
        : searchRadius(settings.searchRadius), trackLives(settings.trackLives),
          minTrackLength(settings.minTrackLength), roi(settings.roi), width(video.width),
          height(video.height), fps(video.fps),
          precise(settings.method == MeasurementMethod::Precise) {}

    // The sub-pixel position with the precise method, else the whole-pixel centroid.
    cv::Point2f positionOf(const CellDetection& detection) const {
        return precise ? detection.position : cv::Point2f(detection.centroid);
    }
    float gateOf(const CellDetection& detection) const {
        return std::max(detection.size, static_cast<float>(searchRadius));
    }
    void associate(CellDetection& detection, int f);
    void associateAll(std::vector<CellDetection>& detections, int f);
    void splitSharedBlobs(std::vector<CellDetection>& detections, std::vector<int>& blobOf);
    std::vector<std::vector<int>> headCells; // per frame and blob, see CellTracker::headCells
    void keepTracksOfHeads();
    void fillBetween(Track& track, std::size_t from, std::size_t to) const;
    void fillCoastedRuns(Track& track, const TrackState& state) const;
    void closeGaps();
    void continueTrack(int t, CellDetection& detection, int f);
    void startTrack(CellDetection& detection, int f);
    void appendPosition(Track& track, const cv::Point2f& p) const;
    void update(Track& track, TrackState& state, const cv::Mat& mask);
    void coast(Track& track, TrackState& state, const cv::Point2f& v, const cv::Mat& mask);
    void filterAndTestEnd(Track& track, TrackState& state, const cv::Point2f& v);
    void cutBack(Track& track, TrackState& state);
    void trimToRegion(Track& track) const;
};

namespace {

// Constant-velocity model, state and measurement (x, y, vx, vy), one frame per step.
cv::KalmanFilter newFilter(const cv::Point2f& position) {
    cv::KalmanFilter filter(4, 4, 0, CV_32F);
    // x(0) = (x, y, 0, 0)
    filter.statePre.at<float>(0) = position.x;
    filter.statePre.at<float>(1) = position.y;
    filter.statePre.copyTo(filter.statePost);
    // A: x' = x + vx, y' = y + vy, v' = v
    filter.transitionMatrix.at<float>(0, 2) = 1.0f;
    filter.transitionMatrix.at<float>(1, 3) = 1.0f;
    // H = I, Q = 10 I, R = 10 I, P(0) = 0.1 I. P'(0) stays zero, so the first
    // correction has zero gain and leaves P = 0; the next prediction makes P' = Q.
    cv::setIdentity(filter.measurementMatrix);
    cv::setIdentity(filter.processNoiseCov, cv::Scalar::all(10));
    cv::setIdentity(filter.measurementNoiseCov, cv::Scalar::all(10));
    cv::setIdentity(filter.errorCovPost, cv::Scalar::all(0.1));
    return filter;
}

} // namespace

// The nearest track within both gates that is live and not yet taken in this frame
// continues with the detection; ties go to the track earlier in the list.
namespace {

float distanceBetween(const cv::Point2f& a, const cv::Point2f& b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

} // namespace

void CellTracker::State::associate(CellDetection& detection, int f) {
    float best = gateOf(detection);
    int chosen = -1;
    for (int j = 0; j < static_cast<int>(states.size()); ++j) {
        const TrackState& candidate = states[j];
        if (candidate.matched || candidate.status == TrackStatus::Ended) {
            continue;
        }
        const float distance = distanceBetween(positionOf(detection), candidate.predicted);
        if (distance < best && distance < candidate.gateRadius) {
            chosen = j;
            best = distance;
        }
    }
    if (chosen < 0) {
        startTrack(detection, f);
        return;
    }
    continueTrack(chosen, detection, f);
}

// The live tracks and the detections of the frame matched at once: every pair within both
// gates may match at the cost of its distance, and the matching pairs off as many as it can
// at the least total distance. Detections left over start tracks, in their order.
void CellTracker::State::associateAll(std::vector<CellDetection>& detections, int f) {
    headCells.emplace_back(detections.size(), 0);
    std::vector<int> blobOf(detections.size());
    for (std::size_t d = 0; d < blobOf.size(); ++d) {
        blobOf[d] = static_cast<int>(d);
    }
    splitSharedBlobs(detections, blobOf);
    const auto noteBlob = [&](TrackState& state, std::size_t d) {
        state.blobs.emplace_back(f, blobOf[d]);
        state.headShapedBlobs += detections[d].headShaped ? 1 : 0;
    };
    std::vector<int> live;
    std::vector<AllowedPair> pairs;
    for (int j = 0; j < static_cast<int>(states.size()); ++j) {
        const TrackState& candidate = states[j];
        if (candidate.status == TrackStatus::Ended) {
            continue;
        }
        const int row = static_cast<int>(live.size());
        live.push_back(j);
        for (int d = 0; d < static_cast<int>(detections.size()); ++d) {
            const float distance = distanceBetween(detections[d].position, candidate.predicted);
            if (distance < gateOf(detections[d]) && distance < candidate.gateRadius) {
                pairs.push_back({row, d, static_cast<double>(distance)});
            }
        }
    }
    const int count = static_cast<int>(detections.size());
    const std::vector<int> matched =
        minimumCostMatching(static_cast<int>(live.size()), count, pairs);
    std::vector<bool> taken(detections.size(), false);
    for (std::size_t row = 0; row < live.size(); ++row) {
        if (matched[row] >= 0) {
            const auto d = static_cast<std::size_t>(matched[row]);
            taken[d] = true;
            noteBlob(states[static_cast<std::size_t>(live[row])], d);
            continueTrack(live[row], detections[d], f);
        }
    }
    for (std::size_t d = 0; d < detections.size(); ++d) {
        if (!taken[d]) {
            startTrack(detections[d], f);
            noteBlob(states.back(), d);
        }
    }
}

void CellTracker::State::continueTrack(int t, CellDetection& detection, int f) {
    Track& track = tracks[t];
    TrackState& state = states[t];
    track.lastFrame = f;
    state.matched = true;
    state.status = TrackStatus::Matched;
    appendPosition(track, positionOf(detection));
    state.gateRadius = gateOf(detection);
    state.lives = trackLives;
    state.lastArea = detection.area;
    state.confirmed.push_back(true);
    state.measured.push_back(true);
    track.contours.push_back(std::move(detection.contour));
}

void CellTracker::State::appendPosition(Track& track, const cv::Point2f& p) const {
    track.positions.push_back(pixelOf(p));
    track.exactPositions.push_back(p);
}

void CellTracker::State::startTrack(CellDetection& detection, int f) {
    Track track;
    track.firstFrame = f;
    track.lastFrame = f;
    appendPosition(track, positionOf(detection));
    track.contours.push_back(std::move(detection.contour));
    tracks.push_back(std::move(track));

    TrackState state;
    state.filter = newFilter(positionOf(detection));
    state.predicted = positionOf(detection);
    state.gateRadius = gateOf(detection);
    state.lives = trackLives;
    state.lastArea = detection.area;
    state.status = TrackStatus::Matched;
    state.matched = true;
    state.confirmed.push_back(true);
    state.measured.push_back(true);
    states.push_back(std::move(state));
}

namespace {

// A blob shared by tracks grows past the larger of the blobs they had by this factor: two
// heads side by side, overlapping by up to a third of each.
constexpr float kSharedBlobGrowth = 1.25f;
constexpr int kSplitRefinements = 3;

bool insideOrOnContour(const Contour& contour, const cv::Point2f& p) {
    return contour.size() >= 3 && cv::pointPolygonTest(contour, p, true) >= -1.0;
}

// The pixels of the filled contour, each given to the nearest of the centres, which are then
// moved to the mean of their pixels a few times. Returns the centres and their pixel counts.
std::vector<std::pair<cv::Point2f, int>> splitAmong(const Contour& contour,
                                                    std::vector<cv::Point2f> centres) {
    const cv::Rect box = cv::boundingRect(contour);
    cv::Mat filled = cv::Mat::zeros(box.size(), CV_8U);
    const cv::Point* points = contour.data();
    const int count = static_cast<int>(contour.size());
    cv::fillPoly(filled, &points, &count, 1, cv::Scalar(255), cv::LINE_8, 0, -box.tl());
    std::vector<cv::Point2f> pixels;
    for (int y = 0; y < filled.rows; ++y) {
        const uchar* row = filled.ptr<uchar>(y);
        for (int x = 0; x < filled.cols; ++x) {
            if (row[x] != 0) {
                pixels.emplace_back(static_cast<float>(box.x + x), static_cast<float>(box.y + y));
            }
        }
    }
    std::vector<std::pair<cv::Point2f, int>> parts(centres.size(), {{0.0f, 0.0f}, 0});
    for (int pass = 0; pass < kSplitRefinements; ++pass) {
        std::vector<cv::Point2d> sums(centres.size(), {0.0, 0.0});
        std::vector<int> counts(centres.size(), 0);
        for (const cv::Point2f& p : pixels) {
            std::size_t nearest = 0;
            float best = INFINITY;
            for (std::size_t c = 0; c < centres.size(); ++c) {
                const cv::Point2f d = p - centres[c];
                const float distance = d.x * d.x + d.y * d.y;
                if (distance < best) {
                    best = distance;
                    nearest = c;
                }
            }
            sums[nearest] += cv::Point2d(p);
            ++counts[nearest];
        }
        for (std::size_t c = 0; c < centres.size(); ++c) {
            if (counts[c] > 0) {
                centres[c] = cv::Point2f(sums[c] / counts[c]);
            }
            parts[c] = {centres[c], counts[c]};
        }
    }
    return parts;
}

} // namespace

// The parts of a split blob are appended to the detections, and the index of the blob they
// came from to blobOf. Each part counts as head-shaped: the blob's outline is that of several
// cells in contact, not of one.
void CellTracker::State::splitSharedBlobs(std::vector<CellDetection>& detections,
                                          std::vector<int>& blobOf) {
    const std::size_t original = detections.size();
    std::vector<const TrackState*> matched;
    for (const TrackState& state : states) {
        if (state.status == TrackStatus::Matched) {
            matched.push_back(&state);
        }
    }
    for (std::size_t d = 0; d < original; ++d) {
        std::vector<cv::Point2f> predictions;
        float largest = 0.0f;
        // Within a pixel of the contour's box first: the polygon test costs far more.
        const cv::Rect2f box = cv::Rect2f(cv::boundingRect(detections[d].contour)) +
                               cv::Size2f(2.0f, 2.0f) - cv::Point2f(1.0f, 1.0f);
        for (const TrackState* state : matched) {
            if (box.contains(state->predicted) &&
                insideOrOnContour(detections[d].contour, state->predicted)) {
                predictions.push_back(state->predicted);
                largest = std::max(largest, state->lastArea);
            }
        }
        if (predictions.size() < 2 || detections[d].area < kSharedBlobGrowth * largest) {
            continue;
        }
        const std::vector<std::pair<cv::Point2f, int>> parts =
            splitAmong(detections[d].contour, predictions);
        int total = 0;
        for (const auto& part : parts) {
            total += part.second;
        }
        if (total <= 0 ||
            std::any_of(parts.begin(), parts.end(), [](const auto& p) { return p.second == 0; })) {
            continue;
        }
        const CellDetection whole = detections[d];
        for (std::size_t k = 0; k < parts.size(); ++k) {
            CellDetection part = whole;
            part.position = parts[k].first;
            part.area =
                whole.area * static_cast<float>(parts[k].second) / static_cast<float>(total);
            part.headShaped = true;
            if (k == 0) {
                detections[d] = std::move(part);
            } else {
                detections.push_back(std::move(part));
                blobOf.push_back(static_cast<int>(d));
            }
        }
    }
}

namespace {

// One track's ends as the gap closing sees them: its last detection (coasted points after it
// do not count) and its first, with the velocity of the steps next to each.
struct TrackEnds {
    int firstFrame = 0;
    int lastFrame = 0; // of the last detection
    cv::Point2f first;
    cv::Point2f last;
    cv::Point2f firstVelocity;
    cv::Point2f lastVelocity;
};

// The frame of a track's last detection: an ended track may have been cut back before it.
int lastDetected(const Track& track) {
    return std::min(track.lastFrame,
                    track.firstFrame + static_cast<int>(track.exactPositions.size()) - 1);
}

TrackEnds endsOf(const Track& track) {
    TrackEnds ends;
    ends.firstFrame = track.firstFrame;
    ends.lastFrame = lastDetected(track);
    const std::vector<cv::Point2f> head(track.exactPositions.begin(),
                                        track.exactPositions.begin() +
                                            (ends.lastFrame - track.firstFrame + 1));
    ends.first = head.front();
    ends.last = head.back();
    ends.lastVelocity = velocityEstimate(head);
    std::vector<cv::Point2f> reversed(head.rbegin(), head.rend());
    ends.firstVelocity = -velocityEstimate(reversed);
    return ends;
}

} // namespace

int longestClosedGap(int fps) {
    return std::max(1, static_cast<int>(std::lround(kLongestClosedGapSeconds * fps)));
}

// Straight interpolation between the points of positions from and to, flagged as filled.
void CellTracker::State::fillBetween(Track& track, std::size_t from, std::size_t to) const {
    const cv::Point2f a = track.exactPositions[from];
    const cv::Point2f b = track.exactPositions[to];
    const float steps = static_cast<float>(to - from);
    for (std::size_t k = from + 1; k < to; ++k) {
        const cv::Point2f p = a + (static_cast<float>(k - from) / steps) * (b - a);
        track.exactPositions[k] = p;
        track.positions[k] = pixelOf(p);
        track.contours[k] = coastMarker(pixelOf(p));
        track.filled[k] = true;
    }
}

// The points a track coasted through between two of its detections become interpolated
// ones, and the coasted points after its last detection go.
void CellTracker::State::fillCoastedRuns(Track& track, const TrackState& state) const {
    const std::size_t detected =
        static_cast<std::size_t>(lastDetected(track) - track.firstFrame) + 1;
    track.positions.resize(detected);
    track.exactPositions.resize(detected);
    track.contours.resize(detected);
    track.filled.assign(detected, false);
    std::size_t previous = 0;
    for (std::size_t k = 1; k < detected && k < state.measured.size(); ++k) {
        if (state.measured[k]) {
            if (k > previous + 1) {
                fillBetween(track, previous, k);
            }
            previous = k;
        }
    }
}

// Drops the tracks that had a head's shape in fewer than half of their detections, and
// counts the blobs of the others in headCells.
void CellTracker::State::keepTracksOfHeads() {
    std::size_t kept = 0;
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        TrackState& state = states[t];
        if (2 * static_cast<std::size_t>(state.headShapedBlobs) < state.blobs.size()) {
            continue;
        }
        for (const auto& [frame, blob] : state.blobs) {
            ++headCells[static_cast<std::size_t>(frame)][static_cast<std::size_t>(blob)];
        }
        if (kept != t) {
            tracks[kept] = std::move(tracks[t]);
            states[kept] = std::move(state);
        }
        ++kept;
    }
    tracks.erase(tracks.begin() + static_cast<std::ptrdiff_t>(kept), tracks.end());
    states.erase(states.begin() + static_cast<std::ptrdiff_t>(kept), states.end());
}

void CellTracker::State::closeGaps() {
    const int count = static_cast<int>(tracks.size());
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        fillCoastedRuns(tracks[t], states[t]);
    }
    if (count < 2) {
        return;
    }
    std::vector<TrackEnds> ends;
    ends.reserve(tracks.size());
    for (const Track& track : tracks) {
        ends.push_back(endsOf(track));
    }
    const int longestGap = longestClosedGap(fps);
    // Rows: the ends, then one "new track" row per start; columns: the starts, then one
    // "end here" column per end. A join costs its distance over its gate (below 1), an end
    // left an end or a start left new half of that. The "new track" row of a start may take
    // the "end here" column of any end that could join it, at no cost, so that every row and
    // column is matched and only the joins and the alternatives decide.
    std::vector<AllowedPair> pairs;
    const std::vector<int> byStart = [&] {
        std::vector<int> order(tracks.size());
        for (int i = 0; i < count; ++i) {
            order[static_cast<std::size_t>(i)] = i;
        }
        std::sort(order.begin(), order.end(), [&](int a, int b) {
            return ends[static_cast<std::size_t>(a)].firstFrame <
                   ends[static_cast<std::size_t>(b)].firstFrame;
        });
        return order;
    }();
    constexpr double kAlternative = 0.5;
    for (int e = 0; e < count; ++e) {
        const TrackEnds& end = ends[static_cast<std::size_t>(e)];
        pairs.push_back({e, count + e, kAlternative});
        pairs.push_back({count + e, e, kAlternative});
        const auto from =
            std::upper_bound(byStart.begin(), byStart.end(), end.lastFrame, [&](int frame, int t) {
                return frame < ends[static_cast<std::size_t>(t)].firstFrame;
            });
        const float speed = std::sqrt(end.lastVelocity.dot(end.lastVelocity));
        for (auto it = from; it != byStart.end(); ++it) {
            const int s = *it;
            const TrackEnds& start = ends[static_cast<std::size_t>(s)];
            const int steps = start.firstFrame - end.lastFrame;
            if (steps - 1 > longestGap) {
                break;
            }
            if (s == e) {
                continue;
            }
            const float k = static_cast<float>(steps);
            const float forward = distanceBetween(end.last + k * end.lastVelocity, start.first);
            const float backward = distanceBetween(start.first - k * start.firstVelocity, end.last);
            const float gate = static_cast<float>(searchRadius) + (k - 1.0f) * (speed + 1.0f);
            const float cost = 0.5f * (forward + backward);
            if (forward < gate && cost < gate) {
                pairs.push_back({e, s, static_cast<double>(cost / gate)});
                pairs.push_back({count + s, count + e, 0.0});
            }
        }
    }
    const std::vector<int> matched = minimumCostMatching(2 * count, 2 * count, pairs);
    std::vector<int> next(tracks.size(), -1);
    std::vector<bool> joined(tracks.size(), false);
    for (int e = 0; e < count; ++e) {
        const int s = matched[static_cast<std::size_t>(e)];
        if (s >= 0 && s < count) {
            next[static_cast<std::size_t>(e)] = s;
            joined[static_cast<std::size_t>(s)] = true;
        }
    }
    std::vector<Track> kept;
    kept.reserve(tracks.size());
    for (int t = 0; t < count; ++t) {
        if (joined[static_cast<std::size_t>(t)]) {
            continue;
        }
        Track track = std::move(tracks[static_cast<std::size_t>(t)]);
        for (int n = next[static_cast<std::size_t>(t)]; n >= 0;
             n = next[static_cast<std::size_t>(n)]) {
            Track& later = tracks[static_cast<std::size_t>(n)];
            const int last = lastDetected(track);
            const std::size_t detected = static_cast<std::size_t>(last - track.firstFrame) + 1;
            track.positions.resize(detected);
            track.exactPositions.resize(detected);
            track.contours.resize(detected);
            track.filled.resize(detected);
            const cv::Point2f from = track.exactPositions.back();
            const cv::Point2f to = later.exactPositions.front();
            const int steps = later.firstFrame - last;
            for (int k = 1; k < steps; ++k) {
                const float w = static_cast<float>(k) / static_cast<float>(steps);
                const cv::Point2f p = from + w * (to - from);
                appendPosition(track, p);
                track.contours.push_back(coastMarker(pixelOf(p)));
                track.filled.push_back(true);
            }
            track.positions.insert(track.positions.end(), later.positions.begin(),
                                   later.positions.end());
            track.exactPositions.insert(track.exactPositions.end(), later.exactPositions.begin(),
                                        later.exactPositions.end());
            std::move(later.contours.begin(), later.contours.end(),
                      std::back_inserter(track.contours));
            track.filled.insert(track.filled.end(), later.filled.begin(), later.filled.end());
            track.lastFrame = later.lastFrame;
        }
        kept.push_back(std::move(track));
    }
    tracks = std::move(kept);
}

// Advances one track that is still live: coasting when it found no detection, then the
// filter step and the end test.
void CellTracker::State::update(Track& track, TrackState& state, const cv::Mat& mask) {
    const cv::Point2f v = velocityEstimate(track.exactPositions);
    if (!state.matched) {
        coast(track, state, v, mask);
    }
    filterAndTestEnd(track, state, v);
}

// The track runs a correct/predict cycle on its previous position with the evidence of
// the mask there, and holds the predicted point for this frame.
void CellTracker::State::coast(Track& track, TrackState& state, const cv::Point2f& v,
                               const cv::Mat& mask) {
    state.status = TrackStatus::Coasting;
    state.gateRadius += std::sqrt(v.x * v.x + v.y * v.y) + 1.0f;
    const cv::Point2f last = track.exactPositions.back();
    if (last.x >= static_cast<float>(width) || last.x < 0.0f ||
        last.y >= static_cast<float>(height) || last.y < 0.0f) {
        state.lives -= 2;
        state.setMeasurement(last, {0.0f, 0.0f});
        state.confirmed.push_back(true);
    } else if (onMask(mask, pixelOf(last))) {
        state.lives -= 1;
        state.setMeasurement(last, v);
        state.confirmed.push_back(true);
    } else {
        state.lives -= 2;
        state.setMeasurement(last, v);
        state.confirmed.push_back(false);
    }
    state.measured.push_back(false);
    state.filter.correct(state.measurement);
    const cv::Point2f q = statePoint(state.filter.predict(), precise);
    appendPosition(track, q);
    track.contours.push_back(coastMarker(pixelOf(q)));
}

void CellTracker::State::filterAndTestEnd(Track& track, TrackState& state, const cv::Point2f& v) {
    // x(k) = x'(k) + K (z - H x'(k)) with z = (last position, v)
    state.setMeasurement(track.exactPositions.back(), v);
    const cv::Point2f corrected = statePoint(state.filter.correct(state.measurement), precise);
    // x'(k+1) = A x(k)
    state.predicted = statePoint(state.filter.predict(), precise);
    // A corrected coordinate equal to the width or height still counts as inside.
    const bool left = corrected.x < 0.0f || corrected.y < 0.0f ||
                      corrected.x > static_cast<float>(width) ||
                      corrected.y > static_cast<float>(height);
    if (left || state.lives <= 0) {
        state.status = TrackStatus::Ended;
        state.lives = 0;
        cutBack(track, state);
    }
}

// Removes the trailing positions that no evidence supports, then one more: the last
// position whose flag is set. A track keeps at least one position. With the precise method
// every coasted point after the last detection goes, and the detection stays.
void CellTracker::State::cutBack(Track& track, TrackState& state) {
    if (precise) {
        // The coasted points after the last detection are predictions only; the detection
        // itself is the track's last measured point and stays, for the gap closing to join.
        const std::size_t detected =
            static_cast<std::size_t>(track.lastFrame - track.firstFrame) + 1;
        while (track.positions.size() > detected) {
            track.positions.pop_back();
            track.exactPositions.pop_back();
            track.contours.pop_back();
            state.confirmed.pop_back();
            state.measured.pop_back();
        }
        return;
    }
    bool supported = false;
    do {
        supported = state.confirmed.back();
        if (track.positions.size() <= 1) {
            break;
        }
        track.positions.pop_back();
        track.exactPositions.pop_back();
        track.contours.pop_back();
        state.confirmed.pop_back();
    } while (!supported);
}

// Head and tail trim to the inclusive region; positions between the first and the last
// inside position stay whatever their place.
void CellTracker::State::trimToRegion(Track& track) const {
    std::size_t head = 0;
    while (head < track.positions.size() && !roi.contains(track.positions[head])) {
        ++head;
        if (track.positions.size() - head <= 1) {
            break;
        }
    }
    track.positions.erase(track.positions.begin(), track.positions.begin() + head);
    track.exactPositions.erase(track.exactPositions.begin(), track.exactPositions.begin() + head);
    track.contours.erase(track.contours.begin(), track.contours.begin() + head);
    if (!track.filled.empty()) {
        track.filled.erase(track.filled.begin(), track.filled.begin() + head);
    }
    track.firstFrame += static_cast<int>(head);
    while (!track.positions.empty() && !roi.contains(track.positions.back())) {
        track.positions.pop_back();
        track.exactPositions.pop_back();
        track.contours.pop_back();
        if (!track.filled.empty()) {
            track.filled.pop_back();
        }
        --track.lastFrame;
    }
}

CellTracker::CellTracker(const TrackerSettings& settings, const VideoInfo& video)
    : state_(std::make_unique<State>(settings, video)) {}

CellTracker::~CellTracker() = default;
CellTracker::CellTracker(CellTracker&&) noexcept = default;
CellTracker& CellTracker::operator=(CellTracker&&) noexcept = default;

void CellTracker::addFrame(std::vector<CellDetection>&& detections, const cv::Mat& mask) {
    State& s = *state_;
    const int f = s.frame++;
    if (f == 0) {
        s.headCells.clear();
    }
    if (s.precise) {
        s.associateAll(detections, f);
    } else {
        for (CellDetection& detection : detections) {
            s.associate(detection, f);
        }
    }
    // Includes the tracks started in this frame; ended tracks only lose the flag. Each
    // live track's update touches nothing but its own track and state, so the order in
    // which they run does not matter.
    s.liveTracks.clear();
    for (std::size_t t = 0; t < s.tracks.size(); ++t) {
        if (s.states[t].lives > 0) {
            s.liveTracks.push_back(static_cast<int>(t));
        } else {
            s.states[t].matched = false;
        }
    }
    const int liveCount = static_cast<int>(s.liveTracks.size());
    const auto updateBlock = [&s, &mask, liveCount](int block) {
        const int end = std::min(liveCount, (block + 1) * State::tracksPerBlock);
        for (int i = block * State::tracksPerBlock; i < end; ++i) {
            const auto t = static_cast<std::size_t>(s.liveTracks[static_cast<std::size_t>(i)]);
            s.update(s.tracks[t], s.states[t], mask);
            s.states[t].matched = false;
        }
    };
    const int blocks = (liveCount + State::tracksPerBlock - 1) / State::tracksPerBlock;
    if (s.parallelFor && blocks > 1) {
        s.parallelFor(blocks, updateBlock);
    } else {
        for (int block = 0; block < blocks; ++block) {
            updateBlock(block);
        }
    }
}

const std::vector<std::vector<int>>& CellTracker::headCells() const {
    return state_->headCells;
}

void CellTracker::setParallelFor(ParallelFor parallelFor) {
    state_->parallelFor = std::move(parallelFor);
}

std::vector<Track> CellTracker::finish() {
    State& s = *state_;
    if (s.precise) {
        s.keepTracksOfHeads();
        s.closeGaps();
    }
    s.states.clear();
    std::vector<Track> kept;
    for (Track& track : s.tracks) {
        s.trimToRegion(track);
        if (static_cast<int>(track.positions.size()) < s.minTrackLength) {
            continue;
        }
        track.label = static_cast<int>(kept.size()) + 1;
        kept.push_back(std::move(track));
    }
    s.tracks.clear();
    s.frame = 0;
    return kept;
}

namespace {

// What the statistics of the run take from one frame.
struct FrameStatistics {
    int detections = 0;
    float lengthSum = 0.0f;
};

// meanDetectionsPerFrame += c / N; meanCellLength += (sum of lengths) / (c N), frame by frame.
void addDetectionStatistics(const std::vector<FrameStatistics>& frames, TrackingResult& result) {
    const float n = static_cast<float>(frames.size());
    for (const FrameStatistics& frame : frames) {
        const int c = frame.detections;
        result.meanDetectionsPerFrame += static_cast<float>(c) / n;
        if (c > 0) {
            result.meanCellLength += frame.lengthSum / (static_cast<float>(c) * n);
        }
    }
}

FrameStatistics statisticsOf(const std::vector<CellDetection>& detections) {
    FrameStatistics statistics;
    statistics.detections = static_cast<int>(detections.size());
    for (const CellDetection& detection : detections) {
        statistics.lengthSum += detection.lengthEstimate;
    }
    return statistics;
}

// blobLengths, when given, collects the length estimate of every detection, per frame.
void linkFrame(DetectionResult& detection, CellTracker& tracker, TrackingResult& result,
               std::vector<FrameStatistics>& statistics,
               std::vector<std::vector<float>>* blobLengths) {
    statistics.push_back(statisticsOf(detection.detections));
    if (blobLengths != nullptr) {
        std::vector<float>& lengths = blobLengths->emplace_back();
        for (const CellDetection& d : detection.detections) {
            lengths.push_back(d.lengthEstimate);
        }
    }
    result.frameContours.push_back(std::move(detection.contours));
    tracker.addFrame(std::move(detection.detections), detection.mask);
}

// Only the blobs that tracks of heads took stay in the frame's contours and statistics.
void keepBlobsOfHeads(const std::vector<std::vector<int>>& headCells,
                      const std::vector<std::vector<float>>& blobLengths, TrackingResult& result,
                      std::vector<FrameStatistics>& statistics) {
    for (std::size_t f = 0; f < statistics.size(); ++f) {
        const std::vector<int>& cells = headCells[f];
        std::vector<Contour>& contours = result.frameContours[f];
        FrameStatistics kept;
        std::size_t next = 0;
        for (std::size_t b = 0; b < cells.size(); ++b) {
            if (cells[b] > 0) {
                ++kept.detections;
                kept.lengthSum += blobLengths[f][b];
                if (next != b) {
                    contours[next] = std::move(contours[b]);
                }
                ++next;
            }
        }
        contours.resize(next);
        statistics[f] = kept;
    }
}

} // namespace

TrackingResult linkDetections(const DetectionFeed& feed, const TrackerSettings& settings,
                              const VideoInfo& video,
                              const std::function<void(int frame)>& progress) {
    TrackingResult result;
    CellTracker tracker(settings, video);
    if (feed.parallelFor) {
        tracker.setParallelFor(feed.parallelFor);
    }
    result.frameContours.reserve(static_cast<std::size_t>(feed.capacity));
    std::vector<FrameStatistics> statistics;
    statistics.reserve(static_cast<std::size_t>(feed.capacity));
    // With the precise method a blob counts only once the tracks have been judged heads or not.
    const bool precise = settings.method == MeasurementMethod::Precise;
    std::vector<std::vector<float>> blobLengths;
    feed.run([&](int f, DetectionResult& detection) {
        linkFrame(detection, tracker, result, statistics, precise ? &blobLengths : nullptr);
        if (progress) {
            progress(f);
        }
    });
    const int frameCount = static_cast<int>(statistics.size());
    if (frameCount == 0) {
        return {};
    }
    result.tracks = tracker.finish();
    if (precise) {
        keepBlobsOfHeads(tracker.headCells(), blobLengths, result, statistics);
    }
    addDetectionStatistics(statistics, result);
    if (precise) {
        result.meanDetectionsPerFrame =
            static_cast<float>(cellsSeen(tracker.headCells()) / static_cast<double>(frameCount));
    }
    return result;
}

} // namespace kestrin
