#pragma once

#include "analyser_state.h"
#include "sample.h"

#include <opencv2/core.hpp>

#include <vector>

namespace subpop {

// One row of a test sample's summary: the cells assigned to one cluster.
struct TestSummaryRow {
    int cluster = 0;
    int tracks = 0;
    float percentage = 0.0f; // 0 .. 100
};

inline bool operator==(const TestSummaryRow& a, const TestSummaryRow& b) {
    return a.cluster == b.cluster && a.tracks == b.tracks && a.percentage == b.percentage;
}

// Label of a test cell for which the nearest-neighbour step gave no result.
inline constexpr int kUnclassifiedCell = -5;

// The test side of the analyser window. The lists run in step, one entry per test sample.
struct TestSide {
    std::vector<Sample> testSamples; // with normalisedValues of their loading time
    int testCount = 0;
    int currentTest = -1;                        // index of the sample shown; -1 when there is none
    std::vector<std::vector<int>> testCellLabel; // cluster of each cell, or -5
    std::vector<std::vector<TestSummaryRow>> testSummary; // one row per cluster
};

// For each test row, the label of the nearest reference row (Euclidean, single
// precision; ties go to the earlier reference row). Empty when the two matrices differ in
// column count, either has no column, or the labels do not match the reference rows. A
// test row with no reference row nearer than the search bound (columns x test rows x
// 1000, passed only by far-out or non-finite values) gets kUnclassifiedCell.
std::vector<int> classifyByNearestCell(const cv::Mat& testRows, const cv::Mat& referenceRows,
                                       const std::vector<int>& referenceLabels);

struct TestClassification {
    std::vector<int> cellLabel;          // one per test cell
    std::vector<TestSummaryRow> summary; // one row per cluster
};

// Classifies the cells of one test sample (`normalisedValues`, n x 8, divided by the
// column maxima of its loading time) against the reference side as clustered last. With
// fewer than two clusters, fewer than two pooled cells or no checked parameter every cell
// is in cluster 0 and the summary is the one row {0, n, 100}. When the matrices do not
// fit, every cell gets kUnclassifiedCell and the c summary rows are {Y, 0, 0}.
TestClassification classifyTestSample(const cv::Mat& normalisedValues,
                                      const AnalyserState& reference);

// Classifies every test sample again, replacing all labels and summaries.
void classifyTestSamples(TestSide& tests, const AnalyserState& reference);

// Appends a loaded test sample with its classification and makes it the current one.
void addTestSample(TestSide& tests, Sample sample, const AnalyserState& reference);

// Appends loaded test samples in order, classifies every test sample once and makes the last
// one current: the labels and summaries addTestSample gives sample after sample. Does nothing
// without samples.
void addTestSamples(TestSide& tests, std::vector<Sample> samples, const AnalyserState& reference);

// Erases the current test sample from every list; `nextCurrent` is the index the sample
// list shows afterwards (-1 when empty). Does nothing without a valid current sample.
void removeCurrentTestSample(TestSide& tests, int nextCurrent);

} // namespace subpop
