#include "test_classification.h"

#include "nearest_cell.h"

#include <memory>
#include <utility>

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

namespace {

// The reference side as the search sees it, made once for every test sample: the reference
// rows, their labels and, unless the pool is small or holds values the tree cannot order,
// their tree.
class ReferenceCells {
public:
    ReferenceCells(cv::Mat rows, const std::vector<int>& labels)
        : rows_(std::move(rows)), labels_(labels),
          index_(rows_.rows >= kIndexedRows && cv::checkRange(rows_)
                     ? std::make_unique<NearestCellIndex>(rows_)
                     : nullptr) {}

    int columns() const { return rows_.cols; }

    // `test`: CV_32F with columns() columns.
    std::vector<int> labelsOf(const cv::Mat& test) const {
        const float bound = static_cast<float>(test.cols) * static_cast<float>(test.rows) * 1000.0f;
        std::vector<int> labels(static_cast<size_t>(test.rows), kUnclassifiedCell);
        for (int i = 0; i < test.rows; ++i) {
            const float* query = test.ptr<float>(i);
            const int nearest =
                index_ ? index_->nearest(query, bound) : nearestCellByScan(rows_, query, bound);
            if (nearest >= 0)
                labels[static_cast<size_t>(i)] = labels_[static_cast<size_t>(nearest)];
        }
        return labels;
    }

private:
    cv::Mat rows_;
    const std::vector<int>& labels_;
    std::unique_ptr<NearestCellIndex> index_;
};

// The reference side of the last clustering; nothing when its columns or labels do not fit.
std::unique_ptr<ReferenceCells> referenceCellsOf(const AnalyserState& reference) {
    const std::vector<float>& columnMax = reference.normalisation.columnMax;
    if (columnMax.size() != static_cast<size_t>(kParameterCount))
        return nullptr;
    const cv::Mat pool =
        checkedColumns(reference.pool.pooledValues, reference.parameterMask, &columnMax);
    if (pool.cols == 0 || pool.rows != static_cast<int>(reference.clustering.cellLabel.size()))
        return nullptr;
    return std::make_unique<ReferenceCells>(pool, reference.clustering.cellLabel);
}

bool classifiesByNearestCell(const AnalyserState& reference) {
    const ClusteringResult& clustering = reference.clustering;
    return clustering.clusterCount >= 2 && reference.pool.totalCells >= 2 &&
           clustering.selectedCount >= 1;
}

// `cells`: the reference side when classifiesByNearestCell, else unused.
TestClassification classifyWith(const cv::Mat& normalisedValues, const AnalyserState& reference,
                                const ReferenceCells* cells) {
    const int n = normalisedValues.rows;
    const int c = reference.clustering.clusterCount;
    TestClassification result;
    if (n < 1)
        return result;
    if (!classifiesByNearestCell(reference)) {
        result.cellLabel.assign(static_cast<size_t>(n), 0);
        result.summary.push_back(TestSummaryRow{0, n, 100.0f});
        return result;
    }
    const cv::Mat test =
        cells ? checkedColumns(normalisedValues, reference.parameterMask, nullptr) : cv::Mat();
    if (cells && test.cols == cells->columns())
        result.cellLabel = cells->labelsOf(test);
    else
        result.cellLabel.assign(static_cast<size_t>(n), kUnclassifiedCell);
    result.summary = summarise(result.cellLabel, c);
    return result;
}

std::unique_ptr<ReferenceCells> referenceSideFor(const AnalyserState& reference) {
    return classifiesByNearestCell(reference) ? referenceCellsOf(reference) : nullptr;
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
    return ReferenceCells(reference, referenceLabels).labelsOf(test);
}

TestClassification classifyTestSample(const cv::Mat& normalisedValues,
                                      const AnalyserState& reference) {
    return classifyWith(normalisedValues, reference, referenceSideFor(reference).get());
}

void classifyTestSamples(TestSide& tests, const AnalyserState& reference) {
    tests.testCellLabel.clear();
    tests.testSummary.clear();
    const std::unique_ptr<ReferenceCells> cells =
        tests.testSamples.empty() ? nullptr : referenceSideFor(reference);
    for (const Sample& sample : tests.testSamples) {
        TestClassification result = classifyWith(sample.normalisedValues, reference, cells.get());
        tests.testCellLabel.push_back(std::move(result.cellLabel));
        tests.testSummary.push_back(std::move(result.summary));
    }
}

void addTestSamples(TestSide& tests, std::vector<Sample> samples, const AnalyserState& reference) {
    if (samples.empty())
        return;
    for (Sample& sample : samples)
        tests.testSamples.push_back(std::move(sample));
    tests.testCount = static_cast<int>(tests.testSamples.size());
    tests.currentTest = tests.testCount - 1;
    classifyTestSamples(tests, reference);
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
