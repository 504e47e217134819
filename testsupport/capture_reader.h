#pragma once

#include "capture_video_reader.h"

#include <memory>
#include <string>

namespace kestrin::testing {

// OpenCV's own capture with any backend (an image sequence, frames of other types than 8-bit
// BGR), to feed the readers' rules with what VideoSource's backends do not give.
using CaptureReader = CaptureVideoReader;

// Closed when the capture is not open.
inline VideoSource sourceOfCapture(cv::VideoCapture capture) {
    if (!capture.isOpened())
        return VideoSource();
    return VideoSource(std::make_unique<CaptureReader>(std::move(capture)));
}

} // namespace kestrin::testing
