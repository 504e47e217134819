#include "detection.h"

// Placeholder until detection lands; finds nothing.
namespace kestrin {
DetectionResult detectCells(const cv::Mat&, const TrackerSettings&) { return {}; }
} // namespace kestrin
