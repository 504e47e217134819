/*
 * Paints detections, tracks, the region of interest and the selection onto BGR pictures of video
 * frames, and finds the track that a click picks. drawOverlaysInto copies the frame, outlines the
 * detections and hands each shown track to drawTrack, which looks up the track's position in that
 * frame and adds body, path and label. trackNear and drawSelectionMark share the helpers for class
 * visibility, frame position and trail length, so a change to one of those alters painting and
 * picking together. Track i and parameter row i belong together, and loops stop at the shorter
 * list. No state is kept between calls.
 */
#include "overlays.h"

#include "frames.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

namespace kestrin {
namespace {

// The column of a parameter row that is read here as the track's speed; it has to follow the row
// layout.
constexpr int kVclColumn = 3;
constexpr double kLabelScale = 0.4;

// The class bands are half-open, so a speed equal to a limit belongs to the faster class. With
// limits 10, 25 and 50, a VCL of 25 answers to showMid and one of 50 to showRapid. This relies on
// the limits being in ascending order.
bool classShown(float v, const ViewFlags& flags, const ClassLimits& limits) {
    if (!flags.showStatic && v < limits.staticLimit)
        return false;
    if (!flags.showLow && limits.staticLimit <= v && v < limits.lowLimit)
        return false;
    if (!flags.showMid && limits.lowLimit <= v && v < limits.midLimit)
        return false;
    if (!flags.showRapid && v >= limits.midLimit)
        return false;
    return true;
}

// putText takes `at` as the bottom-left corner of the text, so the digits stand above and to the
// right of the position.
void drawLabel(cv::Mat& picture, int label, cv::Point at) {
    cv::putText(picture, std::to_string(label), at, cv::FONT_HERSHEY_SIMPLEX, kLabelScale,
                labelColour, 1, cv::LINE_8, false);
}

// Segments j0 -> j0+1 ... k-1 -> k of the path, as one open polyline: at thickness 1 it
// sets the pixels of a line per segment, without the set-up of a call per segment.
void drawPath(cv::Mat& picture, const std::vector<cv::Point>& positions, std::size_t j0,
              std::size_t k, const cv::Scalar& colour) {
    // A single position has no segment. The test also keeps the unsigned k - j0 below from
    // wrapping round.
    if (k <= j0)
        return;
    const cv::Point* points = positions.data() + j0;
    // Both end positions count: j0 = 4 and k = 7 give 4 points, hence 3 segments.
    const int count = static_cast<int>(k - j0 + 1);
    cv::polylines(picture, &points, &count, 1, false, colour, 1, cv::LINE_8);
}

// Whether track i is drawn at all with these options, whatever the frame.
bool trackShown(std::size_t i, float VCL, const OverlayOptions& options) {
    // The selection is an index into the track list, not the label painted beside the track.
    if (options.flags.showIndividual && static_cast<int>(i) != options.selectedTrack)
        return false;
    return classShown(VCL, options.flags, options.limits);
}

// The position index of the track in analysed frame `frameIndex`, -1 when it has none there.
int positionInFrame(const Track& track, int frameIndex) {
    // Positions are taken as one per frame without gaps: firstFrame 10 with 5 positions covers
    // frames 10 to 14, so frame 12 gives 2 and frame 15 gives -1.
    const int n = static_cast<int>(track.positions.size());
    if (frameIndex < track.firstFrame || frameIndex >= track.firstFrame + n)
        return -1;
    return frameIndex - track.firstFrame;
}

// The first position of the path drawn behind position k: one second of path, or the whole
// path so far in individual mode.
int trailStart(int k, const OverlayOptions& options) {
    // At 30 fps, position 45 starts its trail at 15, while position 20 starts at 0 because less
    // than a second lies behind it.
    const int trail = options.flags.showIndividual ? k : options.fps;
    return trail < k ? k - trail : 0;
}

// The order sets what stays visible: the filled body first, then the path across it, then the
// label on top.
void drawTrack(cv::Mat& picture, const Track& track, int frameIndex, float VCL,
               const OverlayOptions& options) {
    const ViewFlags& flags = options.flags;
    const int k = positionInFrame(track, frameIndex);
    if (k < 0)
        return;
    // A track may hold fewer outlines than positions; past the last outline only the path and
    // label are drawn.
    if (flags.showDetection && k < static_cast<int>(track.contours.size()))
        cv::drawContours(picture, track.contours, k, trackOutlineColour, cv::FILLED, cv::LINE_8,
                         cv::noArray(), INT_MAX);
    if (flags.showPaths)
        drawPath(picture, track.positions, static_cast<std::size_t>(trailStart(k, options)),
                 static_cast<std::size_t>(k), pathColour(VCL, options.limits));
    if (flags.showLabels)
        drawLabel(picture, track.label, track.positions[static_cast<std::size_t>(k)]);
}

// Projects p onto the line through a and b and clamps the foot to the segment. For a = (0,0) and b
// = (10,0), p = (3,4) gives t = 0.3 and distance 4, while p = (13,4) clamps to b and gives 5.
double distanceToSegment(cv::Point2d p, cv::Point2d a, cv::Point2d b) {
    const cv::Point2d ab = b - a;
    const double length2 = ab.dot(ab);
    // Two equal positions make a segment of length zero; t = 0 then measures to that point instead
    // of dividing by zero.
    const double t = length2 > 0 ? std::clamp((p - a).dot(ab) / length2, 0.0, 1.0) : 0.0;
    const cv::Point2d nearest = a + t * ab;
    return std::hypot(p.x - nearest.x, p.y - nearest.y);
}

// The distance from p to the body of the track at position k: 0 inside its outline.
double distanceToBody(cv::Point2d p, const Track& track, int k) {
    const cv::Point2d at(track.positions[static_cast<std::size_t>(k)]);
    double nearest = std::hypot(p.x - at.x, p.y - at.y);
    if (k < static_cast<int>(track.contours.size()) &&
        !track.contours[static_cast<std::size_t>(k)].empty()) {
        // The signed distance is positive inside the outline and negative outside, so negating it
        // and clamping at 0 makes the whole inside count as a hit.
        const double inside =
            cv::pointPolygonTest(track.contours[static_cast<std::size_t>(k)], cv::Point2f(p), true);
        nearest = std::min(nearest, std::max(0.0, -inside));
    }
    return nearest;
}

// The distance from p to what the frame shows of the track: its body, and the path behind
// it when that is drawn.
double distanceToShownTrack(cv::Point2d p, const Track& track, int k, bool pathDrawn,
                            const OverlayOptions& options) {
    const auto at = [&](int j) {
        return cv::Point2d(track.positions[static_cast<std::size_t>(j)]);
    };
    // The path loop starts at trailStart, as drawTrack does, so a part of the path that is no
    // longer painted cannot attract a click.
    double nearest = distanceToBody(p, track, k);
    if (pathDrawn)
        for (int j = trailStart(k, options); j < k; ++j)
            nearest = std::min(nearest, distanceToSegment(p, at(j), at(j + 1)));
    return nearest;
}

} // namespace

OverlayOptions overlayOptions(const ViewFlags& flags, const TrackerSettings& settings, int fps,
                              int selectedTrack) {
    OverlayOptions options;
    options.flags = flags;
    // The limits are filled by position: static, low, mid.
    options.limits = {settings.staticLimit, settings.lowLimit, settings.midLimit};
    options.fps = fps;
    options.selectedTrack = selectedTrack;
    return options;
}

// Example: a mid limit of 50 and a VCL of 20 give 255 * 20 / 50 = 102, which pathColour turns into
// (153, 0, 102), between blue for slow and red for fast.
int speedShade(float VCL, const ClassLimits& limits) {
    if (VCL > limits.midLimit)
        return 255;
    return static_cast<int>(255 * VCL / limits.midLimit);
}

cv::Scalar pathColour(float VCL, const ClassLimits& limits) {
    const int g = speedShade(VCL, limits);
    return cv::Scalar(255 - g, 0, g);
}

cv::Mat drawOverlays(const cv::Mat& frame, const std::vector<Contour>& detections, int frameIndex,
                     const std::vector<Track>& tracks,
                     const std::vector<TrackParameterRow>& trackParameters,
                     const OverlayOptions& options) {
    cv::Mat picture;
    drawOverlaysInto(picture, frame, detections, frameIndex, tracks, trackParameters, options);
    return picture;
}

void drawOverlaysInto(cv::Mat& picture, const cv::Mat& frame,
                      const std::vector<Contour>& detections, int frameIndex,
                      const std::vector<Track>& tracks,
                      const std::vector<TrackParameterRow>& trackParameters,
                      const OverlayOptions& options) {
    // The copy has to come first, since it overwrites the whole picture. Detections follow, then
    // tracks in list order, so later tracks cover earlier ones.
    copyAsBgr(frame, picture);
    if (options.flags.showDetection && !detections.empty())
        cv::drawContours(picture, detections, -1, detectionColour, 1, cv::LINE_8, cv::noArray(),
                         INT_MAX);
    const std::size_t drawable = std::min(tracks.size(), trackParameters.size());
    for (std::size_t i = 0; i < drawable; ++i) {
        const float VCL = trackParameters[i][kVclColumn];
        if (trackShown(i, VCL, options))
            drawTrack(picture, tracks[i], frameIndex, VCL, options);
    }
}

int trackNear(const std::vector<Track>& tracks,
              const std::vector<TrackParameterRow>& trackParameters, const OverlayOptions& options,
              int frameIndex, cv::Point2d point, double screenDistance, double screenScale) {
    // Written as negated comparisons so that a NaN scale or distance is refused too.
    if (!(screenScale > 0) || !(screenDistance >= 0))
        return -1;
    // Converts the reach to frame pixels: 10 screen pixels are 5 at scale 2 and 20 at scale 0.5.
    const double maxDistance = screenDistance / screenScale;
    int found = -1;
    double best = maxDistance;
    const std::size_t drawable = std::min(tracks.size(), trackParameters.size());
    for (std::size_t i = 0; i < drawable; ++i) {
        const int k = positionInFrame(tracks[i], frameIndex);
        const float VCL = trackParameters[i][kVclColumn];
        // Asks classShown rather than trackShown, so that in individual mode a click can still
        // reach tracks other than the selected one.
        if (k < 0 || !classShown(VCL, options.flags, options.limits))
            continue;
        const bool drawn = trackShown(i, VCL, options);
        const double distance =
            distanceToShownTrack(point, tracks[i], k, drawn && options.flags.showPaths, options);
        // The first hit may lie exactly at the limit; after that only a strictly smaller distance
        // replaces it, which leaves a tie with the earlier track.
        if (distance <= best && (found < 0 || distance < best)) {
            best = distance;
            found = static_cast<int>(i);
        }
    }
    return found;
}

void drawSelectionMark(cv::Mat& picture, const std::vector<Track>& tracks,
                       const std::vector<TrackParameterRow>& trackParameters,
                       const OverlayOptions& options, int frameIndex, double screenScale) {
    const int selected = options.selectedTrack;
    // The sign is tested before the cast to std::size_t, which would turn a negative selection
    // into a huge index.
    if (options.flags.showIndividual || !(screenScale > 0) || selected < 0 ||
        static_cast<std::size_t>(selected) >= std::min(tracks.size(), trackParameters.size()))
        return;
    const std::size_t i = static_cast<std::size_t>(selected);
    const Track& track = tracks[i];
    const int k = positionInFrame(track, frameIndex);
    if (k < 0 || !trackShown(i, trackParameters[i][kVclColumn], options))
        return;
    const cv::Point centre = track.positions[static_cast<std::size_t>(k)];
    // The ring must clear the outline point farthest from the position. Without an outline this
    // stays 0 and the ring surrounds the position alone.
    double body = 0.0;
    if (k < static_cast<int>(track.contours.size()))
        for (const cv::Point& p : track.contours[static_cast<std::size_t>(k)])
            body = std::max(body, std::hypot(p.x - centre.x, p.y - centre.y));
    // Sizes are divided by the scale so that they look alike at any zoom. At scale 0.5 the
    // thickness is 4, and a body reaching 10 pixels gets radius 10 + 8 + 2 = 20; the added half
    // thickness keeps the line's inner edge off the body.
    const int thickness = std::max(1, static_cast<int>(std::lround(2.0 / screenScale)));
    const int radius = static_cast<int>(std::ceil(body + 4.0 / screenScale)) + thickness / 2;
    cv::circle(picture, centre, radius, selectionColour, thickness, cv::LINE_8);
}

void drawRegionOfInterest(cv::Mat& picture, const RegionOfInterest& roi) {
    const cv::Point topLeft(roi.xmin, roi.ymin), bottomLeft(roi.xmin, roi.ymax);
    const cv::Point bottomRight(roi.xmax, roi.ymax), topRight(roi.xmax, roi.ymin);
    cv::line(picture, topLeft, bottomLeft, regionColour, 1, cv::LINE_8);
    cv::line(picture, bottomLeft, bottomRight, regionColour, 1, cv::LINE_8);
    cv::line(picture, bottomRight, topRight, regionColour, 1, cv::LINE_8);
    cv::line(picture, topRight, topLeft, regionColour, 1, cv::LINE_8);
}

cv::Mat drawTrajectoryMap(const cv::Mat& lastFrame, const std::vector<Track>& tracks,
                          const std::vector<TrackParameterRow>& trackParameters,
                          const ClassLimits& limits) {
    cv::Mat map = bgrCopyOf(lastFrame);
    const std::size_t drawable = std::min(tracks.size(), trackParameters.size());
    for (std::size_t i = 0; i < drawable; ++i) {
        const Track& track = tracks[i];
        // Guards front() and the unsigned size() - 1 below. A track with one position gets its
        // label but no path.
        if (track.positions.empty())
            continue;
        drawLabel(map, track.label, track.positions.front());
        drawPath(map, track.positions, 0, track.positions.size() - 1,
                 pathColour(trackParameters[i][kVclColumn], limits));
    }
    return map;
}

} // namespace kestrin
