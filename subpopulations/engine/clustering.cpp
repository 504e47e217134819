#include "clustering.h"

namespace subpop {

ClusteringResult runClustering(const ReferencePool&, const Normalisation&, const ParameterMask&,
                               int, const ClusteringResult& previous) {
    return previous;
}

float topMergeLevel(const ClusteringResult&) {
    return 0.0f;
}
double cutLevelFor(int, float) {
    return 0.0;
}
cv::Mat pairwiseDistanceList(const cv::Mat&) {
    return {};
}
Hierarchy buildHierarchy(const cv::Mat&) {
    return {};
}
std::vector<int> partitionFromMerges(const std::vector<MergeRecord>&, int, int) {
    return {};
}
float rowDistance(const float*, const float*, int) {
    return 0.0f;
}

} // namespace subpop
