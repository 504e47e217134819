#include "detection.h"

#include "blob_census.h"
#include "frames.h"
#include "subpixel_centroid.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

namespace kestrin {
namespace {

// Mean and standard deviation of the contour's vertex coordinates. The sums are kept in
// single precision, as the size and centroid of a detection are defined on them.
struct VertexStatistics {
    float meanX = 0.0f;
    float meanY = 0.0f;
    float deviationX = 0.0f;
    float deviationY = 0.0f;
};

VertexStatistics vertexStatistics(const Contour& contour) {
    float sumX = 0.0f, sumY = 0.0f, sumXX = 0.0f, sumYY = 0.0f;
    for (const cv::Point& p : contour) {
        const float x = static_cast<float>(p.x);
        const float y = static_cast<float>(p.y);
        sumX += x;
        sumY += y;
        sumXX += x * x;
        sumYY += y * y;
    }
    const float n = static_cast<float>(contour.size());
    VertexStatistics s;
    s.meanX = sumX / n;
    s.meanY = sumY / n;
    // var = sum(x^2) / n - mean^2; rounding may leave a hair below zero for a flat run,
    // which must not become NaN.
    s.deviationX = std::sqrt(std::max(0.0f, sumXX / n - s.meanX * s.meanX));
    s.deviationY = std::sqrt(std::max(0.0f, sumYY / n - s.meanY * s.meanY));
    return s;
}

// Major axis of the fitted ellipse + 1; contours of fewer than seven vertices are too
// short for a fit and take 1.5 * size + 1. So do contours that enclose no area (a
// one-pixel-wide line walked out and back, collinear vertices): their points lie on a
// degenerate conic, and the "ellipse" fitted to them can be a few hundredths of a pixel
// long or not finite at all.
float lengthEstimate(const Contour& contour, double area, float size) {
    if (contour.size() >= 7 && area > 0.0) {
        const cv::RotatedRect box = cv::fitEllipse(contour);
        if (std::isfinite(box.size.width) && std::isfinite(box.size.height)) {
            return std::max(box.size.width, box.size.height) + 1.0f;
        }
    }
    return 1.5f * size + 1.0f;
}

CellDetection measuredDetection(Contour&& contour, double area) {
    const VertexStatistics s = vertexStatistics(contour);
    CellDetection detection;
    detection.size = 2.0f * std::max(s.deviationX, s.deviationY);
    detection.centroid = cv::Point(static_cast<int>(s.meanX), static_cast<int>(s.meanY));
    detection.position = cv::Point2f(detection.centroid);
    detection.area = static_cast<float>(area);
    detection.lengthEstimate = lengthEstimate(contour, area, detection.size);
    detection.contour = std::move(contour);
    return detection;
}

// The highest response inside the filled contour.
double peakResponse(const cv::Mat& response, const Contour& contour, cv::Mat& scratch) {
    const cv::Rect box = cv::boundingRect(contour) & cv::Rect(0, 0, response.cols, response.rows);
    if (box.empty()) {
        return 0.0;
    }
    scratch.create(box.height, box.width, CV_8U);
    scratch.setTo(0);
    const cv::Point* points = contour.data();
    const int count = static_cast<int>(contour.size());
    cv::fillPoly(scratch, &points, &count, 1, cv::Scalar(255), cv::LINE_8, 0, -box.tl());
    double peak = 0.0;
    cv::minMaxLoc(response(box), nullptr, &peak, nullptr, nullptr, scratch);
    return peak;
}

// The total area of the holes (the first-level children) of contour i.
double holeAreaOf(const std::vector<Contour>& contours, const std::vector<cv::Vec4i>& hierarchy,
                  int i) {
    double area = 0.0;
    for (int k = hierarchy[i][2]; k >= 0; k = hierarchy[k][0])
        area += std::abs(cv::contourArea(contours[k], false));
    return area;
}

} // namespace

BlobShape blobShape(const Contour& contour) {
    BlobShape shape;
    const cv::Moments m = cv::moments(contour);
    if (!(std::abs(m.m00) > 0.0)) {
        shape.elongation = INFINITY;
        return shape;
    }
    // Eigenvalues of the covariance of the enclosed polygon; an ellipse of semi-axes a >= b
    // has a^2 / 4 and b^2 / 4.
    const double xx = m.mu20 / m.m00;
    const double yy = m.mu02 / m.m00;
    const double xy = m.mu11 / m.m00;
    const double spread = std::sqrt((xx - yy) * (xx - yy) + 4.0 * xy * xy);
    const double major = (xx + yy + spread) / 2.0;
    const double minor = (xx + yy - spread) / 2.0;
    if (!(minor > 0.0)) {
        shape.elongation = INFINITY;
        return shape;
    }
    shape.elongation = std::sqrt(major / minor);
    shape.width = 4.0 * std::sqrt(minor);
    Contour hull;
    cv::convexHull(contour, hull);
    const double hullArea = cv::contourArea(hull);
    shape.solidity = hullArea > 0.0 ? std::abs(m.m00) / hullArea : 0.0;
    return shape;
}

double outlineElongation(const cv::Mat& response, const Contour& contour, double threshold,
                         double peak, const cv::Mat& blobs, cv::Mat& scratch) {
    const cv::Rect box = (cv::boundingRect(contour) + cv::Size(2, 2) - cv::Point(1, 1)) &
                         cv::Rect(0, 0, response.cols, response.rows);
    const double rise = 0.5 * peak - threshold;
    if (box.empty() || !(rise > 0.0)) {
        return 0.0;
    }
    scratch.create(box.height, box.width, CV_8U);
    scratch.setTo(0);
    const cv::Point* points = contour.data();
    const int count = static_cast<int>(contour.size());
    cv::fillPoly(scratch, &points, &count, 1, cv::Scalar(255), cv::LINE_8, 0, -box.tl());
    double sum = 0.0, sx = 0.0, sy = 0.0, sxx = 0.0, syy = 0.0, sxy = 0.0;
    for (int y = 0; y < box.height; ++y) {
        const uchar* r = response.ptr<uchar>(box.y + y) + box.x;
        const uchar* others = blobs.empty() ? nullptr : blobs.ptr<uchar>(box.y + y) + box.x;
        for (int x = 0; x < box.width; ++x) {
            const double w = std::clamp((r[x] - threshold) / rise, 0.0, 1.0);
            if (!(w > 0.0)) {
                continue;
            }
            // Inside, or in the ring: a filled pixel among the 3 x 3 around it.
            bool near = scratch.at<uchar>(y, x) != 0;
            for (int j = std::max(y - 1, 0); j <= std::min(y + 1, box.height - 1) && !near; ++j) {
                for (int i = std::max(x - 1, 0); i <= std::min(x + 1, box.width - 1) && !near;
                     ++i) {
                    near = scratch.at<uchar>(j, i) != 0;
                }
            }
            if (!near || (others != nullptr && scratch.at<uchar>(y, x) == 0 && others[x] != 0)) {
                continue;
            }
            sum += w;
            sx += w * x;
            sy += w * y;
            sxx += w * x * x;
            syy += w * y * y;
            sxy += w * x * y;
        }
    }
    if (!(sum > 0.0)) {
        return 0.0;
    }
    const double mx = sx / sum;
    const double my = sy / sum;
    const double xx = sxx / sum - mx * mx;
    const double yy = syy / sum - my * my;
    const double xy = sxy / sum - mx * my;
    const double spread = std::sqrt((xx - yy) * (xx - yy) + 4.0 * xy * xy);
    const double minor = (xx + yy - spread) / 2.0;
    return minor > 0.0 ? std::sqrt((xx + yy + spread) / 2.0 / minor) : INFINITY;
}

bool headShaped(const BlobShape& shape, double area, double holeArea) {
    if (holeArea >= kRingHoleShare * area)
        return false;
    if (shape.elongation > kMostElongatedHead)
        return false;
    return shape.width < kShapeResolvedWidth || shape.solidity < kRoundSolidity ||
           std::max(shape.elongation, shape.outlineElongation) >= std::sqrt(kRoundestHead);
}

CellDetector::CellDetector(const TrackerSettings& settings)
    : grayElement_(settings.grayElement), openingElement_(settings.openingElement),
      threshold_(settings.threshold), invertContrast_(settings.invertContrast),
      minArea_(settings.minArea), maxArea_(settings.maxArea),
      weightedPositions_(settings.method == MeasurementMethod::Precise) {}

void CellDetector::detect(const cv::Mat& frame, DetectionResult& result) {
    result.detections.clear();
    result.contours.clear();
    if (frame.empty()) {
        result.mask.release();
        return;
    }
    // Grey levels of the frame: Y = 0.299 R + 0.587 G + 0.114 B, or the grey plane itself.
    const cv::Mat& grey = greyOf(frame, greyScratch_);
    // Background removal: top-hat g - open(g), or black-hat close(g) - g for dark cells.
    cv::morphologyEx(grey, response_, invertContrast_ ? cv::MORPH_BLACKHAT : cv::MORPH_TOPHAT,
                     grayElement_);
    // mask = 255 where response > threshold (strictly), else 0; written over the response
    // (a comparison pixel by pixel), which saves a frame-sized image per detector, unless the
    // response still weighs the positions.
    cv::Mat& thresholded = weightedPositions_ ? thresholded_ : response_;
    cv::compare(response_, threshold_, thresholded, cv::CMP_GT);
    // Cleaning: erode then dilate with the small element removes specks and thin bridges.
    cv::morphologyEx(thresholded, result.mask, cv::MORPH_OPEN, openingElement_);

    // findContours leaves its input alone (it works on a bordered copy of its own), so
    // the mask the tracker samples later needs no copy here.
    cv::findContours(result.mask, allContours_, hierarchy_, cv::RETR_CCOMP,
                     cv::CHAIN_APPROX_SIMPLE);
    // Outer boundaries only: from contour 0 along the next-sibling links; the holes sit
    // one level down and are never reached.
    for (int i = allContours_.empty() ? -1 : 0; i >= 0; i = hierarchy_[i][0]) {
        Contour& contour = allContours_[i];
        const double area = std::abs(cv::contourArea(contour, false));
        if (area < minArea_ || area > maxArea_) {
            continue;
        }
        const double peak =
            weightedPositions_ ? peakResponse(response_, contour, blobScratch_) : 0.0;
        if (weightedPositions_ && peak < kHeadCoreFactor * static_cast<double>(threshold_)) {
            continue;
        }
        bool head = true;
        if (weightedPositions_) {
            BlobShape shape = blobShape(contour);
            if (shape.elongation < std::sqrt(kRoundestHead)) {
                shape.outlineElongation = outlineElongation(response_, contour, threshold_, peak,
                                                            result.mask, blobScratch_);
            }
            head = headShaped(shape, area, holeAreaOf(allContours_, hierarchy_, i)) &&
                   oppositeBodyArea(contour, result.mask, grey) < kOppositeBodyShare * area;
        }
        result.detections.push_back(measuredDetection(std::move(contour), area));
        if (weightedPositions_) {
            CellDetection& detection = result.detections.back();
            detection.headShaped = head;
            detection.position =
                weightedCentroid(response_, detection.contour, blobScratch_, result.mask);
        }
        result.contours.push_back(result.detections.back().contour);
    }
}

double CellDetector::oppositeBodyArea(const Contour& contour, const cv::Mat& mask,
                                      const cv::Mat& grey) {
    // The box reaches as far as the closing and the opening look from the pixels near the blob.
    const int margin = grayElement_.cols + openingElement_.cols + kBodyReach;
    const cv::Rect frame(0, 0, grey.cols, grey.rows);
    const cv::Rect blob = cv::boundingRect(contour);
    const cv::Rect box = cv::Rect(blob.x - margin, blob.y - margin, blob.width + 2 * margin,
                                  blob.height + 2 * margin) &
                         frame;
    const cv::Mat local = grey(box);
    // No pixel of the box lies more than the threshold below its median grey (the ground):
    // there is no dark body, and the closing, the costly part, is not needed.
    int histogram[256] = {};
    for (int y = 0; y < local.rows; ++y) {
        const uchar* row = local.ptr<uchar>(y);
        for (int x = 0; x < local.cols; ++x)
            ++histogram[row[x]];
    }
    const int half = static_cast<int>((local.total() + 1) / 2);
    int ground = 0;
    for (int seen = histogram[0]; ground < 255 && seen < half; seen += histogram[ground])
        ++ground;
    int extreme = invertContrast_ ? 255 : 0;
    if (invertContrast_) {
        while (extreme > 0 && histogram[extreme] == 0)
            --extreme;
    } else {
        while (extreme < 255 && histogram[extreme] == 0)
            ++extreme;
    }
    if (std::abs(extreme - ground) <= threshold_)
        return 0.0;
    cv::morphologyEx(local, bodies_, invertContrast_ ? cv::MORPH_TOPHAT : cv::MORPH_BLACKHAT,
                     grayElement_);
    cv::compare(bodies_, threshold_, bodies_, cv::CMP_GT);
    cv::morphologyEx(bodies_, bodies_, cv::MORPH_OPEN, openingElement_);
    // The closing also bridges the gap between this blob and another one as a "body": the
    // pixels within the element's radius of another blob are left out.
    mask(box).copyTo(others_);
    const cv::Point* points = contour.data();
    const int count = static_cast<int>(contour.size());
    cv::fillPoly(others_, &points, &count, 1, cv::Scalar(0), cv::LINE_8, 0, -box.tl());
    const int gap = grayElement_.cols / 2 + 1;
    cv::dilate(others_, others_,
               cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * gap + 1, 2 * gap + 1)));
    bodies_.setTo(0, others_);
    Contour hull;
    cv::convexHull(contour, hull);
    near_.create(box.size(), CV_8U);
    near_.setTo(0);
    for (cv::Point& p : hull)
        p -= box.tl();
    cv::fillConvexPoly(near_, hull, cv::Scalar(255));
    cv::dilate(near_, near_,
               cv::getStructuringElement(cv::MORPH_ELLIPSE,
                                         cv::Size(2 * kBodyReach + 1, 2 * kBodyReach + 1)));
    cv::bitwise_and(near_, bodies_, near_);
    return static_cast<double>(cv::countNonZero(near_));
}

DetectionResult detectCells(const cv::Mat& frame, const TrackerSettings& settings) {
    CellDetector detector(settings);
    DetectionResult result;
    detector.detect(frame, result);
    return result;
}

} // namespace kestrin
