#pragma once

#include <string>

// What a run killed while it published a set of files (common::FileSet) leaves in a folder:
// a private folder named .kestrin-set-XXXXXX, locked (flock) by the process that makes it.
namespace kestrin::common {

// Goes through the sets being made in `folder` whose maker is no longer alive (their lock is
// free): one that was not yet published is removed; one that was (its manifest is there) is
// published to its end and then removed, but only while its set's lock is held, by the caller
// (`heldLock`, the name the set's manifest gives its lock: a file name in the folder, "." for
// the folder itself; empty for none) or taken here without waiting. A set without a lock is
// finished by anyone.
void finishInterruptedSets(const std::string& folder, const std::string& heldLock);

// The name a set's manifest gives the lock at `lockPath`: "." for `folder` itself, the file
// name for a file in it, empty for anything else.
std::string lockNameIn(const std::string& folder, const std::string& lockPath);

} // namespace kestrin::common
