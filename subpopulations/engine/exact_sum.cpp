#include "exact_sum.h"

#include <cmath>
#include <cstring>

namespace subpop {

void ExactSum::addAt(int limb, std::uint64_t bits) {
    for (int k = limb; k < kLimbs && bits != 0; ++k) {
        const std::uint64_t before = limbs_[k];
        limbs_[k] = before + bits;
        bits = limbs_[k] < before ? 1 : 0; // carry
    }
}

// A float is mantissa x 2^(exponent - 150) (subnormals: exponent 1, no hidden bit), so it
// is mantissa shifted left by max(exponent, 1) - 1 units of 2^-149.
void ExactSum::add(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const int exponent = static_cast<int>((bits >> 23) & 0xFF);
    std::uint64_t mantissa = bits & 0x7FFFFF;
    if (exponent != 0)
        mantissa |= 0x800000;
    if (mantissa == 0)
        return;
    const int shift = (exponent == 0 ? 1 : exponent) - 1;
    const int limb = shift / 64;
    const int offset = shift % 64;
    addAt(limb, mantissa << offset);
    if (offset > 40) // the mantissa has 24 bits; the rest spills into the next limb
        addAt(limb + 1, mantissa >> (64 - offset));
}

void ExactSum::add(const ExactSum& other) {
    std::uint64_t carry = 0;
    for (int k = 0; k < kLimbs; ++k) {
        const std::uint64_t a = limbs_[k];
        const std::uint64_t sum = a + other.limbs_[k];
        const std::uint64_t withCarry = sum + carry;
        carry = (sum < a || withCarry < sum) ? 1 : 0;
        limbs_[k] = withCarry;
    }
}

namespace {

// 2^exponent, exact for exponents of normal doubles.
double powerOfTwo(int exponent) {
    const std::uint64_t bits = static_cast<std::uint64_t>(exponent + 1023) << 52;
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

// Takes the 64 bits from the highest set bit down, folds every lower bit into the lowest
// one (it can only decide a tie), and lets the conversion of that integer round.
double ExactSum::value() const {
    int top = kLimbs - 1;
    while (top >= 0 && limbs_[top] == 0)
        --top;
    if (top < 0)
        return 0.0;
    if (top == 0) // below 2^64 units: converted with a single rounding
        return static_cast<double>(limbs_[0]) * powerOfTwo(-149);
    const int lead = __builtin_clzll(limbs_[top]);
    std::uint64_t window =
        lead == 0 ? limbs_[top] : (limbs_[top] << lead) | (limbs_[top - 1] >> (64 - lead));
    bool sticky = (limbs_[top - 1] << lead) != 0;
    for (int k = 0; k < top - 1 && !sticky; ++k)
        sticky = limbs_[k] != 0;
    if (sticky)
        window |= 1;
    const int low = top * 64 - lead; // weight of the lowest bit of the window, in units
    return static_cast<double>(window) * powerOfTwo(low - 149);
}

} // namespace subpop
