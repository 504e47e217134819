#pragma once

#include <string>

// Checks, before any analysis, that the files of a run can be written where they go.
namespace kestrin::batch {

// Creates `folder` and its missing parents and makes sure a new file can be made in it.
// The reason it cannot, or empty.
std::string prepareOutputFolder(const std::string& folder);

// For a file that will be written whole (replacing an earlier one): creates its missing
// parent folders, makes sure a new file can be made beside it and that it is not a folder.
// The reason it cannot be written, or empty.
std::string prepareOutputFile(const std::string& file);

} // namespace kestrin::batch
