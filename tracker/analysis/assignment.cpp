#include "assignment.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace kestrin {
namespace {

// Rows <= columns. The shortest-augmenting-path form with row and column potentials u, v:
// each row in turn is added, the reduced costs cost - u - v stay non-negative, and the
// path found from the new row changes the matching along it.
std::vector<int> assignRowsToColumns(const std::vector<std::vector<double>>& cost) {
    const int n = static_cast<int>(cost.size());
    const int m = static_cast<int>(cost[0].size());
    const double infinity = std::numeric_limits<double>::infinity();
    // 1-based; index 0 of rowOf is the row being added.
    std::vector<double> u(n + 1, 0.0), v(m + 1, 0.0);
    std::vector<int> rowOf(m + 1, 0), way(m + 1, 0);
    for (int i = 1; i <= n; ++i) {
        rowOf[0] = i;
        int j0 = 0;
        std::vector<double> minv(m + 1, infinity);
        std::vector<bool> used(m + 1, false);
        do {
            used[j0] = true;
            const int i0 = rowOf[j0];
            double delta = infinity;
            int j1 = 0;
            for (int j = 1; j <= m; ++j) {
                if (used[j]) {
                    continue;
                }
                const double reduced = cost[i0 - 1][j - 1] - u[i0] - v[j];
                if (reduced < minv[j]) {
                    minv[j] = reduced;
                    way[j] = j0;
                }
                if (minv[j] < delta) {
                    delta = minv[j];
                    j1 = j;
                }
            }
            for (int j = 0; j <= m; ++j) {
                if (used[j]) {
                    u[rowOf[j]] += delta;
                    v[j] -= delta;
                } else {
                    minv[j] -= delta;
                }
            }
            j0 = j1;
        } while (rowOf[j0] != 0);
        do {
            const int j1 = way[j0];
            rowOf[j0] = rowOf[j1];
            j0 = j1;
        } while (j0 != 0);
    }
    std::vector<int> columnOf(n, -1);
    for (int j = 1; j <= m; ++j) {
        if (rowOf[j] != 0) {
            columnOf[rowOf[j] - 1] = j - 1;
        }
    }
    return columnOf;
}

std::vector<std::vector<double>> transposed(const std::vector<std::vector<double>>& cost) {
    std::vector<std::vector<double>> t(cost[0].size(), std::vector<double>(cost.size()));
    for (std::size_t r = 0; r < cost.size(); ++r) {
        for (std::size_t c = 0; c < cost[r].size(); ++c) {
            t[c][r] = cost[r][c];
        }
    }
    return t;
}

// Union-find over rows (0..rows-1) and columns (rows..rows+columns-1).
struct Components {
    std::vector<int> parent;
    explicit Components(int size) : parent(static_cast<std::size_t>(size)) {
        std::iota(parent.begin(), parent.end(), 0);
    }
    int root(int x) {
        while (parent[x] != x) {
            parent[x] = parent[parent[x]];
            x = parent[x];
        }
        return x;
    }
    void join(int a, int b) { parent[root(a)] = root(b); }
};

int indexIn(const std::vector<int>& sorted, int value) {
    return static_cast<int>(std::lower_bound(sorted.begin(), sorted.end(), value) - sorted.begin());
}

std::vector<int> sortedUnique(std::vector<int> values) {
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

// Solves the pairs of one component; a forbidden pair costs more than every allowed set of
// pairs together, so the most pairs are matched first.
void matchComponent(const std::vector<AllowedPair>& pairs, std::vector<int>& columnOf) {
    std::vector<int> rows, columns;
    for (const AllowedPair& p : pairs) {
        rows.push_back(p.row);
        columns.push_back(p.column);
    }
    rows = sortedUnique(std::move(rows));
    columns = sortedUnique(std::move(columns));
    double largest = 0.0;
    for (const AllowedPair& p : pairs) {
        largest = std::max(largest, p.cost);
    }
    const double forbidden =
        (largest + 1.0) * static_cast<double>(std::min(rows.size(), columns.size()) + 1);
    std::vector<std::vector<double>> cost(rows.size(),
                                          std::vector<double>(columns.size(), forbidden));
    std::vector<std::vector<bool>> allowed(rows.size(), std::vector<bool>(columns.size(), false));
    for (const AllowedPair& p : pairs) {
        const auto r = static_cast<std::size_t>(indexIn(rows, p.row));
        const auto c = static_cast<std::size_t>(indexIn(columns, p.column));
        if (!allowed[r][c] || p.cost < cost[r][c]) {
            cost[r][c] = p.cost;
        }
        allowed[r][c] = true;
    }
    const std::vector<int> chosen = minimumCostAssignment(cost);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const int c = chosen[r];
        if (c >= 0 && allowed[r][static_cast<std::size_t>(c)]) {
            columnOf[static_cast<std::size_t>(rows[r])] = columns[static_cast<std::size_t>(c)];
        }
    }
}

} // namespace

std::vector<int> minimumCostAssignment(const std::vector<std::vector<double>>& cost) {
    if (cost.empty() || cost[0].empty()) {
        return std::vector<int>(cost.size(), -1);
    }
    if (cost.size() <= cost[0].size()) {
        return assignRowsToColumns(cost);
    }
    // More rows than columns: assign the columns, then read the rows back.
    const std::vector<int> rowOfColumn = assignRowsToColumns(transposed(cost));
    std::vector<int> columnOf(cost.size(), -1);
    for (std::size_t c = 0; c < rowOfColumn.size(); ++c) {
        columnOf[static_cast<std::size_t>(rowOfColumn[c])] = static_cast<int>(c);
    }
    return columnOf;
}

std::vector<int> minimumCostMatching(int rows, int columns,
                                     const std::vector<AllowedPair>& allowed) {
    std::vector<int> columnOf(static_cast<std::size_t>(std::max(rows, 0)), -1);
    std::vector<int> rowPairs(columnOf.size(), 0);
    std::vector<int> columnPairs(static_cast<std::size_t>(std::max(columns, 0)), 0);
    for (const AllowedPair& p : allowed) {
        ++rowPairs[static_cast<std::size_t>(p.row)];
        ++columnPairs[static_cast<std::size_t>(p.column)];
    }
    // A pair whose row and column have no other is a component of its own and matches as it
    // is; the others are grouped by component and solved apart.
    Components components(rows + columns);
    std::vector<std::size_t> sharing; // the pairs that share a row or a column
    for (std::size_t i = 0; i < allowed.size(); ++i) {
        const AllowedPair& p = allowed[i];
        if (rowPairs[static_cast<std::size_t>(p.row)] == 1 &&
            columnPairs[static_cast<std::size_t>(p.column)] == 1) {
            columnOf[static_cast<std::size_t>(p.row)] = p.column;
        } else {
            components.join(p.row, rows + p.column);
            sharing.push_back(i);
        }
    }
    std::vector<std::pair<int, std::size_t>> shared; // (component, pair index)
    for (const std::size_t i : sharing) {
        shared.emplace_back(components.root(allowed[i].row), i);
    }
    std::sort(shared.begin(), shared.end());
    std::vector<AllowedPair> group;
    for (std::size_t i = 0; i < shared.size(); ++i) {
        group.push_back(allowed[shared[i].second]);
        if (i + 1 == shared.size() || shared[i + 1].first != shared[i].first) {
            matchComponent(group, columnOf);
            group.clear();
        }
    }
    return columnOf;
}

} // namespace kestrin
