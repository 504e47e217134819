// The minimum-cost assignment and the gated matching built on it: hand-worked tables, and a
// comparison with an exhaustive search on random sparse tables.
#include "assignment.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <functional>
#include <vector>

namespace {

using namespace kestrin;

TEST(MinimumCostAssignment, FindsTheCheapestOfAllPermutations) {
    // Rows 0, 1, 2 to columns 1, 0, 2: 1 + 2 + 2 = 5; the row minima alone (1, 0, 2) would
    // want column 1 twice.
    EXPECT_EQ(minimumCostAssignment({{4, 1, 3}, {2, 0, 5}, {3, 2, 2}}),
              (std::vector<int>{1, 0, 2}));
}

TEST(MinimumCostAssignment, LeavesTheExtraRowsOrColumnsOver) {
    EXPECT_EQ(minimumCostAssignment({{10, 1, 7}, {1, 10, 8}}), (std::vector<int>{1, 0}));
    EXPECT_EQ(minimumCostAssignment({{1, 10}, {10, 1}, {5, 5}}), (std::vector<int>{0, 1, -1}));
    EXPECT_EQ(minimumCostAssignment({}), std::vector<int>{});
    EXPECT_EQ(minimumCostAssignment({{}, {}}), (std::vector<int>{-1, -1}));
}

// Tracks predicted at x = 10 (row 0) and 20 (row 1), detections at 14 (column 0) and 9
// (column 1). Taking the detections in turn, each with its nearest free track, gives row 0
// column 0 (4) and row 1 column 1 (11): 15. The least total is row 0 column 1 (1) and row 1
// column 0 (6): 7.
TEST(MinimumCostMatching, PairsOffAtTheLeastTotalDistance) {
    const std::vector<AllowedPair> pairs = {{0, 0, 4}, {0, 1, 1}, {1, 0, 6}, {1, 1, 11}};
    EXPECT_EQ(minimumCostMatching(2, 2, pairs), (std::vector<int>{1, 0}));
}

TEST(MinimumCostMatching, MatchesAsManyPairsAsItCanBeforeCountingCost) {
    // Row 0 alone on column 0 costs 1, but then row 1 finds nothing: both are matched.
    EXPECT_EQ(minimumCostMatching(2, 2, {{0, 0, 1}, {0, 1, 5}, {1, 0, 1}}),
              (std::vector<int>{1, 0}));
    // Two rows that may only take column 0: the cheaper one gets it.
    EXPECT_EQ(minimumCostMatching(2, 1, {{0, 0, 2}, {1, 0, 1}}), (std::vector<int>{-1, 0}));
    // Nothing allowed: nothing matched; a row never takes a pair that is not allowed.
    EXPECT_EQ(minimumCostMatching(3, 2, {}), (std::vector<int>{-1, -1, -1}));
    // A pair listed twice counts with its lower cost.
    // (At 9 the diagonal would cost 10 against 8 the other way round.)
    EXPECT_EQ(minimumCostMatching(2, 2, {{0, 0, 9}, {0, 0, 1}, {0, 1, 4}, {1, 0, 4}, {1, 1, 1}}),
              (std::vector<int>{0, 1}));
}

// The best (most pairs, then least cost) over all choices, by trying every one.
struct Best {
    int pairs = -1;
    double cost = 0;
};

void search(int row, int rows, const std::vector<std::vector<double>>& cost,
            std::vector<bool>& used, int pairs, double total, Best& best) {
    if (row == rows) {
        if (pairs > best.pairs || (pairs == best.pairs && total < best.cost - 1e-9)) {
            best = {pairs, total};
        }
        return;
    }
    search(row + 1, rows, cost, used, pairs, total, best);
    for (std::size_t c = 0; c < used.size(); ++c) {
        if (!used[c] && cost[row][c] >= 0) {
            used[c] = true;
            search(row + 1, rows, cost, used, pairs + 1, total + cost[row][c], best);
            used[c] = false;
        }
    }
}

TEST(MinimumCostMatching, AgreesWithAnExhaustiveSearchOnRandomTables) {
    cv::RNG rng(7);
    for (int trial = 0; trial < 300; ++trial) {
        const int rows = rng.uniform(1, 7);
        const int columns = rng.uniform(1, 7);
        std::vector<std::vector<double>> cost(rows, std::vector<double>(columns, -1.0));
        std::vector<AllowedPair> pairs;
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                if (rng.uniform(0.0, 1.0) < 0.45) {
                    cost[r][c] = rng.uniform(0.0, 25.0);
                    pairs.push_back({r, c, cost[r][c]});
                }
            }
        }
        SCOPED_TRACE(::testing::Message() << "trial " << trial);
        const std::vector<int> matched = minimumCostMatching(rows, columns, pairs);
        ASSERT_EQ(static_cast<int>(matched.size()), rows);
        Best found{0, 0.0};
        std::vector<bool> taken(columns, false);
        for (int r = 0; r < rows; ++r) {
            if (matched[r] < 0) {
                continue;
            }
            ASSERT_GE(cost[r][matched[r]], 0.0) << "row " << r << " took a pair not allowed";
            ASSERT_FALSE(taken[matched[r]]) << "column " << matched[r] << " taken twice";
            taken[matched[r]] = true;
            ++found.pairs;
            found.cost += cost[r][matched[r]];
        }
        Best best;
        std::vector<bool> used(columns, false);
        search(0, rows, cost, used, 0, 0.0, best);
        EXPECT_EQ(found.pairs, best.pairs);
        EXPECT_NEAR(found.cost, best.cost, 1e-9);
    }
}

} // namespace
