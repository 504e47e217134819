#pragma once

#include <string>

namespace kestrin::common {

// `text` as a JSON string: in double quotes, with quotes and backslashes escaped and control
// characters written as \u00XX. Well-formed UTF-8 is copied as it is; every byte that is not
// part of it (a file name in another encoding) is written as \u00XX too, so that the result
// is always valid JSON.
std::string jsonString(const std::string& text);

} // namespace kestrin::common
