#pragma once

#include <string>
#include <vector>

namespace kestrin::batch {

// Every video in `folder` (extensions .avi, .mp4, .mov, .mpg in any case) but the annotated
// videos this program writes, sorted by name; not recursive.
std::vector<std::string> videosInFolder(const std::string& folder);

} // namespace kestrin::batch
