#pragma once

#include <string>
#include <vector>

// Videos that only the ffmpeg program makes, made at test time.
namespace kestrin::testing {

// Re-encodes `source` with ffmpeg into `path` with the given codec arguments (for
// example "-c:v rawvideo -pix_fmt gray"); false when ffmpeg fails.
bool transcode(const std::string& source, const std::string& path, const std::string& codec);

// The parts' packets one after another in one file, neither decoded nor scaled again: with
// parts of different sizes, a stream whose frames change size.
bool concatenateVideos(const std::vector<std::string>& parts, const std::string& path);

// The codec arguments of uncompressed 16-bit grey, which an AVI header cannot describe
// (ffmpeg warns that the file will be unreadable; readers take the pixels as RGB555).
inline const char* const kRawSixteenBitGrey = "-c:v rawvideo -pix_fmt gray16le";

} // namespace kestrin::testing
