#include "test_classification.h"

#include "nearest_cell.h"

#include <memory>

namespace subpop {

namespace {

constexpr int kIndexedRows = 64;

// Each value divided as the reader divides the test values, one float division each:
// `column /= divisor` multiplies by the reciprocal instead, which is one unit in the last
// place off for many values and then moves ties between reference cells.
void divideExactly(cv::Mat& column, float divisor) {
    for (int i = 0; i < column.rows; ++i)
        column.at<float>(i, 0) /= divisor;
}

// The columns of `values` whose flag is set, in parameter order, as CV_32F, each divided
// by its divisor when `divisors` is given.
cv::Mat checkedColumns(const cv::Mat& values, const ParameterMask& mask,
                       const std::vector<float>* divisors) {
    std::vector<cv::Mat> columns;
    for (int j = 0; j < kParameterCount && j < values.cols; ++j) {
        if (!mask[static_cast<size_t>(j)])
            continue;
        cv::Mat column;
        values.col(j).convertTo(column, CV_32F);
        if (divisors)
            divideExactly(column, (*divisors)[static_cast<size_t>(j)]);
        columns.push_back(column);
    }
    cv::Mat selected;
    if (!columns.empty())
        cv::hconcat(columns, selected);
    return selected;
}

// One row per cluster 0 .. c-1; each of its cells adds 100/n in single precision.
// Unclassified cells fall in no row.
std::vector<TestSummaryRow> summarise(const std::vector<int>& labels, int clusterCount) {
    const float share = 100.0f / static_cast<float>(labels.size());
    std::vector<TestSummaryRow> summary;
    for (int cluster = 0; cluster < clusterCount; ++cluster) {
        TestSummaryRow row;
        row.cluster = cluster;
        for (int label : labels) {
            if (label == cluster) {
                ++row.tracks;
                row.percentage += share;
            }
        }
        summary.push_back(row);
    }
    return summary;
}

} // namespace

std::vector<int> classifyByNearestCell(const cv::Mat& testRows, const cv::Mat& referenceRows,
                                       const std::vector<int>& referenceLabels) {
    cv::Mat test, reference;
    testRows.convertTo(test, CV_32F);
    referenceRows.convertTo(reference, CV_32F);
    if (test.cols != reference.cols || test.cols == 0 ||
        reference.rows != static_cast<int>(referenceLabels.size()))
        return {};
    const float bound = static_cast<float>(test.cols) * static_cast<float>(test.rows) * 1000.0f;
    // Below a few dozen rows, or with values the tree cannot order, the scan is as good.
    const bool indexed = reference.rows >= kIndexedRows && cv::checkRange(reference);
    const std::unique_ptr<NearestCellIndex> index =
        indexed ? std::make_unique<NearestCellIndex>(reference) : nullptr;
    std::vector<int> labels;
    labels.reserve(static_cast<size_t>(test.rows));
    for (int i = 0; i < test.rows; ++i) {
        const float* query = test.ptr<float>(i);
        const int nearest =
            index ? index->nearest(query, bound) : nearestCellByScan(reference, query, bound);
        labels.push_back(nearest < 0 ? kUnclassifiedCell
                                     : referenceLabels[static_cast<size_t>(nearest)]);
    }
    return labels;
}

TestClassification classifyTestSample(const cv::Mat& normalisedValues,
                                      const AnalyserState& reference) {
    const int n = normalisedValues.rows;
    const ClusteringResult& clustering = reference.clustering;
    const int c = clustering.clusterCount;
    TestClassification result;
    if (n < 1)
        return result;
    if (c < 2 || reference.pool.totalCells < 2 || clustering.selectedCount < 1) {
        result.cellLabel.assign(static_cast<size_t>(n), 0);
        result.summary.push_back(TestSummaryRow{0, n, 100.0f});
        return result;
    }
    std::vector<int> nearest;
    const std::vector<float>& columnMax = reference.normalisation.columnMax;
    if (columnMax.size() == static_cast<size_t>(kParameterCount)) {
        const cv::Mat test = checkedColumns(normalisedValues, reference.parameterMask, nullptr);
        const cv::Mat pool =
            checkedColumns(reference.pool.pooledValues, reference.parameterMask, &columnMax);
        nearest = classifyByNearestCell(test, pool, clustering.cellLabel);
    }
    if (static_cast<int>(nearest.size()) == n)
        result.cellLabel = nearest;
    else
        result.cellLabel.assign(static_cast<size_t>(n), kUnclassifiedCell);
    result.summary = summarise(result.cellLabel, c);
    return result;
}

void classifyTestSamples(TestSide& tests, const AnalyserState& reference) {
    tests.testCellLabel.clear();
    tests.testSummary.clear();
    for (const Sample& sample : tests.testSamples) {
        TestClassification result = classifyTestSample(sample.normalisedValues, reference);
        tests.testCellLabel.push_back(std::move(result.cellLabel));
        tests.testSummary.push_back(std::move(result.summary));
    }
}

void addTestSample(TestSide& tests, Sample sample, const AnalyserState& reference) {
    TestClassification result = classifyTestSample(sample.normalisedValues, reference);
    tests.testSamples.push_back(std::move(sample));
    tests.testCellLabel.push_back(std::move(result.cellLabel));
    tests.testSummary.push_back(std::move(result.summary));
    tests.testCount = static_cast<int>(tests.testSamples.size());
    tests.currentTest = tests.testCount - 1;
}

void removeCurrentTestSample(TestSide& tests, int nextCurrent) {
    const int current = tests.currentTest;
    if (current < 0 || current >= tests.testCount)
        return;
    const auto at = static_cast<std::ptrdiff_t>(current);
    tests.testSamples.erase(tests.testSamples.begin() + at);
    tests.testCellLabel.erase(tests.testCellLabel.begin() + at);
    tests.testSummary.erase(tests.testSummary.begin() + at);
    tests.testCount = static_cast<int>(tests.testSamples.size());
    tests.currentTest = nextCurrent;
}

} // namespace subpop
