#pragma once

#include <opencv2/core.hpp>

#include <string>

namespace kestrin {

// Inclusive pixel bounds of the region of interest: first/last column, first/last row.
struct RegionOfInterest {
    int xmin = 0;
    int ymin = 0;
    int xmax = 0;
    int ymax = 0;

    bool contains(const cv::Point& p) const {
        return xmin <= p.x && p.x <= xmax && ymin <= p.y && p.y <= ymax;
    }
};

// How positions, links and kinematics are measured. Standard: integer centroids of the
// contour's vertices, first-come linking, integer path arithmetic. Precise: intensity-weighted
// sub-pixel centroids, a minimum-cost assignment per frame, kinematics in double, and merged
// blobs counted as the cells they hold.
enum class MeasurementMethod { Standard, Precise };

// "standard" or "precise": the name the command line takes and the summary writes.
const char* methodName(MeasurementMethod method);

// The area window of one head in square micrometres. With the precise method it takes the
// place of the window the radius gives, converted to pixels at the grid. The defaults follow
// typical human heads, 4.0-5.5 um long and 2.5-3.5 um wide (ellipses of 7.9 to 15.1 um^2):
// from half the smallest, for heads partly below the threshold, to three of the largest, so
// that cells merged in one blob still reach the cell count.
struct HeadAreaWindow {
    double minimum = 4.0; // um^2
    double maximum = 45.0;
};

// The analysis settings. The window writes each field when its control changes; an
// analysis reads whatever the record holds when it runs.
struct TrackerSettings {
    int elementRadius = 5;       // r of the grey-level structuring element, pixels
    cv::Mat grayElement;         // elliptic (2r+1) x (2r+1); rebuilt only by Apply
    int openingElementSize = 5;  // r when r is odd, r + 1 when even
    cv::Mat openingElement;      // elliptic s x s; rebuilt only by Apply
    int threshold = 20;          // grey level; mask = top-hat > threshold
    bool invertContrast = false; // dark cells on bright ground: black-hat
    int minArea = 15;            // trunc(6 r^2 / 10.0), pixels^2
    int maxArea = 150;           // 6 r^2, pixels^2
    int searchRadius = 25;       // 5 r, pixels
    int trackLives = 6;          // miss credit given at every match
    int minTrackLength = 5;      // shortest kept track, positions
    int objective = 20;          // magnification, reported only
    int gridPixels = 120;        // pixel length of the 0.1 mm grid
    float micronsPerPixel = 100.0f / 120;
    float chamberDepth = 10.0f; // micrometres
    float staticLimit = 10.0f;  // VCL class limits, micrometres per second
    float lowLimit = 45.0f;
    float midLimit = 75.0f;
    std::string sampleInfo = " ";
    RegionOfInterest roi;
    int initialFrame = 0;
    MeasurementMethod method = MeasurementMethod::Standard;
    HeadAreaWindow headArea; // the area window of the precise method
};

// The defaults with both structuring elements built (11 x 11 and 5 x 5).
TrackerSettings defaultTrackerSettings();

// Stores r and the values derived from it; the elements themselves are left alone.
void setElementRadius(TrackerSettings& settings, int radius);

// Rebuilds grayElement and openingElement from elementRadius and openingElementSize.
void rebuildStructuringElements(TrackerSettings& settings);

// Stores the grid length and micronsPerPixel = 100 / gridPixels.
void setGridPixels(TrackerSettings& settings, int gridPixels);

// The head-area window in pixels at the settings' grid: minArea = floor(minimum / mpp^2),
// maxArea = ceil(maximum / mpp^2), so that the pixel window holds the whole micrometre one.
void setHeadAreaWindow(TrackerSettings& settings, const HeadAreaWindow& window);

// The values a user picks on the settings page (or on kestrin-track's command line). A
// default-constructed record holds the defaults of TrackerSettings.
struct SettingsChoices {
    SettingsChoices();

    int elementRadius;
    int threshold;
    bool invertContrast;
    int gridPixels;
    double chamberDepth; // micrometres, kept to one decimal as the depth box shows it
    int objective;
    std::string sampleInfo;
    MeasurementMethod method;
    HeadAreaWindow headArea;
};

// `settings` with the choices stored as Apply stores them: r and the values derived from it,
// both structuring elements rebuilt, the grid length, the depth rounded to one decimal and
// the measurement method; with the precise method the area window is then the head-area
// window at the grid. The region, the initial frame and the class limits are left as they are.
TrackerSettings settingsFromChoices(const SettingsChoices& choices,
                                    TrackerSettings settings = defaultTrackerSettings());

// The last initial frame a user may choose: every later start leaves fewer frames than the
// shortest kept track; 0 for a video shorter than that.
int initialFrameMaximum(int frameCount, int minTrackLength);

} // namespace kestrin
