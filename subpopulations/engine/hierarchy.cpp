/*
 * Computes Euclidean distances between matrix rows. distanceMatrix converts its input to float,
 * then calls rowDistance once per unordered pair and mirrors the result.
 */
#include "hierarchy.h"

#include <cmath>

namespace subpop {

float rowDistance(const float* a, const float* b, int m) {
    double sum = 0.0;
    for (int k = 0; k < m; ++k) {
        // Widened before subtracting, so neither the difference nor its square is rounded to
        // float.
        const double diff = static_cast<double>(a[k]) - static_cast<double>(b[k]);
        sum += diff * diff;
    }
    return static_cast<float>(std::sqrt(sum));
}

cv::Mat distanceMatrix(const cv::Mat& input) {
    cv::Mat X;
    input.convertTo(X, CV_32F);
    const int n = X.rows;
    cv::Mat distances = cv::Mat::zeros(n, n, CV_32F);
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            const float d = rowDistance(X.ptr<float>(i), X.ptr<float>(j), X.cols);
            distances.at<float>(i, j) = d;
            distances.at<float>(j, i) = d;
        }
    return distances;
}

} // namespace subpop
