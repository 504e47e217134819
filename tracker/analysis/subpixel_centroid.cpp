#include "subpixel_centroid.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace kestrin {
namespace {

cv::Point2f vertexMean(const std::vector<cv::Point>& contour) {
    double sx = 0.0, sy = 0.0;
    for (const cv::Point& p : contour) {
        sx += p.x;
        sy += p.y;
    }
    const double n = static_cast<double>(contour.size());
    return {static_cast<float>(sx / n), static_cast<float>(sy / n)};
}

} // namespace

cv::Point2f weightedCentroid(const cv::Mat& weights, const std::vector<cv::Point>& contour,
                             cv::Mat& scratch) {
    return weightedCentroid(weights, contour, scratch, cv::Mat());
}

cv::Point2f weightedCentroid(const cv::Mat& weights, const std::vector<cv::Point>& contour,
                             cv::Mat& scratch, const cv::Mat& blobs) {
    if (contour.empty()) {
        return {0.0f, 0.0f};
    }
    // The bounding box with a pixel to spare on every side, within the image.
    const cv::Rect outer = cv::boundingRect(contour) + cv::Size(2, 2) - cv::Point(1, 1);
    const cv::Rect box = outer & cv::Rect(0, 0, weights.cols, weights.rows);
    if (box.empty()) {
        return vertexMean(contour);
    }
    // The filled contour and the ring of pixels around it, where the partly covered edge
    // pixels that fell below the threshold lie: left out, they pull the centre toward the
    // side whose edge pixels happen to be better covered (up to 0.09 pixels on a disc of
    // radius 3, against 0.006 with them).
    scratch.create(box.height, box.width, CV_8U);
    scratch.setTo(0);
    const cv::Point* points = contour.data();
    const int count = static_cast<int>(contour.size());
    cv::fillPoly(scratch, &points, &count, 1, cv::Scalar(255), cv::LINE_8, 0, -box.tl());

    double sum = 0.0, sumX = 0.0, sumY = 0.0;
    for (int y = 0; y < box.height; ++y) {
        const uchar* w = weights.ptr<uchar>(box.y + y) + box.x;
        const uchar* above = scratch.ptr<uchar>(std::max(y - 1, 0));
        const uchar* here = scratch.ptr<uchar>(y);
        const uchar* below = scratch.ptr<uchar>(std::min(y + 1, box.height - 1));
        const uchar* others = blobs.empty() ? nullptr : blobs.ptr<uchar>(box.y + y) + box.x;
        double rowSum = 0.0, rowX = 0.0;
        for (int x = 0; x < box.width; ++x) {
            // In the ring or inside: a filled pixel among the 3 x 3 around (x, y).
            const int left = std::max(x - 1, 0);
            const int right = std::min(x + 1, box.width - 1);
            bool near = false;
            for (int i = left; i <= right && !near; ++i) {
                near = (above[i] | here[i] | below[i]) != 0;
            }
            if (near && others != nullptr && here[x] == 0 && others[x] != 0) {
                near = false;
            }
            if (near) {
                rowSum += w[x];
                rowX += static_cast<double>(w[x]) * x;
            }
        }
        sum += rowSum;
        sumX += rowX;
        sumY += rowSum * y;
    }
    if (sum <= 0.0) {
        return vertexMean(contour);
    }
    return {static_cast<float>(box.x + sumX / sum), static_cast<float>(box.y + sumY / sum)};
}

cv::Point2f weightedCentroid(const cv::Mat& weights, const std::vector<cv::Point>& contour) {
    cv::Mat scratch;
    return weightedCentroid(weights, contour, scratch);
}

} // namespace kestrin
