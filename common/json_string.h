#pragma once

#include <string>

namespace kestrin::common {

// `text` as a JSON string: in double quotes, with quotes and backslashes escaped and control
// characters written as \u00XX. Other bytes, UTF-8 included, are copied as they are.
std::string jsonString(const std::string& text);

} // namespace kestrin::common
