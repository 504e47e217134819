/*
 * Turns values into text that does not change with the process's locale. The printf-style
 * functions share one routine, which formats under a temporary "C" locale and hands the finished
 * characters to a sink that either assigns them or appends them with CRLF line ends. Number
 * helpers use std::to_chars, which ignores locales, and fall back to printf formatting only when a
 * result outgrows their buffer.
 */
#include "text_format.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <ctime>

#include <locale.h>

namespace kestrin::common {

std::string formatted(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::string text = vformatted(format, arguments);
    va_end(arguments);
    return text;
}

namespace {

// The C library's formatting in the "C" locale on this thread for the life of the object,
// whatever the process's locale says: a window's toolkit sets LC_NUMERIC from the
// environment, and a decimal comma would shift every column of a data file.
class CLocaleOnThisThread {
public:
    // uselocale returns the locale it replaces, which the destructor puts back, even when a sink
    // throws.
    CLocaleOnThisThread() : previous_(uselocale(cLocale())) {}
    ~CLocaleOnThisThread() { uselocale(previous_); }
    CLocaleOnThisThread(const CLocaleOnThisThread&) = delete;
    CLocaleOnThisThread& operator=(const CLocaleOnThisThread&) = delete;

private:
    static locale_t cLocale() {
        static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
        return c;
    }
    locale_t previous_;
};

// Formats into a stack buffer first; only a longer text is formatted a second time, into
// the heap.
template <typename Sink> void formatInto(const char* format, std::va_list arguments, Sink sink) {
    const CLocaleOnThisThread c;
    char buffer[256];
    std::va_list second;
    // The first vsnprintf consumes `arguments`, so a second pass needs its own copy.
    va_copy(second, arguments);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
    // The terminator needs a byte too: 255 characters fit, 256 go to the heap. For an empty result
    // or a formatting error (negative length) the sink is not called, so an appending caller's
    // text stays unchanged.
    if (length > 0 && static_cast<std::size_t>(length) < sizeof buffer) {
        sink(buffer, static_cast<std::size_t>(length));
    } else if (length > 0) {
        std::string text(static_cast<std::size_t>(length) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), format, second);
        sink(text.data(), static_cast<std::size_t>(length));
    }
    va_end(second);
}

// A '\r' already there is not looked at: "a\nb" becomes "a\r\nb", but "a\r\nb" becomes "a\r\r\nb".
void appendCrLf(std::string& text, const char* chars, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        if (chars[i] == '\n')
            text += '\r';
        text += chars[i];
    }
}

} // namespace

std::string vformatted(const char* format, std::va_list arguments) {
    std::string text;
    formatInto(format, arguments,
               [&text](const char* chars, std::size_t length) { text.assign(chars, length); });
    return text;
}

void appendFormattedCrLf(std::string& text, const char* format, std::va_list arguments) {
    formatInto(format, arguments,
               [&text](const char* chars, std::size_t length) { appendCrLf(text, chars, length); });
}

void appendInteger(std::string& text, long long value) {
    // The longest value, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
    // room.
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    text.append(buffer, end);
}

void appendGeneral(std::string& text, double value, int precision) {
    char buffer[64];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
    // A large precision can need more than 64 characters; to_chars then reports an error and the
    // buffer is not used.
    if (error == std::errc())
        text.append(buffer, end);
    else
        text += formatted("%.*g", precision, value);
}

std::string general(double value, int precision) {
    std::string text;
    appendGeneral(text, value, precision);
    return text;
}

namespace {

// The type must stay as given: 0.1f widened to double would print as 0.10000000149011612.
template <typename Number> std::string shortest(Number value) {
    std::array<char, 64> digits{};
    const std::to_chars_result end =
        std::to_chars(digits.data(), digits.data() + digits.size(), value);
    return std::string(digits.data(), end.ptr);
}

} // namespace

std::string shortestDecimal(float value) {
    return shortest(value);
}

std::string shortestDecimal(double value) {
    return shortest(value);
}

std::string isoUtc(long long secondsSinceEpoch) {
    const std::time_t time = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm utc{};
    gmtime_r(&time, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::string isoUtcNow() {
    return isoUtc(static_cast<long long>(std::time(nullptr)));
}

std::string withCrLf(const std::string& text) {
    std::string stored;
    // Room for one line end per 16 characters; with more, the string just grows.
    stored.reserve(text.size() + text.size() / 16);
    appendCrLf(stored, text.data(), text.size());
    return stored;
}

} // namespace kestrin::common
