#include "memory_budget.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace kestrin {

bool MemoryBudget::acquire(std::uint64_t bytes) {
    if (bytes > capacity_)
        return false;
    std::unique_lock<std::mutex> lock(mutex_);
    freed_.wait(lock, [&] { return held_ + bytes <= capacity_; });
    held_ += bytes;
    peak_ = std::max(peak_, held_);
    return true;
}

void MemoryBudget::release(std::uint64_t bytes) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ -= std::min(bytes, held_);
    }
    freed_.notify_all();
}

std::uint64_t MemoryBudget::peak() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return peak_;
}

std::optional<std::uint64_t> parseMemoryBudget(const std::string& text,
                                               std::optional<std::uint64_t> available) {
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
        const std::size_t power =
            unit.empty()
                ? 0
                : units.find(static_cast<char>(std::toupper(static_cast<unsigned char>(unit[0]))));
        if (unit.size() > 1 || power == std::string::npos)
            return std::nullopt;
        bytes = number * std::pow(1024.0, unit.empty() ? 0 : static_cast<double>(power + 1));
    }
    if (!std::isfinite(bytes) || bytes < 1 || bytes > 1.8e19)
        return std::nullopt;
    return static_cast<std::uint64_t>(bytes);
}

} // namespace kestrin
