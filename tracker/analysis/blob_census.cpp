#include "blob_census.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace kestrin {
namespace {

// The local background is the mean of a square this wide: more than three times the longest
// head the radii suit, so that a head lowers its own response by a few grey levels only.
constexpr int kBackgroundWidth = 61;

void addBlobsOf(const cv::Mat& frame, const TrackerSettings& settings, BlobCensus& census) {
    cv::Mat grey, background, response, mask;
    cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
    cv::blur(grey, background, cv::Size(kBackgroundWidth, kBackgroundWidth));
    if (settings.invertContrast)
        cv::subtract(background, grey, response, cv::noArray(), CV_16S);
    else
        cv::subtract(grey, background, response, cv::noArray(), CV_16S);
    cv::compare(response, settings.threshold, mask, cv::CMP_GT);
    cv::morphologyEx(mask, mask, cv::MORPH_OPEN,
                     cv::getStructuringElement(cv::MORPH_CROSS, cv::Size(3, 3)));
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(mask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    for (const std::vector<cv::Point>& contour : contours) {
        const double area = std::abs(cv::contourArea(contour, false));
        census.areas.push_back(static_cast<float>(area));
        if (area < settings.minArea)
            ++census.belowAreaWindow;
        else if (area > settings.maxArea)
            ++census.aboveAreaWindow;
    }
}

} // namespace

BlobCensus thresholdedBlobs(const std::vector<cv::Mat>& frames, const TrackerSettings& settings,
                            int sampledFrames) {
    BlobCensus census;
    const int count = static_cast<int>(frames.size());
    const int sampled = std::min(count, std::max(sampledFrames, 1));
    for (int i = 0; i < sampled; ++i) {
        const cv::Mat& frame = frames[static_cast<std::size_t>(i * count / sampled)];
        if (!frame.empty()) {
            addBlobsOf(frame, settings, census);
            ++census.frames;
        }
    }
    return census;
}

} // namespace kestrin
