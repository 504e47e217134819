/*
 * Turns the results held in AnalyserState and TestSide into the texts of the result tables,
 * leaving both unchanged. Each table builder first checks the current index against the containers
 * it is about to read and returns an empty TableContent if it does not fit; after that it fills
 * titles, rows and, for the cluster tables, minimum widths. The cell tables of both sides share
 * sampleCellTable and differ in where a sample's labels begin. Vectors that run parallel to a
 * matrix, such as track ids, must have an entry for each of its rows.
 */
#include "result_tables.h"

namespace subpop {

namespace {

constexpr int kStatisticColumnWidth = 50;
constexpr int kPartitionColumnWidth = 60;

// With a count of 0 no index passes, so this also covers containers that have not been filled yet.
bool validIndex(int index, size_t count) {
    return index >= 0 && static_cast<size_t>(index) < count;
}

// Walks the parameters in the same order as checkedValues, which keeps each title above its
// values; a change of order in one needs the same change in the other.
QStringList checkedParameterNames(const ParameterMask& mask) {
    QStringList names;
    for (int j = 0; j < kParameterCount; ++j)
        if (mask[static_cast<size_t>(j)])
            names << QString::fromStdString(parameterNames()[static_cast<size_t>(j)]);
    return names;
}

// The raw values of row r of `values` for the checked parameters.
QStringList checkedValues(const cv::Mat& values, int r, const ParameterMask& mask) {
    // Column j of the matrix is parameter j, checked or not, so the mask is applied here. The
    // bound on the columns keeps a narrower or empty matrix from being read past its end.
    QStringList texts;
    for (int j = 0; j < kParameterCount && j < values.cols; ++j)
        if (mask[static_cast<size_t>(j)])
            texts << generalNumber(values.at<float>(r, j));
    return texts;
}

// Adds a header entry with each row, even an empty one, so that rows and verticalHeader keep the
// same length. Add rows through this function only.
void addRow(TableContent& table, QStringList cells, const QString& header = QString("")) {
    table.rows.push_back(std::move(cells));
    table.verticalHeader << header;
}

// A cell without a label shows "-", so a sample can be listed before any clustering exists.
// Negative labels are printed as numbers.
QString labelText(const std::vector<int>& labels, size_t index) {
    return index < labels.size() ? QString::number(labels[index]) : QString("-");
}

// The cells of one sample (reference or test): sample number, track id, cluster, values.
TableContent sampleCellTable(int sampleNumber, const Sample& sample, const std::vector<int>& labels,
                             size_t firstLabel, const ParameterMask& mask) {
    TableContent table;
    table.horizontalHeader << "Sample"
                           << "Cell"
                           << "Cluster" << checkedParameterNames(mask);
    // The labels may cover more than this sample: with firstLabel 3, row 1 takes label 4. Track
    // ids belong to the sample itself and are indexed by the row alone.
    for (int r = 0; r < sample.values.rows; ++r) {
        QStringList cells;
        cells << QString::number(sampleNumber)
              << QString::number(sample.trackIds[static_cast<size_t>(r)])
              << labelText(labels, firstLabel + static_cast<size_t>(r))
              << checkedValues(sample.values, r, mask);
        addRow(table, cells);
    }
    return table;
}

QStringList countHeader() {
    return {"Cluster", "Tracks", "Percentage (%)"};
}

} // namespace

// Six significant digits also hide the noise of single precision: 45.23f is about 45.2299995 as a
// double and still prints as 45.23.
QString generalNumber(double value) {
    return QString::number(value, 'g', 6);
}

QString statisticNumber(double value) {
    return QString::number(value, 'f', 2);
}

// Needs the sample itself and its start in the pool, so the index is checked against both lists.
TableContent referenceCellTable(const AnalyserState& state) {
    const int current = state.currentReference;
    if (state.referenceCount <= 0 || !validIndex(current, state.referenceSamples.size()) ||
        !validIndex(current, state.pool.sampleStart.size()))
        return {};
    // The sample number shown counts from 1, the index from 0. The labels are those of the whole
    // pool, and sampleStart leads to the first one of this sample.
    return sampleCellTable(
        current + 1, state.referenceSamples[static_cast<size_t>(current)],
        state.clustering.cellLabel,
        static_cast<size_t>(state.pool.sampleStart[static_cast<size_t>(current)]),
        state.parameterMask);
}

TableContent referenceCountTable(const AnalyserState& state) {
    const int current = state.currentReference;
    const auto& counts = state.clustering.sampleClusterCounts;
    if (state.referenceCount < 1 || !validIndex(current, state.referenceSamples.size()) ||
        !validIndex(current, counts.size()))
        return {};
    const int cells = state.referenceSamples[static_cast<size_t>(current)].values.rows;
    const std::vector<int>& sampleCounts = counts[static_cast<size_t>(current)];
    TableContent table;
    table.horizontalHeader = countHeader();
    // Uses the smaller of the two counts, so a count list of another length than the current
    // number of clusters is not read past its end.
    const int c = std::min(state.clustering.clusterCount, static_cast<int>(sampleCounts.size()));
    for (int i = 0; i < c; ++i) {
        const int count = sampleCounts[static_cast<size_t>(i)];
        // The factor 100.0 makes this a floating-point division: 2 of 3 cells give 66.6667, where
        // integers would give 66. Clusters without a cell of this sample keep their row, with 0.
        addRow(table,
               {QString::number(i), QString::number(count), generalNumber(count * 100.0 / cells)});
    }
    return table;
}

// The cluster is the row in all four matrices. Only clusterMean is measured against it, so the
// other three must have the same shape.
TableContent clusterStatsTable(const AnalyserState& state) {
    const ClusteringResult& clustering = state.clustering;
    const int cluster = state.currentCluster;
    if (clustering.clusterCount < 1 || cluster < 0 || cluster >= clustering.clusterCount ||
        cluster >= clustering.clusterMean.rows)
        return {};
    TableContent table;
    table.horizontalHeader = checkedParameterNames(state.parameterMask);
    const std::pair<const char*, const cv::Mat*> statistics[] = {
        {"Mean", &clustering.clusterMean},
        {"Std. Dev.", &clustering.clusterStdDev},
        {"Min.", &clustering.clusterMin},
        {"Max.", &clustering.clusterMax}};
    // These matrices have one column per checked parameter, so j counts checked parameters and
    // needs no mask, unlike in checkedValues.
    const int m = std::min(clustering.selectedCount, clustering.clusterMean.cols);
    for (const auto& [name, matrix] : statistics) {
        QStringList cells;
        for (int j = 0; j < m; ++j)
            cells << statisticNumber(matrix->at<float>(cluster, j));
        addRow(table, cells, name);
    }
    for (int j = 0; j < table.horizontalHeader.size(); ++j)
        table.minimumColumnWidths.emplace_back(j, kStatisticColumnWidth);
    return table;
}

TableContent clusterCellTable(const AnalyserState& state) {
    const ClusteringResult& clustering = state.clustering;
    const int cluster = state.currentCluster;
    if (clustering.clusterCount < 1 || cluster < 0 || cluster >= clustering.clusterCount ||
        !validIndex(cluster, clustering.clusterMembers.size()))
        return {};
    const std::vector<int>& members = clustering.clusterMembers[static_cast<size_t>(cluster)];
    // A cluster without members gives a wholly empty table, without column titles.
    if (members.empty())
        return {};
    const ReferencePool& pool = state.pool;
    const Normalisation& objects = state.normalisation;
    const int m = clustering.selectedCount;
    TableContent table;
    // The titles come ready-made with the clustering. They have to name the three fixed columns
    // and then the m parameters, to match the 3 + m texts of each row.
    for (const std::string& title : clustering.dataTableHeader)
        table.horizontalHeader << QString::fromStdString(title);
    // Each member is an index into the pool; the same index finds the cell's sample, track, object
    // and its row in selectedValues.
    for (int i : members) {
        const auto cell = static_cast<size_t>(i);
        QStringList cells;
        // The sample number is printed as stored, without the + 1 of the sample tables, so
        // cellSample has to count from 1. cellObject is read only when prototypes are in use and
        // may be empty otherwise.
        cells << QString::number(pool.cellSample[cell]) << QString::number(pool.cellTrackId[cell])
              << (objects.usesPrototypes ? "P" + QString::number(objects.cellObject[cell])
                                         : QString("-"));
        for (int j = 0; j < m; ++j)
            cells << generalNumber(clustering.selectedValues.at<float>(i, j));
        addRow(table, cells);
    }
    // Columns 0 and 1 get no minimum. With two checked parameters the list is column 2 at 60
    // pixels, then 3 and 4 at 50.
    table.minimumColumnWidths.emplace_back(2, kPartitionColumnWidth);
    for (int j = 0; j < m; ++j)
        table.minimumColumnWidths.emplace_back(3 + j, kStatisticColumnWidth);
    return table;
}

TableContent testCellTable(const AnalyserState& state, const TestSide& tests) {
    const int current = tests.currentTest;
    if (tests.testCount <= 0 || !validIndex(current, tests.testSamples.size()) ||
        !validIndex(current, tests.testCellLabel.size()))
        return {};
    // Each test sample has a label list of its own, so its labels start at 0 rather than at an
    // offset into a pool.
    return sampleCellTable(current + 1, tests.testSamples[static_cast<size_t>(current)],
                           tests.testCellLabel[static_cast<size_t>(current)], 0,
                           state.parameterMask);
}

// Percentages are shown as the classification stored them, while referenceCountTable works them
// out from the counts.
TableContent testCountTable(const AnalyserState& state, const TestSide& tests) {
    const int current = tests.currentTest;
    if (tests.testCount < 1 || !validIndex(current, tests.testSummary.size()))
        return {};
    const std::vector<TestSummaryRow>& summary = tests.testSummary[static_cast<size_t>(current)];
    TableContent table;
    table.horizontalHeader = countHeader();
    // A summary can have more rows than there are clusters: one row for cluster 0 with a cluster
    // count of 0 leaves just the column titles.
    const int rows = std::min(state.clustering.clusterCount, static_cast<int>(summary.size()));
    for (int i = 0; i < rows; ++i) {
        const TestSummaryRow& row = summary[static_cast<size_t>(i)];
        addRow(table, {QString::number(row.cluster), QString::number(row.tracks),
                       generalNumber(row.percentage)});
    }
    return table;
}

// The size of the pool is tested first, so a single pooled cell gives "-" even if a cluster size
// is stored.
QString clusterCountText(const AnalyserState& state, int cluster) {
    const std::vector<int>& sizes = state.clustering.clusterSize;
    if (state.pool.totalCells < 2 || cluster < 0 || cluster >= state.clustering.clusterCount ||
        !validIndex(cluster, sizes.size()))
        return "-";
    return QString::number(sizes[static_cast<size_t>(cluster)]);
}

} // namespace subpop
