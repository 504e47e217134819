#pragma once

#include <cstddef>
#include <string>

// Checks of output names that the tools make before they read or analyse anything.
namespace kestrin::common {

// The longest file name (one path component) and path the tools write: Linux's limits.
constexpr std::size_t kMaxFileNameBytes = 255;
constexpr std::size_t kMaxPathBytes = 4095;

// Why `path` cannot be a file name on this system (a component over kMaxFileNameBytes, or
// the whole over kMaxPathBytes once made absolute), or empty.
std::string nameLengthProblem(const std::string& path);

// Why no new file can be made in `folder`: "no file can be made in FOLDER: " and the system's
// reason (the folder is missing, is not a folder, or refuses it), or empty. Finds out by
// making an empty file there and removing it again.
std::string folderWriteProblem(const std::string& folder);

// Whether two names lead to the same file: the same file when both exist (links followed),
// otherwise the same absolute path once "." and ".." and the links of the existing part are
// resolved.
bool sameFile(const std::string& a, const std::string& b);

} // namespace kestrin::common
