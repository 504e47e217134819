/*
 * Turns the track parameter rows into tab-separated text and saves it; the whole text exists
 * before the write begins.
 */
#include "motility_data_file.h"

#include "atomic_file.h"
#include "text_format.h"

namespace kestrin {

std::string formatMotilityData(const std::vector<TrackParameterRow>& trackParameters,
                               MeasurementMethod method) {
    std::string text = common::formatted("%d\n", static_cast<int>(trackParameters.size()));
    for (const TrackParameterRow& row : trackParameters) {
        // row[1] and row[2] are left out, so a line holds nine fields, the last one also followed
        // by a tab.
        text += common::formatted("%d\t", static_cast<int>(row[0]));
        // row[3..10]: VCL, VAP, VSL, LIN, STR, WOB, ALH, BCF, widened to double by the call
        for (std::size_t i = 3; i < row.size(); ++i)
            text += common::formatted("%.2f\t", static_cast<double>(row[i]));
        text += '\n';
    }
    // The count on the first line covers the rows alone and does not include this line.
    if (method == MeasurementMethod::Precise)
        text += std::string("method\t") + methodName(method) + "\n";
    return common::withCrLf(text);
}

bool writeMotilityData(const std::string& path,
                       const std::vector<TrackParameterRow>& trackParameters,
                       MeasurementMethod method) {
    return common::writeFileReplacing(path, formatMotilityData(trackParameters, method)) ==
           common::FileWriteResult::Ok;
}

} // namespace kestrin
