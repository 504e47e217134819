#include "parameter_selection.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>

namespace subpop {

namespace {

constexpr int kParameters = 8;

bool isObjectMatrix(const cv::Mat& objects) {
    return objects.dims == 2 && objects.rows >= 1 && objects.cols == kParameters &&
           objects.channels() == 1;
}

bool isConstantColumn(const cv::Mat& column) {
    double lo = 0.0, hi = 0.0;
    cv::minMaxLoc(column, &lo, &hi);
    return lo == hi;
}

// Frequencies of the distinct keys of rows 0 .. n-1, in order of first appearance. Each
// frequency is the share added once per row of its key, in row order, so the sums are
// those of a walk that compares every row with every later one.
template <typename Key> std::vector<float> distribution(int n, Key keyOf) {
    std::unordered_map<std::uint32_t, std::size_t> entryOf;
    entryOf.reserve(static_cast<size_t>(n));
    std::vector<int> rowsOfEntry;
    for (int row = 0; row < n; ++row) {
        const auto [entry, isNew] = entryOf.try_emplace(keyOf(row), rowsOfEntry.size());
        if (isNew)
            rowsOfEntry.push_back(0);
        ++rowsOfEntry[entry->second];
    }
    const float share = 1.0f / static_cast<float>(n);
    std::vector<float> entries;
    entries.reserve(rowsOfEntry.size());
    for (const int rows : rowsOfEntry) {
        float frequency = share;
        for (int k = 1; k < rows; ++k)
            frequency += share;
        entries.push_back(frequency);
    }
    return entries;
}

std::uint32_t keyOf(short value) {
    return static_cast<std::uint16_t>(value);
}

// H = -sum p ln p, in single precision.
float entropy(const std::vector<float>& frequencies) {
    float sum = 0.0f;
    for (float p : frequencies)
        sum += p * std::log(p);
    return -sum;
}

// Index of the smallest defined value, the first on ties; 0 when none is defined.
int firstSmallest(const std::array<double, kParameters>& values) {
    int best = -1;
    for (int k = 0; k < kParameters; ++k) {
        if (std::isnan(values[k]))
            continue;
        if (best < 0 || values[k] < values[best])
            best = k;
    }
    return best < 0 ? 0 : best;
}

// Index of the largest value, the first on ties.
int firstLargest(const std::array<double, kParameters>& values) {
    int best = 0;
    for (int k = 1; k < kParameters; ++k) {
        if (values[k] > values[best])
            best = k;
    }
    return best;
}

} // namespace

cv::Mat correlationMatrix(const cv::Mat& objects) {
    if (!isObjectMatrix(objects))
        return {};
    cv::Mat samples;
    objects.convertTo(samples, CV_64F);
    cv::Mat covariance, mean;
    // Unscaled: the scale cancels in C(i,j) / (sqrt(C(i,i)) sqrt(C(j,j))).
    cv::calcCovarMatrix(samples, covariance, mean, cv::COVAR_NORMAL | cv::COVAR_ROWS, CV_64F);

    std::array<bool, kParameters> constant{};
    for (int k = 0; k < kParameters; ++k)
        constant[k] = isConstantColumn(samples.col(k));

    const double undefined = std::numeric_limits<double>::quiet_NaN();
    cv::Mat r = cv::Mat::eye(kParameters, kParameters, CV_64F);
    for (int i = 0; i < kParameters; ++i) {
        for (int j = i + 1; j < kParameters; ++j) {
            // A constant column has zero variance: 0/0. Deciding this from the values
            // themselves keeps rounding in the mean from producing a spurious variance.
            const double rij =
                (constant[i] || constant[j])
                    ? undefined
                    : covariance.at<double>(i, j) / (std::sqrt(covariance.at<double>(i, i)) *
                                                     std::sqrt(covariance.at<double>(j, j)));
            r.at<double>(i, j) = rij;
            r.at<double>(j, i) = rij;
        }
    }
    return r;
}

std::vector<float> valueDistribution(const cv::Mat& column) {
    return distribution(column.rows, [&column](int row) { return keyOf(column.at<short>(row)); });
}

std::vector<float> jointDistribution(const cv::Mat& first, const cv::Mat& second) {
    if (first.rows != second.rows)
        return {};
    return distribution(first.rows, [&first, &second](int row) {
        return keyOf(first.at<short>(row)) << 16 | keyOf(second.at<short>(row));
    });
}

cv::Mat mutualInformationMatrix(const cv::Mat& objects) {
    if (!isObjectMatrix(objects))
        return {};
    // 0 .. 1 becomes 0 .. 100, rounded to nearest and saturated to 16 bits.
    cv::Mat quantised;
    objects.convertTo(quantised, CV_16S, 100.0);
    std::vector<cv::Mat> columns(kParameters);
    std::array<float, kParameters> h{};
    for (int k = 0; k < kParameters; ++k) {
        columns[k] = quantised.col(k).clone();
        h[k] = entropy(valueDistribution(columns[k]));
    }
    cv::Mat m = cv::Mat::zeros(kParameters, kParameters, CV_32F);
    for (int i = 0; i < kParameters; ++i) {
        for (int j = i + 1; j < kParameters; ++j) {
            const float joint = entropy(jointDistribution(columns[i], columns[j]));
            // M(i,j) = H(i) + H(j) - H(i,j)
            const float mij = h[i] + h[j] - joint;
            m.at<float>(i, j) = mij;
            m.at<float>(j, i) = mij;
        }
    }
    return m;
}

std::optional<ParameterMask> selectDefaultParameters(const cv::Mat& clusterObjects,
                                                     int totalCells) {
    if (totalCells <= 1 || !isObjectMatrix(clusterObjects))
        return std::nullopt;
    const cv::Mat r = correlationMatrix(clusterObjects);
    const cv::Mat m = mutualInformationMatrix(clusterObjects);
    std::array<double, kParameters> correlationSums{};
    std::array<double, kParameters> informationSums{};
    for (int k = 0; k < kParameters; ++k) {
        for (int row = 0; row < kParameters; ++row) {
            correlationSums[k] += std::abs(r.at<double>(row, k));
            informationSums[k] += m.at<float>(row, k);
        }
    }
    ParameterMask flags{};
    flags[static_cast<size_t>(firstSmallest(correlationSums))] = true;
    flags[static_cast<size_t>(firstLargest(informationSums))] = true;
    return flags;
}

} // namespace subpop
