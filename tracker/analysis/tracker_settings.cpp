/*
 * Turns the few values a user picks into a full settings record, deriving pixel sizes, area limits
 * and the image scale from them. settingsFromChoices calls the setters in a fixed order, because
 * later ones read or overwrite what earlier ones stored. The setters change the record in place
 * and check no ranges.
 */
#include "tracker_settings.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace kestrin {

const char* methodName(MeasurementMethod method) {
    return method == MeasurementMethod::Precise ? "precise" : "standard";
}

TrackerSettings defaultTrackerSettings() {
    TrackerSettings settings;
    rebuildStructuringElements(settings);
    return settings;
}

void setElementRadius(TrackerSettings& settings, int radius) {
    settings.elementRadius = radius;
    // An even size would have no centre pixel: radius 4 gives 5, radius 5 stays 5.
    settings.openingElementSize = radius % 2 == 1 ? radius : radius + 1;
    // The cast drops the fraction: radius 4 gives 96 / 10.0 = 9.6, stored as 9.
    settings.minArea = static_cast<int>(6 * radius * radius / 10.0);
    settings.maxArea = 6 * radius * radius;
    settings.searchRadius = 5 * radius;
}

void rebuildStructuringElements(TrackerSettings& settings) {
    const int r = settings.elementRadius;
    settings.grayElement =
        cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * r + 1, 2 * r + 1));
    const int s = settings.openingElementSize;
    settings.openingElement = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(s, s));
}

void setGridPixels(TrackerSettings& settings, int gridPixels) {
    settings.gridPixels = gridPixels;
    settings.micronsPerPixel = 100.0f / static_cast<float>(gridPixels);
}

SettingsChoices::SettingsChoices() {
    const TrackerSettings defaults;
    elementRadius = defaults.elementRadius;
    threshold = defaults.threshold;
    invertContrast = defaults.invertContrast;
    gridPixels = defaults.gridPixels;
    chamberDepth = static_cast<double>(defaults.chamberDepth);
    objective = defaults.objective;
    sampleInfo = defaults.sampleInfo;
    method = defaults.method;
    headArea = defaults.headArea;
}

TrackerSettings settingsFromChoices(const SettingsChoices& choices, TrackerSettings settings) {
    setElementRadius(settings, choices.elementRadius);
    settings.threshold = choices.threshold;
    settings.invertContrast = choices.invertContrast;
    rebuildStructuringElements(settings);
    setGridPixels(settings, choices.gridPixels);
    settings.chamberDepth = static_cast<float>(std::round(choices.chamberDepth * 10.0) / 10.0);
    settings.objective = choices.objective;
    settings.sampleInfo = choices.sampleInfo;
    settings.method = choices.method;
    settings.headArea = choices.headArea;
    // Must come last: it replaces the areas setElementRadius stored and reads the scale
    // setGridPixels has just set.
    if (settings.method == MeasurementMethod::Precise)
        setHeadAreaWindow(settings, choices.headArea);
    return settings;
}

void setHeadAreaWindow(TrackerSettings& settings, const HeadAreaWindow& window) {
    settings.headArea = window;
    const double pixelArea =
        static_cast<double>(settings.micronsPerPixel) * settings.micronsPerPixel;
    // At 120 grid pixels one pixel covers about 0.694 um^2, so the default window of 4 to 45 um^2
    // becomes 5 to 65 pixels.
    settings.minArea = static_cast<int>(std::floor(window.minimum / pixelArea));
    settings.maxArea = static_cast<int>(std::ceil(window.maximum / pixelArea));
}

// With 100 frames and a minimum of 5 this gives 95, which leaves frames 95 to 99.
int initialFrameMaximum(int frameCount, int minTrackLength) {
    return std::max(frameCount - minTrackLength, 0);
}

} // namespace kestrin
