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
// them): the top-hat (black-hat for inverted contrast) response above the threshold, as the
// detector makes it, cleaned by a 3 x 3 opening only. So specks of one or two pixels are
// gone, while heads too small for the radius's own opening are still counted, which the
// detector's mask no longer shows. Empty frames are skipped; no frames give an empty census.
BlobCensus thresholdedBlobs(const std::vector<cv::Mat>& frames, const TrackerSettings& settings,
                            int sampledFrames = 10);

} // namespace kestrin
