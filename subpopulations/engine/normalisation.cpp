#include "normalisation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace subpop {

namespace {

float distance32(const float* a, const float* b, int d) {
    float sum = 0.0f;
    for (int k = 0; k < d; ++k) {
        const float diff = a[k] - b[k];
        sum += diff * diff;
    }
    return std::sqrt(sum);
}

// k distinct row indices drawn with rand() % n, in the order drawn.
std::vector<int> drawSeeds(int n, int k) {
    std::vector<int> seeds;
    std::vector<bool> drawn(static_cast<size_t>(n), false);
    while (static_cast<int>(seeds.size()) < k) {
        const int index = std::rand() % n;
        if (drawn[static_cast<size_t>(index)])
            continue;
        drawn[static_cast<size_t>(index)] = true;
        seeds.push_back(index);
    }
    return seeds;
}

// Four single-precision lanes: each lane takes the same operations in the same order as a
// scalar would, so a lane's result is the scalar's to the bit.
using Lanes = float __attribute__((vector_size(16)));
constexpr int kLanes = 4;

Lanes loadLanes(const float* from) {
    Lanes lanes;
    std::memcpy(&lanes, from, sizeof lanes);
    return lanes;
}

// Squared distances of one row to every centre, each summed over the columns in order in
// single precision, as distance32 does. The centres are given column by column, so four
// neighbouring centres are summed side by side.
void squaredDistances(const float* row, const cv::Mat& centresByColumn, float* squared) {
    const int k = centresByColumn.cols;
    const int columns = centresByColumn.rows;
    const float* centres = centresByColumn.ptr<float>(0);
    const size_t step = centresByColumn.step1();
    int p = 0;
    for (; p + kLanes <= k; p += kLanes) {
        Lanes sum = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int c = 0; c < columns; ++c) {
            const Lanes diff = row[c] - loadLanes(centres + static_cast<size_t>(c) * step + p);
            sum += diff * diff;
        }
        std::memcpy(squared + p, &sum, sizeof sum);
    }
    for (; p < k; ++p) {
        float sum = 0.0f;
        for (int c = 0; c < columns; ++c) {
            const float diff = row[c] - centres[static_cast<size_t>(c) * step + p];
            sum += diff * diff;
        }
        squared[p] = sum;
    }
}

// What is known of each row between two assignments: the distance to its own centre as
// the full search would compute it, and a lower bound on the true distance to every other
// centre. A row whose bound clears its own distance by more than the rounding of a
// single-precision distance keeps its centre without a search; the result is that of the
// full search.
struct RowBounds {
    std::vector<float> ownDistance;
    std::vector<int> distanceTo; // the centre ownDistance was taken to, -1 before the first
    std::vector<double> lower;
    // char, not bool: rows are written from several threads.
    std::vector<char> known;
};

// Nearest centre of row i (ties to the lower centre; a row farther than `bound` from every
// centre stays with centre 0). The square root is taken only where it can decide: it never
// decreases, so a squared distance at or above that of the best centre cannot give a
// strictly smaller distance.
void assignRow(const cv::Mat& data, const cv::Mat& centresByColumn, float bound, double slack,
               int i, std::vector<float>& squared, std::vector<int>& labels, RowBounds& rows) {
    const size_t r = static_cast<size_t>(i);
    if (rows.known[r] && rows.ownDistance[r] < bound &&
        rows.lower[r] * (1.0 - slack) - 1e-20 > rows.ownDistance[r] * (1.0 + slack))
        return;
    const int k = centresByColumn.cols;
    squaredDistances(data.ptr<float>(i), centresByColumn, squared.data());
    int best = 0;
    float bestDistance = bound;
    float bestSquared = std::numeric_limits<float>::infinity();
    for (int p = 0; p < k; ++p) {
        if (!(squared[static_cast<size_t>(p)] < bestSquared))
            continue;
        const float d = std::sqrt(squared[static_cast<size_t>(p)]);
        if (d < bestDistance) {
            best = p;
            bestDistance = d;
            bestSquared = squared[static_cast<size_t>(p)];
        }
    }
    labels[r] = best;
    float second = std::numeric_limits<float>::infinity();
    for (int p = 0; p < k; ++p)
        if (p != best)
            second = std::min(second, squared[static_cast<size_t>(p)]);
    rows.known[r] = bestSquared < std::numeric_limits<float>::infinity();
    rows.lower[r] = std::sqrt(static_cast<double>(second));
}

