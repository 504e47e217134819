#pragma once

#include "classification.h"
#include "frames.h"
#include "tracker_settings.h"

#include <string>
#include <vector>

namespace kestrin {

struct ReportInput {
    const std::vector<TrackParameterRow>& trackParameters;
    const std::vector<MotilityClass>& trackClasses; // one per row
    const SampleSummary& summary;
    const TrackerSettings& settings;
    const VideoInfo& video;
    float meanDetectionsPerFrame = 0.0f;
};

// The tab-separated report "MotilityResults.xls", byte for byte with CR LF line ends: the
// header, one line of "=%d/100" formulas (100 times each value, truncated) and the class
// name per track, then the summary. The sample information is copied as given (UTF-8).
std::string formatMotilityReport(const ReportInput& input);

} // namespace kestrin
