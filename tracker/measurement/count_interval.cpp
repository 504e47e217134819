/*
 * Turns a cell count into bounds for its Poisson mean and scales those bounds to a concentration.
 * concentrationInterval calls the int overload of poissonCountInterval, which takes its bounds
 * from gammaQuantile, a guarded call of Boost's inverse incomplete gamma function. Each level
 * checks its own arguments and answers NaN, which then passes through the arithmetic to the
 * caller.
 */
#include "count_interval.h"

#include <boost/math/special_functions/gamma.hpp>

#include <cmath>
#include <limits>

namespace kestrin {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Boost.Math reports a domain or evaluation error as NaN (or the limit on overflow) instead
// of an exception; the callers below rule out the arguments that would raise one anyway.
using NoThrow = boost::math::policies::policy<
    boost::math::policies::domain_error<boost::math::policies::ignore_error>,
    boost::math::policies::pole_error<boost::math::policies::ignore_error>,
    boost::math::policies::overflow_error<boost::math::policies::ignore_error>,
    boost::math::policies::evaluation_error<boost::math::policies::ignore_error>>;

} // namespace

double regularizedLowerGamma(double a, double x) {
    // The comparisons are negated so that a NaN argument, for which each comparison is false, is
    // rejected as well.
    if (!(a > 0.0) || !(x >= 0.0) || std::isinf(a))
        return kNaN;
    if (std::isinf(x))
        return 1.0;
    return boost::math::gamma_p(a, x, NoThrow());
}

double gammaQuantile(double a, double p) {
    if (!(a > 0.0) || !(p > 0.0 && p < 1.0) || std::isinf(a))
        return kNaN;
    return boost::math::gamma_p_inv(a, p, NoThrow());
}

CountInterval poissonCountInterval(int count, double confidence) {
    if (count < 0 || !(confidence > 0.0 && confidence < 1.0))
        return {kNaN, kNaN};
    const double tail = (1.0 - confidence) / 2.0;
    // A count of 0 would ask for shape 0, which gammaQuantile answers with NaN, so the bound is
    // set directly.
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
    // With 10 cells and a concentration of 20, the count bounds 4.795 and 18.39 become 9.59 and
    // 36.78.
    return {concentration * count.lower / cells, concentration * count.upper / cells};
}

} // namespace kestrin
