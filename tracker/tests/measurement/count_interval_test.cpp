/*
 * Checks the gamma functions and the Poisson count intervals against closed forms, precomputed
 * bounds and the normal approximation. concentrationInterval is held to be the same interval
 * rescaled from a count to a concentration. Invalid arguments are expected to come back as NaN,
 * not as exceptions or clamped values.
 */
#include "count_interval.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace kestrin {
namespace {

TEST(RegularizedLowerGamma, MatchesClosedFormsOnBothSidesOfTheSeriesSwitch) {
    // 1.9 and 2.1 lie just either side of 2, which is shape + 1 for shape 1; at 0 all three closed
    // forms vanish.
    for (const double x : {0.0, 0.01, 0.5, 1.9, 2.1, 7.0, 40.0}) {
        SCOPED_TRACE(x);
        EXPECT_NEAR(regularizedLowerGamma(1.0, x), 1.0 - std::exp(-x), 1e-14);
        EXPECT_NEAR(regularizedLowerGamma(0.5, x), std::erf(std::sqrt(x)), 1e-14);
        // Shape 3: 1 - e^-x (1 + x + x^2 / 2)
        EXPECT_NEAR(regularizedLowerGamma(3.0, x), 1.0 - std::exp(-x) * (1 + x + x * x / 2), 1e-14);
    }
    EXPECT_TRUE(std::isnan(regularizedLowerGamma(0.0, 1.0)));
    EXPECT_TRUE(std::isnan(regularizedLowerGamma(1.0, -1.0)));
}

// The 95 % bounds computed with 30-digit arithmetic (bisection on the regularized incomplete
// gamma function of an independent multiple-precision library).
TEST(PoissonCountInterval, GarwoodBoundsOfHandWorkedCounts) {
    struct Case {
        int count;
        double lower, upper;
    };
    const Case cases[] = {{0, 0.0, 3.688879454},
                          {1, 0.02531780798, 5.571643391},
                          {10, 4.795388696, 18.39035604},
                          {200, 173.2408827, 229.7219817}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        const CountInterval interval = poissonCountInterval(c.count);
        // The added 1 keeps the tolerance above zero for a count of 0, whose lower bound is 0; a
        // purely relative tolerance would demand an exact match there.
        EXPECT_NEAR(interval.lower, c.lower, 1e-9 * (1 + c.lower));
        EXPECT_NEAR(interval.upper, c.upper, 1e-9 * c.upper);
    }
}

TEST(PoissonCountInterval, LargeCountsStayNearTheNormalApproximation) {
    const int n = 1000000;
    const CountInterval interval = poissonCountInterval(n);
    const double halfWidth = 1.959963985 * std::sqrt(n);
    // For this n the half width is about 1960. The exact bounds sit roughly 1 and 2 above the
    // symmetric ones because the distribution is skewed, which the tolerance of 3 covers.
    EXPECT_NEAR(interval.lower, n - halfWidth, 3.0);
    EXPECT_NEAR(interval.upper, n + halfWidth, 3.0);
}

TEST(ConcentrationInterval, TheCountIntervalScaledToTheConcentration) {
    // 10 cells behind 5 million/mL: 5 x [4.795, 18.39] / 10
    const CountInterval interval = concentrationInterval(5.0, 10);
    EXPECT_NEAR(interval.lower, 2.397694348, 1e-8);
    EXPECT_NEAR(interval.upper, 9.19517802, 1e-8);
    // The count interval of 0 is finite, but scaling divides by the count, so zero cells give no
    // interval here.
    for (const CountInterval none :
         {concentrationInterval(5.0, 0), concentrationInterval(std::nan(""), 10)}) {
        EXPECT_TRUE(std::isnan(none.lower));
        EXPECT_TRUE(std::isnan(none.upper));
    }
}

TEST(PoissonCountInterval, OtherConfidenceAndInvalidArguments) {
    // 90 % for 0: -ln(0.05) = 2.9957
    EXPECT_NEAR(poissonCountInterval(0, 0.90).upper, -std::log(0.05), 1e-10);
    for (const CountInterval bad :
         {poissonCountInterval(-1), poissonCountInterval(5, 0.0), poissonCountInterval(5, 1.0)}) {
        EXPECT_TRUE(std::isnan(bad.lower));
        EXPECT_TRUE(std::isnan(bad.upper));
    }
    EXPECT_TRUE(std::isnan(gammaQuantile(2.0, 1.0)));
}

TEST(PoissonCountInterval, ManyThreadsAtOnceGetWhatOneThreadGets) {
    std::vector<CountInterval> alone;
    for (int n = 0; n < 200; ++n)
        alone.push_back(poissonCountInterval(n));
    // Sized before any thread starts, so each thread writes only into its own existing elements.
    std::vector<std::vector<CountInterval>> together(4, std::vector<CountInterval>(200));
    std::vector<std::thread> threads;
    for (std::vector<CountInterval>& mine : together)
        threads.emplace_back([&mine] {
            for (int n = 0; n < 200; ++n)
                mine[static_cast<std::size_t>(n)] = poissonCountInterval(n);
        });
    // All writes have to be finished before the results are compared.
    for (std::thread& t : threads)
        t.join();
    for (const std::vector<CountInterval>& mine : together)
        for (std::size_t n = 0; n < alone.size(); ++n) {
            // Exact equality, with no tolerance: the same count has to give the same bits on every
            // thread.
            EXPECT_EQ(mine[n].lower, alone[n].lower) << n;
            EXPECT_EQ(mine[n].upper, alone[n].upper) << n;
        }
}

} // namespace
} // namespace kestrin
