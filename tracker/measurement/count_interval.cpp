#include "count_interval.h"

#include <cmath>
#include <limits>

namespace kestrin {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kEpsilon = 1e-16;
constexpr int kMaxTerms = 100000;

// e^-x x^a / Gamma(a), in logarithms so that large a and x neither overflow nor underflow.
double gammaPrefactor(double a, double x) {
    return std::exp(a * std::log(x) - x - std::lgamma(a));
}

// The series, which converges fast for x < a + 1.
double lowerGammaSeries(double a, double x) {
    double term = 1.0 / a;
    double sum = term;
    for (int n = 1; n < kMaxTerms; ++n) {
        term *= x / (a + n);
        sum += term;
        if (std::fabs(term) < std::fabs(sum) * kEpsilon)
            break;
    }
    return sum * gammaPrefactor(a, x);
}

// Q(a, x) = 1 - P(a, x) by its continued fraction (modified Lentz), for x >= a + 1.
double upperGammaFraction(double a, double x) {
    constexpr double tiny = 1e-300;
    double b = x + 1.0 - a;
    double c = 1.0 / tiny;
    double d = 1.0 / b;
    double h = d;
    for (int i = 1; i < kMaxTerms; ++i) {
        const double an = -i * (i - a);
        b += 2.0;
        d = an * d + b;
        if (std::fabs(d) < tiny)
            d = tiny;
        c = b + an / c;
        if (std::fabs(c) < tiny)
            c = tiny;
        d = 1.0 / d;
        const double step = d * c;
        h *= step;
        if (std::fabs(step - 1.0) < kEpsilon)
            break;
    }
    return gammaPrefactor(a, x) * h;
}

} // namespace

double regularizedLowerGamma(double a, double x) {
    if (!(a > 0.0) || !(x >= 0.0) || std::isinf(a))
        return kNaN;
    if (x == 0.0)
        return 0.0;
    if (std::isinf(x))
        return 1.0;
    return x < a + 1.0 ? lowerGammaSeries(a, x) : 1.0 - upperGammaFraction(a, x);
}

double gammaQuantile(double a, double p) {
    if (!(a > 0.0) || !(p > 0.0 && p < 1.0) || std::isinf(a))
        return kNaN;
    // P(a, x) rises from 0 to 1; the mean a lies within a few standard deviations sqrt(a)
    // of every quantile asked for here, so the bracket is widened until it holds p.
    double low = 0.0;
    double high = a + 10.0 * std::sqrt(a) + 10.0;
    while (regularizedLowerGamma(a, high) < p)
        high *= 2.0;
    for (int i = 0; i < 200 && high - low > 1e-13 * high; ++i) {
        const double middle = 0.5 * (low + high);
        if (regularizedLowerGamma(a, middle) < p)
            low = middle;
        else
            high = middle;
    }
    return 0.5 * (low + high);
}

CountInterval poissonCountInterval(int count, double confidence) {
    if (count < 0 || !(confidence > 0.0 && confidence < 1.0))
        return {kNaN, kNaN};
    const double tail = (1.0 - confidence) / 2.0;
    const double lower = count == 0 ? 0.0 : gammaQuantile(count, tail);
    return {lower, gammaQuantile(count + 1.0, 1.0 - tail)};
}

CountInterval poissonCountInterval(double count, double confidence) {
    if (!(count >= 0.0) || !std::isfinite(count) || !(confidence > 0.0 && confidence < 1.0))
        return {kNaN, kNaN};
    const double tail = (1.0 - confidence) / 2.0;
    const double lower = count == 0.0 ? 0.0 : gammaQuantile(count, tail);
    return {lower, gammaQuantile(count + 1.0, 1.0 - tail)};
}

CountInterval concentrationInterval(double concentration, int cells, double confidence) {
    if (cells <= 0 || !std::isfinite(concentration))
        return {kNaN, kNaN};
    const CountInterval count = poissonCountInterval(cells, confidence);
    return {concentration * count.lower / cells, concentration * count.upper / cells};
}

} // namespace kestrin
