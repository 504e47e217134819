#pragma once

#include <string>

namespace kestrin {

// printf-style formatting into a std::string, as the C library formats it.
std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Every "\n" becomes "\r\n": the stored line end of the text files on every platform.
std::string withCrLf(const std::string& text);

} // namespace kestrin
