#pragma once

// The uncertainty of a count of cells, as a Poisson count.
namespace kestrin {

// The regularized lower incomplete gamma function P(a, x) for a > 0 and x >= 0: the
// probability that a gamma variable of shape a and scale 1 is at most x. NaN outside that range.
double regularizedLowerGamma(double a, double x);

// The x at which P(a, x) = p, for a > 0 and 0 < p < 1 (Boost.Math's gamma_p_inv, to double
// precision); NaN outside.
double gammaQuantile(double a, double p);

struct CountInterval {
    double lower = 0.0;
    double upper = 0.0;
};

// The exact (Garwood) two-sided interval for the mean of a Poisson variable that was counted
// as `count`, at the given confidence: lower = gammaQuantile(count, (1 - confidence) / 2),
// 0 for a count of 0; upper = gammaQuantile(count + 1, (1 + confidence) / 2). These are the
// chi-square quantiles chi2((1 - c) / 2; 2 count) / 2 and chi2((1 + c) / 2; 2 count + 2) / 2.
// For 95 %: 0 gives [0, 3.689], 10 gives [4.795, 18.39]. A negative count or a confidence
// outside (0, 1) gives NaN bounds.
CountInterval poissonCountInterval(int count, double confidence = 0.95);

// The same for a count that is a mean of whole counts (cells per frame over the frames): the
// gamma quantiles at that count, which are Garwood's at every whole count and continuous in
// between. A count that is negative or not finite gives NaN bounds.
CountInterval poissonCountInterval(double count, double confidence = 0.95);

// The interval of a concentration estimated from `cells` counted cells, the counting error
// alone: the concentration times poissonCountInterval(cells) over cells. NaN bounds for no
// cells or a concentration that is not finite.
CountInterval concentrationInterval(double concentration, int cells, double confidence = 0.95);

} // namespace kestrin
