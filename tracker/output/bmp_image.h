#pragma once

#include <opencv2/core.hpp>

#include <vector>

namespace kestrin {

// An 8-bit image of 1, 3 or 4 channels as a Windows bitmap file, byte for byte as OpenCV 4.6's
// image codecs write one (cv::imencode(".bmp")): an uncompressed BITMAPINFOHEADER, a grey
// palette for one channel, rows bottom up, each padded to four bytes. Empty for any other
// image, or one whose file would not be under 2 GiB.
std::vector<unsigned char> bmpImage(const cv::Mat& image);

} // namespace kestrin
