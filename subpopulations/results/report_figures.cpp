/*
 * Turns the clustering state and the classified test samples into plain rows, shares, bar pieces
 * and strings ready for display. clusterTable describes the clusters over the whole pool, while
 * sampleShares splits each sample by cluster, and its entries are what stackedBar takes. Nothing
 * here changes the state; the results are copies.
 */
#include "report_figures.h"

#include "csv_field.h"
#include "text_format.h"

#include <algorithm>
#include <cmath>

namespace subpop {

namespace {

// The product is formed in double, so 3 of 8 gives 37.5 without integer division; an empty whole
// gives 0 instead of dividing by zero.
double percentOf(int part, int whole) {
    return whole > 0 ? 100.0 * part / whole : 0.0;
}

} // namespace

ClusterTable clusterTable(const AnalyserState& state) {
    const ClusteringResult& c = state.clustering;
    ClusterTable table;
    for (int k = 0; k < kParameterCount; ++k)
        if (state.parameterMask[static_cast<std::size_t>(k)])
            table.parameters.push_back(parameterNames()[static_cast<std::size_t>(k)]);
    for (int j = 0; j < c.clusterCount; ++j) {
        ClusterRow row;
        row.cluster = j;
        row.cells = c.clusterSize[static_cast<std::size_t>(j)];
        row.percentage = percentOf(row.cells, state.pool.totalCells);
        // Column q of the statistics belongs to the q-th set flag of the mask, so the mask must
        // still be the one the clustering was made with, or the headings name the wrong columns.
        for (int q = 0; q < c.selectedCount; ++q) {
            row.mean.push_back(c.clusterMean.at<float>(j, q));
            row.sd.push_back(c.clusterStdDev.at<float>(j, q));
            row.min.push_back(c.clusterMin.at<float>(j, q));
            row.max.push_back(c.clusterMax.at<float>(j, q));
        }
        table.rows.push_back(std::move(row));
    }
    return table;
}

std::vector<SampleShares> sampleShares(const AnalyserState& state, const TestSide& tests) {
    const ClusteringResult& c = state.clustering;
    std::vector<SampleShares> samples;
    // A reference sample that has no cluster counts yet is left out.
    const int references =
        std::min(state.referenceCount, static_cast<int>(c.sampleClusterCounts.size()));
    for (int i = 0; i < references; ++i) {
        const Sample& sample = state.referenceSamples[static_cast<std::size_t>(i)];
        SampleShares shares{false, i + 1, sample.path, sample.values.rows, {}};
        const std::vector<int>& counts = c.sampleClusterCounts[static_cast<std::size_t>(i)];
        for (int j = 0; j < static_cast<int>(counts.size()); ++j) {
            const int n = counts[static_cast<std::size_t>(j)];
            shares.shares.push_back({j, n, percentOf(n, shares.cells)});
        }
        samples.push_back(std::move(shares));
    }
    for (int t = 0; t < tests.testCount; ++t) {
        const Sample& sample = tests.testSamples[static_cast<std::size_t>(t)];
        SampleShares shares{true, t + 1, sample.path, sample.values.rows, {}};
        // The percentages are taken over from the classification, not recomputed from the counts
        // as on the reference side.
        for (const TestSummaryRow& row : tests.testSummary[static_cast<std::size_t>(t)])
            shares.shares.push_back({row.cluster, row.tracks, row.percentage});
        samples.push_back(std::move(shares));
    }
    return samples;
}

std::vector<BarPiece> stackedBar(const SampleShares& sample) {
    std::vector<BarPiece> pieces;
    double bottom = 0.0;
    for (const ClusterShare& share : sample.shares) {
        // A share that is not finite counts as empty, so it cannot spoil the pieces above it.
        const double height = std::isfinite(share.percentage) ? share.percentage / 100.0 : 0.0;
        // Shares of 60, 0 and 50 give the pieces 0 to 0.6 and 0.6 to 1: the empty one is skipped
        // and the last is cut at the full height.
        const double top = std::clamp(bottom + height, 0.0, 1.0);
        if (top > bottom)
            pieces.push_back({share.cluster, bottom, top});
        // A negative share would put top below bottom; the next piece then still starts where the
        // last one ended.
        bottom = std::max(bottom, top);
    }
    return pieces;
}

std::string reportNumber(double value) {
    if (!std::isfinite(value))
        return kestrin::common::kMissingValue;
    std::string text = kestrin::common::formatted("%.2f", value);
    // A small negative such as -0.001 rounds to "-0.00"; the sign is dropped.
    return text == "-0.00" ? "0.00" : text;
}

std::vector<std::string> provenanceLines(const Provenance& p) {
    std::vector<std::string> lines = {p.program + " " + p.version + " (commit " + p.commit + "), " +
                                      p.date};
    for (const InputProvenance& input : p.inputs)
        lines.push_back(
            input.role + " " + input.path + " SHA-256 " +
            (input.sha256.empty() ? "unknown, the file could not be read" : input.sha256));
    return lines;
}

} // namespace subpop