// Assigns every row to its nearest centre and returns the count of rows per centre. Rows
// are independent of each other, so they are spread over OpenCV's threads; the labels are
// those of a walk in row order.
std::vector<int> assignRows(const cv::Mat& data, const cv::Mat& centres, float bound,
                            std::vector<int>& labels, RowBounds& rows) {
    // Relative error of a computed distance: d + 4 roundings of half a unit each, doubled.
    const double slack = (data.cols + 4) * std::ldexp(1.0, -23);
    const cv::Mat centresByColumn = centres.t();
    cv::parallel_for_(cv::Range(0, data.rows), [&](const cv::Range& range) {
        std::vector<float> squared(static_cast<size_t>(centres.rows));
        for (int i = range.start; i < range.end; ++i)
            assignRow(data, centresByColumn, bound, slack, i, squared, labels, rows);
    });
    std::vector<int> counts(static_cast<size_t>(centres.rows), 0);
    for (const int label : labels)
        ++counts[static_cast<size_t>(label)];
    return counts;
}

// Moves every centre to the mean of its rows (sum of row / m, m = its count or 1) and
// returns the total distance of the rows to their new centres. Each row's distance to its
// new centre is kept, and its bound for the other centres lowered by the largest move.
double updateCentres(const cv::Mat& data, const std::vector<int>& labels,
                     const std::vector<int>& counts, cv::Mat& centres, RowBounds& rows) {
    const cv::Mat previous = centres.clone();
    centres.setTo(0.0f);
    for (int i = 0; i < data.rows; ++i) {
        const int p = labels[static_cast<size_t>(i)];
        const float m = static_cast<float>(
            counts[static_cast<size_t>(p)] > 0 ? counts[static_cast<size_t>(p)] : 1);
        const float* row = data.ptr<float>(i);
        float* centre = centres.ptr<float>(p);
        int k = 0;
        for (; k + kLanes <= data.cols; k += kLanes) {
            const Lanes sum = loadLanes(centre + k) + loadLanes(row + k) / m;
            std::memcpy(centre + k, &sum, sizeof sum);
        }
        for (; k < data.cols; ++k)
            centre[k] += row[k] / m;
    }
    double largestMove = 0.0;
    // A row whose centre kept every bit keeps its distance too.
    std::vector<char> moved(static_cast<size_t>(centres.rows), 0);
    for (int p = 0; p < centres.rows; ++p) {
        moved[static_cast<size_t>(p)] =
            std::memcmp(centres.ptr<float>(p), previous.ptr<float>(p),
                        static_cast<size_t>(centres.cols) * sizeof(float)) != 0;
        double move = 0.0;
        for (int k = 0; k < centres.cols; ++k) {
            const double step =
                static_cast<double>(centres.at<float>(p, k)) - previous.at<float>(p, k);
            move += step * step;
        }
        largestMove = std::max(largestMove, std::sqrt(move));
    }
    // The move is exact to double rounding; a little extra covers that.
    largestMove *= 1.0 + 1e-12;
    cv::parallel_for_(cv::Range(0, data.rows), [&](const cv::Range& range) {
        for (int i = range.start; i < range.end; ++i) {
            const size_t r = static_cast<size_t>(i);
            if (moved[static_cast<size_t>(labels[r])] || rows.distanceTo[r] != labels[r]) {
                rows.ownDistance[r] =
                    distance32(data.ptr<float>(i), centres.ptr<float>(labels[r]), data.cols);
                rows.distanceTo[r] = labels[r];
            }
            rows.lower[r] -= largestMove;
        }
    });
    double error = 0.0;
    for (const float distance : rows.ownDistance)
        error += distance;
    return error;
}

