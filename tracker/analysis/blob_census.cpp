/*
 * Counts the blobs that stand out from the local background in a sample of frames, and estimates
 * the noise of that difference. Each sampled frame becomes a signed response; its absolute values
 * go into one histogram shared by the whole sample, and its thresholded blobs are counted by area.
 * The noise is read from the histogram only after the last sampled frame, and thresholdForNoise
 * turns such a value into a threshold.
 */
#include "blob_census.h"

#include "frames.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace kestrin {
namespace {

// The local background is the mean of a square this wide: more than three times the longest
// head the radii suit, so that a head lowers its own response by a few grey levels only.
constexpr int kBackgroundWidth = 61;

std::vector<double> blobAreasOf(const cv::Mat& response, int threshold) {
    cv::Mat mask;
    cv::compare(response, threshold, mask, cv::CMP_GT);
    // Opening removes what cannot hold the 3x3 cross, such as single pixels and lines one pixel
    // wide.
    cv::morphologyEx(mask, mask, cv::MORPH_OPEN,
                     cv::getStructuringElement(cv::MORPH_CROSS, cv::Size(3, 3)));
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(mask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    std::vector<double> areas;
    areas.reserve(contours.size());
    for (const std::vector<cv::Point>& contour : contours)
        areas.push_back(std::abs(cv::contourArea(contour, false)));
    return areas;
}

// Histogram of |response| (response = grey minus local background, -255 .. 255).
void addDeviations(const cv::Mat& response, std::vector<long long>& histogram) {
    for (int y = 0; y < response.rows; ++y) {
        const short* row = response.ptr<short>(y);
        for (int x = 0; x < response.cols; ++x)
            ++histogram[static_cast<std::size_t>(std::abs(row[x]))];
    }
}

double medianOfHistogram(const std::vector<long long>& histogram) {
    long long total = 0;
    for (const long long n : histogram)
        total += n;
    long long seen = 0;
    for (std::size_t v = 0; v < histogram.size(); ++v) {
        seen += histogram[v];
        // Takes the lower middle value of an even count: 1, 2, 3, 4 give 2.
        if (2 * seen >= total && total > 0)
            return static_cast<double>(v);
    }
    return 0.0;
}

void addBlobsOf(const cv::Mat& frame, const TrackerSettings& settings, BlobCensus& census,
                std::vector<long long>& deviations) {
    cv::Mat scratch, background, response;
    const cv::Mat& grey = greyOf(frame, scratch);
    cv::blur(grey, background, cv::Size(kBackgroundWidth, kBackgroundWidth));
    // Either way the wanted blobs come out positive. The signed 16-bit type keeps the negative
    // side, which addDeviations and the opposite-contrast count need.
    if (settings.invertContrast)
        cv::subtract(background, grey, response, cv::noArray(), CV_16S);
    else
        cv::subtract(grey, background, response, cv::noArray(), CV_16S);
    addDeviations(response, deviations);
    TrackerSettings radiusWindow;
    setElementRadius(radiusWindow, settings.elementRadius);
    const auto inRadiusWindow = [&radiusWindow](double area) {
        return area >= radiusWindow.minArea && area <= radiusWindow.maxArea;
    };
    for (const double area : blobAreasOf(response, settings.threshold)) {
        census.areas.push_back(static_cast<float>(area));
        if (area < settings.minArea)
            ++census.belowAreaWindow;
        else if (area > settings.maxArea)
            ++census.aboveAreaWindow;
        if (area < radiusWindow.minArea)
            ++census.belowRadiusWindow;
        else if (area > radiusWindow.maxArea)
            ++census.aboveRadiusWindow;
        else
            ++census.blobsInRadiusWindow;
    }
    // Negating swaps the contrast, so the same threshold now finds the blobs of the other sign.
    const cv::Mat opposite = -response;
    for (const double area : blobAreasOf(opposite, settings.threshold))
        if (inRadiusWindow(area))
            ++census.oppositeContrastBlobs;
}

} // namespace

BlobCensus thresholdedBlobs(const std::vector<cv::Mat>& frames, const TrackerSettings& settings,
                            int sampledFrames) {
    BlobCensus census;
    const int count = static_cast<int>(frames.size());
    // No more than the frames there are, so none is sampled twice; with no frames the loop, and
    // its division, never runs.
    const int sampled = std::min(count, std::max(sampledFrames, 1));
    std::vector<long long> deviations(256, 0);
    for (int i = 0; i < sampled; ++i) {
        // Spreads the sample over the video: 4 of 10 frames are 0, 2, 5 and 7.
        const cv::Mat& frame = frames[static_cast<std::size_t>(i * count / sampled)];
        if (!frame.empty()) {
            addBlobsOf(frame, settings, census, deviations);
            ++census.frames;
        }
    }
    // The factor 1.4826 turns a median absolute deviation into the standard deviation of normal
    // noise; a median of 2 gives about 2.97.
    census.noiseSigma = census.frames > 0 ? 1.4826 * medianOfHistogram(deviations) : 0.0;
    return census;
}

int thresholdForNoise(double noiseSigma) {
    // A sigma of 2.97 gives 20.79, rounded to 21; zero noise still gives 1.
    return std::max(1, static_cast<int>(std::lround(7.0 * noiseSigma)));
}

} // namespace kestrin
