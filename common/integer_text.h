#pragma once

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace kestrin::common {

// The whole of `text` as a decimal integer: digits with a leading '-' for signed types only,
// no spaces, no '+', nothing after the last digit. None for any other text and for a value
// outside the type's range.
template <typename Integer> std::optional<Integer> parseInteger(std::string_view text) {
    static_assert(std::is_integral_v<Integer> && !std::is_same_v<Integer, bool>);
    Integer value{};
    const char* const end = text.data() + text.size();
    const std::from_chars_result parsed = std::from_chars(text.data(), end, value, 10);
    if (text.empty() || parsed.ec != std::errc() || parsed.ptr != end)
        return std::nullopt;
    return value;
}

} // namespace kestrin::common
