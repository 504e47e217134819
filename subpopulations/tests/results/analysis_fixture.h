#pragma once

#include "analyser_state.h"
#include "test_classification.h"

#include <opencv2/core.hpp>

#include <initializer_list>
#include <vector>

namespace subpop::testing {

enum Parameter { VCL, VAP, VSL, LIN, STR, WOB, ALH, BCF };

// A sample whose cells carry the given VCL and BCF values; the other parameters are 1.
inline Sample sampleOf(const std::string& path, std::vector<int> trackIds,
                       std::initializer_list<std::pair<float, float>> vclBcf) {
    Sample sample;
    sample.path = path;
    sample.trackIds = std::move(trackIds);
    sample.values =
        cv::Mat(static_cast<int>(vclBcf.size()), kParameterCount, CV_32F, cv::Scalar(1.0));
    int r = 0;
    for (const auto& [vcl, bcf] : vclBcf) {
        sample.values.at<float>(r, VCL) = vcl;
        sample.values.at<float>(r, BCF) = bcf;
        ++r;
    }
    return sample;
}

// A small analysis set up by hand, as the engine would leave it:
//   sample 1 "/data/first.dat", tracks 7, 8, 9: VCL 45.23, 45.25, 100; BCF pi, 1e6, 2
//   sample 2 "/data/second.dat", tracks 1, 2:   VCL 10, 20;            BCF 4, 6
// clustered on VCL and BCF into two clusters: cells 0, 1 in cluster 0, cells 2, 3, 4 in
// cluster 1; so two of the three cells of sample 1 are in cluster 0.
inline AnalyserState smallAnalysis() {
    AnalyserState state;
    state.referenceSamples.push_back(sampleOf(
        "/data/first.dat", {7, 8, 9}, {{45.23f, 3.14159265f}, {45.25f, 1e6f}, {100.0f, 2.0f}}));
    state.referenceSamples.push_back(
        sampleOf("/data/second.dat", {1, 2}, {{10.0f, 4.0f}, {20.0f, 6.0f}}));
    state.referenceCount = 2;

    ReferencePool& pool = state.pool;
    cv::vconcat(state.referenceSamples[0].values, state.referenceSamples[1].values,
                pool.pooledValues);
    pool.totalCells = 5;
    pool.sampleStart = {0, 3};
    pool.cellSample = {1, 1, 1, 2, 2};
    pool.cellTrackId = {7, 8, 9, 1, 2};

    state.parameterMask = {true, false, false, false, false, false, false, true};

    Normalisation& objects = state.normalisation;
    objects.columnMax = {100.0f, 1, 1, 1, 1, 1, 1, 1e6f};
    objects.objectCount = 5;
    objects.usesPrototypes = false;
    objects.cellObject = {0, 1, 2, 3, 4};
    objects.clusterObjects = cv::Mat(5, kParameterCount, CV_32F);
    for (int j = 0; j < kParameterCount; ++j)
        objects.clusterObjects.col(j) = pool.pooledValues.col(j) / objects.columnMax[j];

    ClusteringResult& c = state.clustering;
    c.selectedCount = 2;
    cv::hconcat(pool.pooledValues.col(VCL), pool.pooledValues.col(BCF), c.selectedValues);
    c.clusterCount = 2;
    c.objectLabel = {0, 0, 1, 1, 1};
    c.cellLabel = {0, 0, 1, 1, 1};
    c.clusterSize = {2, 3};
    c.clusterMembers = {{0, 1}, {2, 3, 4}};
    c.clusterMean = (cv::Mat_<float>(2, 2) << 45.24f, 500001.5f, 3.14159265f, 4.0f);
    c.clusterStdDev = (cv::Mat_<float>(2, 2) << 0.01f, 499998.4f, 40.0f, 1.6329931f);
    c.clusterMin = (cv::Mat_<float>(2, 2) << 45.23f, 3.14159265f, 10.0f, 2.0f);
    c.clusterMax = (cv::Mat_<float>(2, 2) << 45.25f, 1e6f, 100.0f, 6.0f);
    c.sampleClusterCounts = {{2, 1}, {0, 2}};
    c.dataTableHeader = {"Sample", "Cell", "Partition", "VCL", "BCF"};
    c.silhouetteByCount = {-0.25f, 0.1f, 0.0f, 0.0f};
    c.currentSilhouette = -0.25f;
    return state;
}

} // namespace subpop::testing
