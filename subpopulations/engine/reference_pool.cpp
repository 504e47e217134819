#include "reference_pool.h"

namespace subpop {

ReferencePool rebuildPool(const std::vector<Sample>&) {
    return {};
}

} // namespace subpop
