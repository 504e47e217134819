#pragma once

#include <string>

namespace fuzzing {

// Whether `text` is one JSON value (RFC 8259, strict: no NaN or Infinity, no trailing comma,
// strings of well-formed UTF-8 without raw control characters), white space around it allowed.
bool isValidJson(const std::string& text);

} // namespace fuzzing
