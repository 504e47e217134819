/*
 * Turns the text of a memory limit into a byte count: a leading number, then a percent sign
 * applied to the available amount or one optional letter for a power of 1024.
 */
#include "memory_budget.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace kestrin {

std::optional<std::uint64_t> parseMemoryBudget(const std::string& text,
                                               std::optional<std::uint64_t> available) {
    // strtod would also accept leading spaces, a sign, inf or nan; asking for a digit first rules
    // those out.
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0])))
        return std::nullopt;
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    const std::string unit(end);
    double bytes = 0;
    if (unit == "%") {
        if (!available || number > 100)
            return std::nullopt;
        bytes = static_cast<double>(*available) * number / 100;
    } else {
        const std::string units = "KMGT";
        // The index in units is one less than the power: "2m" finds M at 1, giving 2 * 1024^2 =
        // 2097152 bytes.
        const std::size_t power =
            unit.empty()
                ? 0
                : units.find(static_cast<char>(std::toupper(static_cast<unsigned char>(unit[0]))));
        if (unit.size() > 1 || power == std::string::npos)
            return std::nullopt;
        bytes = number * std::pow(1024.0, unit.empty() ? 0 : static_cast<double>(power + 1));
    }
    // The upper bound lies just under 2^64, so the cast below stays in range.
    if (!std::isfinite(bytes) || bytes < 1 || bytes > 1.8e19)
        return std::nullopt;
    return static_cast<std::uint64_t>(bytes);
}

} // namespace kestrin
