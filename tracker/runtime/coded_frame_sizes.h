#pragma once

#include <opencv2/core.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kestrin {

// The picture size the frame header (SOF) of a JPEG image states; nothing when `data` does
// not start a JPEG image or ends before its frame header.
std::optional<cv::Size> jpegPictureSize(const unsigned char* data, std::size_t size);

// The sizes frames first ... first + count - 1 of the video at `path` were coded at, read
// from the stream's packets without decoding them. The FFmpeg decoder scales every frame to
// the size of the first one, so a frame coded at another size is only seen here. Only JPEG
// frames (MJPEG) state their size in a form read here: the list stops at the first packet
// that does not, and is empty for every other codec or a file FFmpeg does not open.
std::vector<cv::Size> codedFrameSizes(const std::string& path, int first, int count);

} // namespace kestrin
