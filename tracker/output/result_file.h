#pragma once

#include <cstddef>
#include <string>

namespace kestrin {

// Replaces the file at `path` with exactly `bytes` (no line-end translation). The bytes go to
// a fresh file in the same folder, which is synced, closed and then renamed over `path`, so
// `path` holds either its earlier content or the whole new content. Returns false, leaving
// `path` as it was and no temporary file behind, when the folder cannot take a new file,
// a write, the sync or the close fails, or the rename fails.
bool writeFileReplacing(const std::string& path, const std::string& bytes);
// The same for `size` bytes at `data`, for contents that are not held in a string.
bool writeFileReplacing(const std::string& path, const char* data, std::size_t size);

// For writers that need a file name of their own (image and video encoders): creates an empty
// file beside `path` whose name ends with the extension of `path`, and returns its name; an
// empty string when no file can be created there. The new file gets the permissions that
// `path` has, or the default ones when `path` does not exist.
std::string createTemporaryBeside(const std::string& path);

// Renames `temporary` over `path`; returns false and removes `temporary` when that fails.
bool commitTemporary(const std::string& temporary, const std::string& path);

// Removes a temporary file that will not be committed.
void discardTemporary(const std::string& temporary);

} // namespace kestrin
