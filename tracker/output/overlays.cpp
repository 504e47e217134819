#include "overlays.h"

#include <opencv2/imgproc.hpp>

#include <climits>
#include <string>

namespace kestrin {
namespace {

constexpr int kVclColumn = 3;
constexpr double kLabelScale = 0.4;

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

void drawLabel(cv::Mat& picture, int label, cv::Point at) {
    cv::putText(picture, std::to_string(label), at, cv::FONT_HERSHEY_SIMPLEX, kLabelScale,
                labelColour, 1, cv::LINE_8, false);
}

// Segments j0 -> j0+1 ... k-1 -> k of the path.
void drawPath(cv::Mat& picture, const std::vector<cv::Point>& positions, std::size_t j0,
              std::size_t k, const cv::Scalar& colour) {
    for (std::size_t j = j0; j < k; ++j)
        cv::line(picture, positions[j], positions[j + 1], colour, 1, cv::LINE_8);
}

void drawTrack(cv::Mat& picture, const Track& track, int frameIndex, float VCL,
               const OverlayOptions& options) {
    const ViewFlags& flags = options.flags;
    const int n = static_cast<int>(track.positions.size());
    if (frameIndex < track.firstFrame || frameIndex >= track.firstFrame + n)
        return;
    const int k = frameIndex - track.firstFrame;
    // One second of path, or the whole path so far in individual mode.
    const int trail = flags.showIndividual ? k : options.fps;
    if (flags.showDetection && k < static_cast<int>(track.contours.size()))
        cv::drawContours(picture, track.contours, k, trackOutlineColour, cv::FILLED, cv::LINE_8,
                         cv::noArray(), INT_MAX);
    if (flags.showPaths) {
        const int j0 = trail < k ? k - trail : 0;
        drawPath(picture, track.positions, static_cast<std::size_t>(j0),
                 static_cast<std::size_t>(k), pathColour(VCL, options.limits));
    }
    if (flags.showLabels)
        drawLabel(picture, track.label, track.positions[static_cast<std::size_t>(k)]);
}

} // namespace

OverlayOptions overlayOptions(const ViewFlags& flags, const TrackerSettings& settings, int fps,
                              int selectedTrack) {
    OverlayOptions options;
    options.flags = flags;
    options.limits = {settings.staticLimit, settings.lowLimit, settings.midLimit};
    options.fps = fps;
    options.selectedTrack = selectedTrack;
    return options;
}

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
    cv::Mat picture = frame.clone();
    if (options.flags.showDetection && !detections.empty())
        cv::drawContours(picture, detections, -1, detectionColour, 1, cv::LINE_8, cv::noArray(),
                         INT_MAX);
    const std::size_t drawable = std::min(tracks.size(), trackParameters.size());
    for (std::size_t i = 0; i < drawable; ++i) {
        const float VCL = trackParameters[i][kVclColumn];
        if (options.flags.showIndividual && static_cast<int>(i) != options.selectedTrack)
            continue;
        if (!classShown(VCL, options.flags, options.limits))
            continue;
        drawTrack(picture, tracks[i], frameIndex, VCL, options);
    }
    return picture;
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
    cv::Mat map = lastFrame.clone();
    const std::size_t drawable = std::min(tracks.size(), trackParameters.size());
    for (std::size_t i = 0; i < drawable; ++i) {
        const Track& track = tracks[i];
        if (track.positions.empty())
            continue;
        drawLabel(map, track.label, track.positions.front());
        drawPath(map, track.positions, 0, track.positions.size() - 1,
                 pathColour(trackParameters[i][kVclColumn], limits));
    }
    return map;
}

} // namespace kestrin
