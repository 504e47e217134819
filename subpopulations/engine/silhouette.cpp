#include "silhouette.h"

namespace subpop {

cv::Mat distanceMatrix(const cv::Mat&) {
    return {};
}
float silhouetteIndex(const cv::Mat&, const std::vector<int>&) {
    return 0.0f;
}
std::vector<float> silhouetteOfEveryPartition(const cv::Mat&, const std::vector<MergeRecord>&) {
    return {};
}

} // namespace subpop
