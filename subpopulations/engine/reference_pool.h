#pragma once

#include "sample.h"

#include <opencv2/core.hpp>

#include <vector>

namespace subpop {

// All reference cells pooled in sample order, each sample's cells in file order.
struct ReferencePool {
    cv::Mat pooledValues;         // N x 8, CV_32F, raw units; empty when there is no sample
    int totalCells = 0;           // N
    std::vector<int> sampleStart; // first pooled row of each sample
    std::vector<int> cellSample;  // 1-based sample number of each pooled cell
    std::vector<int> cellTrackId; // track id of each pooled cell
};

ReferencePool rebuildPool(const std::vector<Sample>& referenceSamples);

} // namespace subpop
