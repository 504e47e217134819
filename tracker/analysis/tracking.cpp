#include "tracking.h"

// Placeholder until tracking lands; finds no tracks.
namespace kestrin {
TrackingResult trackCells(const std::vector<cv::Mat>&, const TrackerSettings&, const VideoInfo&) {
    return {};
}
} // namespace kestrin
