#pragma once

#include <string>

namespace subpop {

// Why a file could not be written at `path`, as the end of a sentence a user can act on
// ("the folder /a/b does not exist", "the disk is full"): first what the folder and the name
// show, then `errorNumber`, the errno of the call that failed (0 when unknown).
std::string saveFailureReason(const std::string& path, int errorNumber);

} // namespace subpop
