#pragma once

#include <string>

// Where kestrin-track writes the results of a video.
namespace kestrin::batch {

// Where the results of the video at `videoPath` go: its own path, or the same file name in
// the output folder, or with a mirror root the video's path relative to that root within the
// output folder (a video outside the root: its file name in the output folder). The result
// files are this path with their suffixes appended.
std::string outputBase(const std::string& videoPath, const std::string& outputFolder,
                       const std::string& mirrorRoot = {});
// Whether the video lies within `root`, comparing their absolute paths as written.
bool isWithin(const std::string& videoPath, const std::string& root);
std::string trajectoriesFileName(const std::string& base); // base + "Trajectories.csv"

} // namespace kestrin::batch
