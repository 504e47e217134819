#include "sample.h"

namespace subpop {

const ParameterNames& parameterNames() {
    static const ParameterNames names{"VCL", "VAP", "VSL", "LIN", "STR", "WOB", "ALH", "BCF"};
    return names;
}

SampleRead readMotilityFile(const std::string&, int, const std::vector<float>*,
                            const std::function<void()>&) {
    return {};
}

std::string readResultMessage(ReadResult) {
    return {};
}

} // namespace subpop
