#pragma once

#include <cstdarg>
#include <string>

namespace kestrin::common {

// printf-style formatting into a std::string, as the C library formats it in the "C" locale,
// whatever locale the process runs in: the decimal point is always '.', and no grouping.
std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same for an argument list already started with va_start; `arguments` is left to the
// caller to end.
std::string vformatted(const char* format, std::va_list arguments)
    __attribute__((format(printf, 1, 0)));

// The shortest decimal that reads back as exactly this value (of its own type), without the
// locale: 45.678f gives "45.678", 0.1 gives "0.1", 1e-07f gives "1e-07". Digits after the point
// or an exponent only where the value needs them ("100", not "100.0"). A value that is not
// finite gives "nan", "inf" or "-inf"; callers write their own mark for those.
std::string shortestDecimal(float value);
std::string shortestDecimal(double value);

// printf-style formatting appended to `text`, with each "\n" of the result stored as "\r\n".
void appendFormattedCrLf(std::string& text, const char* format, std::va_list arguments)
    __attribute__((format(printf, 2, 0)));

// The characters printf gives for "%d" and for "%.<precision>g", appended without going
// through printf's format parsing.
void appendInteger(std::string& text, long long value);
void appendGeneral(std::string& text, double value, int precision);
std::string general(double value, int precision);

// A moment in seconds since 1970 UTC as "YYYY-MM-DDTHH:MM:SSZ" (ISO 8601, UTC).
std::string isoUtc(long long secondsSinceEpoch);
// Now, the same way.
std::string isoUtcNow();

// Every "\n" becomes "\r\n": the stored line end of the text files on every platform.
std::string withCrLf(const std::string& text);

} // namespace kestrin::common
