#pragma once

#include <vector>

namespace kestrin {

// Minimum-cost assignment (Kuhn-Munkres with potentials) of a dense cost table: cost[r][c]
// for every row r and column c, all rows of the same length. Each row gets a column of its
// own when there are at least as many columns as rows, else each column a row of its own;
// the sum of the chosen costs is the smallest possible. Returns the column of each row, -1
// for a row left over. No rows or no columns give every row -1.
std::vector<int> minimumCostAssignment(const std::vector<std::vector<double>>& cost);

// One pair that may be matched, at a finite cost of 0 or more.
struct AllowedPair {
    int row = 0;
    int column = 0;
    double cost = 0.0;
};

// The matching of rows 0..rows-1 to columns 0..columns-1 over the allowed pairs only: as many
// pairs as possible, and among those the smallest total cost. Rows and columns that share no
// allowed pair are solved apart, so a sparse table costs little. Returns the column of each
// row, -1 for an unmatched one. A pair listed twice counts with its lower cost.
std::vector<int> minimumCostMatching(int rows, int columns,
                                     const std::vector<AllowedPair>& allowed);

} // namespace kestrin
