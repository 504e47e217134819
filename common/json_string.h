#pragma once

#include <string>

namespace kestrin::common {

// `text` as a JSON string: in double quotes, with quotes and backslashes escaped and control
// characters written as \u00XX. Well-formed UTF-8 is copied as it is; every byte that is not
// part of it (a file name in another encoding) is written as \u00XX too, so that the result
// is always valid JSON.
std::string jsonString(const std::string& text);

// `text` as well-formed UTF-8 by the same rule, for text files: well-formed UTF-8 stays as it
// is, every other byte becomes the character of its own value, U+0080 ... U+00FF (a Latin-1
// name reads as itself), so that the file reads back as what the JSON says.
std::string wellFormedUtf8(const std::string& text);

} // namespace kestrin::common
