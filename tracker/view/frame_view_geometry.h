#pragma once

#include <optional>
#include <string>

namespace kestrin {

// How the frame view places a frame in its viewport: `scale` viewport pixels per frame
// pixel, and the viewport point where the top-left corner of frame pixel (0, 0) lies.
struct FrameViewGeometry {
    double scale = 1.0;
    double originX = 0.0;
    double originY = 0.0;
};

struct FramePixel {
    int x = 0;
    int y = 0;
    bool operator==(const FramePixel& other) const { return x == other.x && y == other.y; }
};

// The frame pixel under viewport point (x, y) of a width x height frame shown with
// `geometry`; nothing when the point lies beside the frame or the scale is not positive.
std::optional<FramePixel> framePixelAt(const FrameViewGeometry& geometry, int width, int height,
                                       double x, double y);

// The scale that shows a whole width x height frame in a viewWidth x viewHeight viewport:
// frames that fit are shown at 1, larger ones shrunk to fit; 1 for an empty frame or view.
double fitScale(int width, int height, int viewWidth, int viewHeight);

// The scale after turning the mouse wheel by `angleDelta` eighths of a degree (120 per
// notch, positive away from the user): 1.25 times larger per notch forward, smaller per
// notch back, kept within kMinimumZoom ... kMaximumZoom.
constexpr double kMinimumZoom = 0.05;
constexpr double kMaximumZoom = 16.0;
double wheelZoom(double scale, int angleDelta);

// A scale bar for a frame of `width` pixels of `micronsPerPixel`: the longest round length
// (1, 2 or 5 times a power of ten micrometres) that takes at most a fifth of the width.
struct ScaleBar {
    double microns = 0.0;
    double pixels = 0.0;
    std::string caption; // "50 µm"
};
// Nothing when the width or the calibration is not positive.
std::optional<ScaleBar> scaleBarFor(int width, double micronsPerPixel);

} // namespace kestrin
