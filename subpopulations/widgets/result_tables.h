#pragma once

#include "analyser_state.h"
#include "test_classification.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace subpop {

// The texts of one result table. An empty content (no row, no column) is what a table
// shows when there is nothing to show, or the index it is asked for is out of range.
struct TableContent {
    QStringList horizontalHeader;
    QStringList verticalHeader;                    // one entry per row; "" where a row has none
    std::vector<QStringList> rows;                 // each as long as the horizontal header
    std::vector<std::pair<int, int>> minimumColumnWidths; // (column, pixels): never narrower
};

// A cell value or a percentage: general format, 6 significant digits (45.2311, 100, 1e+06).
QString generalNumber(double value);
// A cluster statistic: fixed format, 2 decimals (3.14).
QString statisticNumber(double value);

// Every cell of reference sample `currentReference` with its cluster and checked values.
TableContent referenceCellTable(const AnalyserState& state);
// Cells of reference sample `currentReference` per cluster, with their percentage.
TableContent referenceCountTable(const AnalyserState& state);
// Mean, Std. Dev., Min., Max. of each checked parameter in cluster `currentCluster`.
TableContent clusterStatsTable(const AnalyserState& state);
// Every pooled cell of cluster `currentCluster`.
TableContent clusterCellTable(const AnalyserState& state);
// Every cell of test sample `currentTest` with its assigned cluster and checked values.
TableContent testCellTable(const AnalyserState& state, const TestSide& tests);
// Cells of test sample `currentTest` per cluster (at most c rows).
TableContent testCountTable(const AnalyserState& state, const TestSide& tests);

// The cell count label of cluster `cluster`: "-" with fewer than two pooled cells or an
// index that is no cluster, else the cluster's size.
QString clusterCountText(const AnalyserState& state, int cluster);

} // namespace subpop
