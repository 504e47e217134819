#pragma once

#include <cstdarg>
#include <string>

namespace kestrin::common {

// printf-style formatting into a std::string, as the C library formats it.
std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same for an argument list already started with va_start; `arguments` is left to the
// caller to end.
std::string vformatted(const char* format, std::va_list arguments)
    __attribute__((format(printf, 1, 0)));

// Every "\n" becomes "\r\n": the stored line end of the text files on every platform.
std::string withCrLf(const std::string& text);

} // namespace kestrin::common