// Row p: the mean of the rows labelled p; zeros for a label without rows.
cv::Mat groupMeans(const cv::Mat& data, const std::vector<int>& labels, int groups) {
    cv::Mat sums = cv::Mat::zeros(groups, data.cols, CV_64F);
    std::vector<int> counts(static_cast<size_t>(groups), 0);
    for (int i = 0; i < data.rows; ++i) {
        const int p = labels[static_cast<size_t>(i)];
        ++counts[static_cast<size_t>(p)];
        for (int k = 0; k < data.cols; ++k)
            sums.at<double>(p, k) += data.at<float>(i, k);
    }
    cv::Mat means = cv::Mat::zeros(groups, data.cols, CV_32F);
    for (int p = 0; p < groups; ++p)
        if (counts[static_cast<size_t>(p)] > 0)
            for (int k = 0; k < data.cols; ++k)
                means.at<float>(p, k) =
                    static_cast<float>(sums.at<double>(p, k) / counts[static_cast<size_t>(p)]);
    return means;
}

} // namespace

Normalisation normalizeReference(const cv::Mat& pooledValues, const Normalisation& previous) {
    const int n = pooledValues.rows;
    if (n < 1)
        return previous;
    Normalisation result;
    cv::Mat normalised(n, pooledValues.cols, CV_32F);
    for (int j = 0; j < pooledValues.cols; ++j) {
        double maximum = 0.0;
        cv::minMaxLoc(pooledValues.col(j), nullptr, &maximum);
        const float divisor = maximum == 0.0 ? 1.0f : static_cast<float>(maximum);
        result.columnMax.push_back(divisor);
        for (int i = 0; i < n; ++i)
            normalised.at<float>(i, j) = pooledValues.at<float>(i, j) / divisor;
    }
    if (n > kPrototypeThreshold) {
        result.objectCount = kPrototypeCount;
        result.usesPrototypes = true;
        result.cellObject = reduceToPrototypes(normalised, kPrototypeCount).labels;
        result.clusterObjects = groupMeans(normalised, result.cellObject, kPrototypeCount);
    } else {
        result.objectCount = n;
        result.usesPrototypes = false;
        for (int i = 0; i < n; ++i)
            result.cellObject.push_back(i);
        result.clusterObjects = normalised;
    }
    return result;
}

PrototypeGrouping reduceToPrototypes(const cv::Mat& input, int k) {
    cv::Mat data;
    input.convertTo(data, CV_32F);
    const int n = data.rows;
    const int d = data.cols;
    PrototypeGrouping grouping;
    if (k <= 1 || n <= 1 || n < k || d <= 0)
        return grouping;

    std::vector<int> labels(static_cast<size_t>(n), 0);
    cv::Mat centres(k, d, CV_32F);
    const std::vector<int> seeds = drawSeeds(n, k);
    for (int p = 0; p < k; ++p)
        data.row(seeds[static_cast<size_t>(p)]).copyTo(centres.row(p));

    double lo = 0.0;
    double hi = 0.0;
    cv::minMaxLoc(data, &lo, &hi);
    const float range = static_cast<float>(hi) - static_cast<float>(lo);
    double previousError = static_cast<double>(n) * range;
    RowBounds rows{
        std::vector<float>(static_cast<size_t>(n)), std::vector<int>(static_cast<size_t>(n), -1),
        std::vector<double>(static_cast<size_t>(n)), std::vector<char>(static_cast<size_t>(n), 0)};
    for (;;) {
        const std::vector<int> counts = assignRows(data, centres, range * 100.0f, labels, rows);
        const double error = updateCentres(data, labels, counts, centres, rows);
        if (!(error < previousError))
            break;
        previousError = error;
    }
    grouping.labels = std::move(labels);
    grouping.centres = centres.clone();
    return grouping;
}

} // namespace subpop
