#pragma once

// What the programs say about the build they come from.
namespace kestrin::common {

// The release version of the sources, "2.0.0".
const char* programVersion();

// The git commit the programs were built from (the full hash, with "-dirty" appended when
// tracked files had changes), or "unknown" for sources outside a git checkout.
const char* sourceCommit();

} // namespace kestrin::common
