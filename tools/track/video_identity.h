#pragma once

#include "batch.h"
#include "result_set.h"

#include <string>

// What makes a video the same video for its results: not where the share that holds it is
// mounted, but its place in the tree of results, its size, its time and its content.
namespace kestrin::batch {

// The results' name in their tree: the video's path under the mirror root, or its file name.
std::string resultSetName(const std::string& videoPath, const TrackOptions& options);

// Computes input.sha256 from the file at input.path when it is not known yet; false when the
// file cannot be read to its end.
bool withDigest(InputIdentity& input);

// Whether results recorded for `recorded` are results of `input`: the same name, size,
// modification time and SHA-256 (input's computed by withDigest when the rest agrees). A
// record of an older version, without name and digest, is the same video only at the same
// absolute path, size and time.
bool sameVideo(const InputIdentity& recorded, InputIdentity& input);

} // namespace kestrin::batch
