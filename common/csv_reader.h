#pragma once

#include <string>
#include <vector>

namespace kestrin::common {

// The records of a CSV text as csvField writes them (RFC 4180): fields split at commas, quoted
// fields may hold commas, doubled quotes and line breaks; CR LF and LF both end a record.
// Empty lines are skipped.
std::vector<std::vector<std::string>> csvRecords(const std::string& text);

} // namespace kestrin::common
