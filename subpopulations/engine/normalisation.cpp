#include "normalisation.h"

namespace subpop {

Normalisation normalizeReference(const cv::Mat&, const Normalisation& previous) {
    return previous;
}

PrototypeGrouping reduceToPrototypes(const cv::Mat&, int) {
    return {};
}

} // namespace subpop
