#pragma once

#include "hierarchy.h"
#include "normalisation.h"
#include "reference_pool.h"
#include "sample.h"

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace subpop {

struct Hierarchy {
    std::vector<MergeRecord> mergeList; // K-1 merges in the order made; empty without merges
    cv::Mat nodeSizes;   // 1 x (2K-1), CV_32F objects under each node; 1 x 1 zero without merges
    cv::Mat mergeLevels; // 1 x (K-1), CV_32F, non-decreasing; 1 x 1 zero without merges
};

// Everything one clustering run produces for the displays.
struct ClusteringResult {
    int selectedCount = 0;  // m, checked parameters
    cv::Mat selectedValues; // N x m, CV_32F: raw pooled values of the checked parameters
    std::vector<MergeRecord> mergeList;
    cv::Mat mergeLevels;
    cv::Mat nodeSizes;
    double cutLevel = 0.0;
    int clusterCount = 0;                         // c
    std::vector<int> objectLabel;                 // K: cluster 0 ... c-1 of each object
    std::vector<int> cellLabel;                   // N: cluster of each pooled cell
    std::vector<int> clusterSize;                 // c: pooled cells per cluster
    std::vector<std::vector<int>> clusterMembers; // c: pooled cell indices, ascending
    // c x m, CV_32F, over each cluster's cells in raw units (population std. dev.).
    cv::Mat clusterMean, clusterStdDev, clusterMin, clusterMax;
    std::vector<std::vector<int>> sampleClusterCounts; // per reference sample, c counts
    std::vector<std::string> dataTableHeader; // "Sample", "Cell", "Partition", checked names
    std::vector<float> silhouetteByCount;     // entry p-2 rates p clusters; K zeros when c <= 1
    float currentSilhouette = -1.0f;          // -1 before the first run
};

// Clusters the objects on the checked parameters by centroid linkage, cuts the hierarchy
// at cutSliderValue / 10000 of the top merge level and derives the partition and its
// statistics. Without any reference sample it returns `previous` with selectedCount and
// clusterCount set to 0.
ClusteringResult runClustering(const ReferencePool& pool, const Normalisation& objects,
                               const ParameterMask& mask, int cutSliderValue,
                               const ClusteringResult& previous = {});

// The number of clusters runClustering gives at each cut slider position, from one
// hierarchy of the objects on the checked parameters; nothing else of a run is computed.
// Every position gives 0 without a reference sample or a checked parameter.
class CutClusterCounts {
public:
    CutClusterCounts(const ReferencePool& pool, const Normalisation& objects,
                     const ParameterMask& mask);
    int at(int cutSliderValue) const;

private:
    Hierarchy hierarchy_;
    int objectCount_ = 0;
    float topLevel_ = 0.0f;
    bool counting_ = false;
};

// The level of the last merge; 0 when the run made no merge.
float topMergeLevel(const ClusteringResult& result);
// sliderValue x top level / 10000.
double cutLevelFor(int sliderValue, float topLevel);

// 3 x P, CV_32F, P = n(n-1)/2: for each pair of rows i < j, ordered by j then i, the
// distance of rows i and j (row 0), i (row 1) and j (row 2).
cv::Mat pairwiseDistanceList(const cv::Mat& X);

// Centroid-linkage hierarchy of the rows of X (K x m, CV_32F).
Hierarchy buildHierarchy(const cv::Mat& X);

// Cluster number 0 ... p-1 of each of the objectCount objects when the last p-1 merges are
// undone; empty unless 2 <= p <= objectCount and mergeList holds objectCount-1 merges.
std::vector<int> partitionFromMerges(const std::vector<MergeRecord>& mergeList, int objectCount,
                                     int p);

} // namespace subpop
