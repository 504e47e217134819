#pragma once

#include <cstdint>

namespace subpop {

// The exact sum of non-negative finite floats, held as a 320-bit fixed-point integer in
// units of the smallest float (2^-149). Sums formed in any order or grouping are equal,
// which lets per-cluster distance sums be merged instead of recomputed.
class ExactSum {
public:
    void add(float value);
    void add(const ExactSum& other);
    // The sum rounded once to the nearest double.
    double value() const;

private:
    static constexpr int kLimbs = 5;
    void addAt(int limb, std::uint64_t bits);
    std::uint64_t limbs_[kLimbs] = {};
};

} // namespace subpop
