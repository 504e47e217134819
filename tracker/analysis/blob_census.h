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
};

// The blobs of up to `sampledFrames` frames spread evenly over the run (the first among
// them), seen whatever the radius: the grey level above (below, for inverted contrast) the
// mean of the surrounding 61 x 61 pixels by more than the threshold, cleaned of specks of
// one or two pixels by an opening with the 3 x 3 cross. The detector's top-hat and opening, by
// contrast, break heads larger than the radius suits into pieces and remove those too small for it.
// Empty frames are skipped; no frames give an empty census.
BlobCensus thresholdedBlobs(const std::vector<cv::Mat>& frames, const TrackerSettings& settings,
                            int sampledFrames = 10);

} // namespace kestrin
