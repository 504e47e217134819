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

// Takes the top 64 bits below the highest set bit, folds every lower bit into the lowest
// one (it can only decide a tie), and lets the conversion of that integer round.
double ExactSum::value() const {
    int top = kLimbs - 1;
    while (top >= 0 && limbs_[top] == 0)
        --top;
    if (top < 0)
        return 0.0;
    int high = 63;
    while (((limbs_[top] >> high) & 1) == 0)
        --high;
    const int position = top * 64 + high; // index of the highest set bit
    std::uint64_t window = 0;
    bool sticky = false;
    const int low = position - 63; // index of the lowest bit of the window
    if (low <= 0) {
        window = limbs_[0] << (-low); // the whole number fits in 64 bits
    } else {
        const int limb = low / 64;
        const int offset = low % 64;
        window = limbs_[limb] >> offset;
        if (offset != 0 && limb + 1 < kLimbs)
            window |= limbs_[limb + 1] << (64 - offset);
        sticky = offset != 0 && (limbs_[limb] & ((std::uint64_t{1} << offset) - 1)) != 0;
        for (int k = 0; k < limb && !sticky; ++k)
            sticky = limbs_[k] != 0;
    }
    if (sticky)
        window |= 1;
    return std::ldexp(static_cast<double>(window), low - 149);
}

} // namespace subpop
