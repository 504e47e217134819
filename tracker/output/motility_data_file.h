#pragma once

#include "classification.h"

#include <string>
#include <vector>

namespace kestrin {

// The motility data file of one analysis, byte for byte: the track count, then per row the
// label ("%d") and the eight parameters ("%.2f"), each followed by a tab; CR LF line ends.
// No rows give the single line "0". The precise method adds the line "method<TAB>precise"
// after the rows, which a reader of the rows never reaches.
std::string formatMotilityData(const std::vector<TrackParameterRow>& trackParameters,
                               MeasurementMethod method = MeasurementMethod::Standard);

// Writes formatMotilityData to `path` through writeFileReplacing; false when the file could
// not be written completely (the earlier file, if any, is then left as it was).
bool writeMotilityData(const std::string& path,
                       const std::vector<TrackParameterRow>& trackParameters,
                       MeasurementMethod method = MeasurementMethod::Standard);

} // namespace kestrin
