#pragma once

#include "tracker_settings.h"

#include <opencv2/core.hpp>

#include <vector>

namespace kestrin {

// The outer blobs of the thresholded background-removed frames against the area window.
struct BlobCensus {
    int frames = 0; // frames looked at
    int belowAreaWindow = 0;
    int aboveAreaWindow = 0;
    std::vector<float> areas; // every blob's enclosed area, pixels^2
    // The same blobs against the window the structuring-element radius suits (6 r^2 / 10 ..
    // 6 r^2), which the precise method's head-area window replaces but its top-hat still needs.
    int belowRadiusWindow = 0;
    int aboveRadiusWindow = 0;
    // Blobs of the opposite contrast (as with invertContrast flipped) inside the radius window.
    int oppositeContrastBlobs = 0;
    int blobsInRadiusWindow = 0; // of the contrast set
    // Robust spread of the grey level about the local background (1.4826 x the median
    // absolute deviation), grey levels; 0 without frames.
    double noiseSigma = 0.0;
};

// The threshold that noise of this spread passes almost never once the top-hat has lifted it:
// 7 sigma, at least 1 (the default 20 for the generator's noise of sigma 3).
int thresholdForNoise(double noiseSigma);

// The blobs of up to `sampledFrames` frames spread evenly over the run (the first among
// them), seen whatever the radius: the grey level above (below, for inverted contrast) the
// mean of the surrounding 61 x 61 pixels by more than the threshold, cleaned of specks of
// one or two pixels by an opening with the 3 x 3 cross. The detector's top-hat and opening, by
// contrast, break heads larger than the radius suits into pieces and remove those too small for it.
// Empty frames are skipped; no frames give an empty census.
BlobCensus thresholdedBlobs(const std::vector<cv::Mat>& frames, const TrackerSettings& settings,
                            int sampledFrames = 10);

} // namespace kestrin
