#pragma once

#include <string>

namespace kestrin::testing {

// AVI header fields, patched in place: the frame count (main header, stream header and
// the OpenDML header) and the stream's scale and rate (frame rate = rate / scale).
bool patchAviFrameCount(const std::string& path, unsigned frameCount);
bool patchAviRate(const std::string& path, unsigned scale, unsigned rate);

} // namespace kestrin::testing
