#pragma once

#include <optional>
#include <string>

namespace kestrin::common {

// A text as one line of a record: '\' as "\\", line feed as "\n", carriage return as "\r".
std::string escaped(const std::string& text);
// The text of such a line; nothing for a '\' that starts no escape of the three.
std::optional<std::string> unescaped(const std::string& text);

} // namespace kestrin::common
