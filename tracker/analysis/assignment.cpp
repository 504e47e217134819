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

// Solves the rows and columns of one component; a forbidden pair costs more than every
// allowed set of pairs together, so the most pairs are matched first.
void matchComponent(const std::vector<int>& rows, const std::vector<int>& columns,
                    const std::vector<AllowedPair>& pairs, std::vector<int>& columnOf) {
    std::vector<int> rowIndex(columnOf.size(), -1);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        rowIndex[rows[r]] = static_cast<int>(r);
    }
    std::vector<int> columnIndex;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (columns[c] >= static_cast<int>(columnIndex.size())) {
            columnIndex.resize(columns[c] + 1, -1);
        }
        columnIndex[columns[c]] = static_cast<int>(c);
    }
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
        const int r = rowIndex[p.row];
        const int c = columnIndex[p.column];
        if (!allowed[r][c] || p.cost < cost[r][c]) {
            cost[r][c] = p.cost;
        }
        allowed[r][c] = true;
    }
    const std::vector<int> chosen = minimumCostAssignment(cost);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const int c = chosen[r];
        if (c >= 0 && allowed[r][static_cast<std::size_t>(c)]) {
            columnOf[rows[r]] = columns[static_cast<std::size_t>(c)];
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
    Components components(rows + columns);
    for (const AllowedPair& p : allowed) {
        components.join(p.row, rows + p.column);
    }
    // The pairs of each component, in the order given; components in the order of their
    // first pair.
    std::vector<int> componentOf(static_cast<std::size_t>(rows + columns), -1);
    std::vector<std::vector<AllowedPair>> pairsOf;
    for (const AllowedPair& p : allowed) {
        int& k = componentOf[static_cast<std::size_t>(components.root(p.row))];
        if (k < 0) {
            k = static_cast<int>(pairsOf.size());
            pairsOf.emplace_back();
        }
        pairsOf[static_cast<std::size_t>(k)].push_back(p);
    }
    for (const std::vector<AllowedPair>& pairs : pairsOf) {
        if (pairs.size() == 1) {
            columnOf[static_cast<std::size_t>(pairs[0].row)] = pairs[0].column;
            continue;
        }
        std::vector<int> rowList, columnList;
        for (const AllowedPair& p : pairs) {
            rowList.push_back(p.row);
            columnList.push_back(p.column);
        }
        for (std::vector<int>* list : {&rowList, &columnList}) {
            std::sort(list->begin(), list->end());
            list->erase(std::unique(list->begin(), list->end()), list->end());
        }
        matchComponent(rowList, columnList, pairs, columnOf);
    }
    return columnOf;
}

} // namespace kestrin
