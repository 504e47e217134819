/*
 * Maps viewport points to frame pixels, chooses fit and wheel scales, and sizes a scale bar, all
 * as plain arithmetic that keeps no state between calls.
 */
#include "frame_view_geometry.h"

#include "text_format.h"

#include <algorithm>
#include <cmath>

namespace kestrin {
namespace {

constexpr double kZoomPerNotch = 1.25;
constexpr double kWheelNotch = 120.0;
constexpr double kScaleBarShareOfWidth = 0.2;

} // namespace

std::optional<FramePixel> framePixelAt(const FrameViewGeometry& geometry, int width, int height,
                                       double x, double y) {
    // Written negated so that a NaN scale is rejected too.
    if (!(geometry.scale > 0.0))
        return std::nullopt;
    // floor sends -0.5 to -1, outside the frame; a plain cast would give pixel 0.
    const double fx = std::floor((x - geometry.originX) / geometry.scale);
    const double fy = std::floor((y - geometry.originY) / geometry.scale);
    if (fx < 0 || fy < 0 || fx >= width || fy >= height)
        return std::nullopt;
    return FramePixel{static_cast<int>(fx), static_cast<int>(fy)};
}

double fitScale(int width, int height, int viewWidth, int viewHeight) {
    if (width <= 0 || height <= 0 || viewWidth <= 0 || viewHeight <= 0)
        return 1.0;
    const double across = static_cast<double>(viewWidth) / width;
    const double down = static_cast<double>(viewHeight) / height;
    return std::min({1.0, across, down});
}

double wheelZoom(double scale, int angleDelta) {
    const double zoomed = scale * std::pow(kZoomPerNotch, angleDelta / kWheelNotch);
    return std::clamp(zoomed, kMinimumZoom, kMaximumZoom);
}

std::optional<ScaleBar> scaleBarFor(int width, double micronsPerPixel) {
    if (width <= 0 || !(micronsPerPixel > 0.0))
        return std::nullopt;
    const double longest = kScaleBarShareOfWidth * width * micronsPerPixel;
    const double power = std::pow(10.0, std::floor(std::log10(longest)));
    double microns = power;
    // A width of 640 at 0.5 microns gives longest 64 and power 10; 20 and 50 fit, 100 does not, so
    // the bar is 50 microns, 100 pixels. Step 10 covers a log10 rounded just below a whole power.
    for (double step : {2.0, 5.0, 10.0})
        if (step * power <= longest * (1 + 1e-12))
            microns = step * power;
    return ScaleBar{microns, microns / micronsPerPixel,
                    common::shortestDecimal(microns) + " \u00b5m"};
}

} // namespace kestrin
