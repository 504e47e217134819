#pragma once

#include <opencv2/core.hpp>

#include <string>

namespace kestrin::testing {

// What a written video holds when read back through OpenCV's reader: the frames that decode,
// counted by reading and converting them all (0 when the file does not open), and whether each
// has the expected size.
struct VideoReadBack {
    int frames = 0;
    bool allOfSize = true;
};
VideoReadBack readBack(const std::string& path, cv::Size expectedSize);

} // namespace kestrin::testing
