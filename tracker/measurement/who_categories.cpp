#include "who_categories.h"

#include <algorithm>
#include <cmath>

namespace kestrin {
namespace {

constexpr std::size_t kVslColumn = 5; // of a TrackParameterRow

double shareOf(int count, int total) {
    return total > 0 ? 100.0 * count / total : std::nan("");
}

} // namespace

const char* whoCategoryName(WhoCategory category) {
    switch (category) {
    case WhoCategory::RapidProgressive:
        return "rapid_progressive";
    case WhoCategory::SlowProgressive:
        return "slow_progressive";
    case WhoCategory::NonProgressive:
        return "non_progressive";
    case WhoCategory::Immotile:
        return "immotile";
    }
    return "immotile";
}

WhoCategory whoCategory(MotilityClass motilityClass, float VSL) {
    if (motilityClass == MotilityClass::Static)
        return WhoCategory::Immotile;
    if (VSL >= kRapidProgressiveVsl)
        return WhoCategory::RapidProgressive;
    if (VSL >= kSlowProgressiveVsl)
        return WhoCategory::SlowProgressive;
    return WhoCategory::NonProgressive;
}

std::vector<WhoCategory> whoCategoriesOf(const Measurement& measurement) {
    std::vector<WhoCategory> categories;
    const std::size_t n =
        std::min(measurement.trackClasses.size(), measurement.trackParameters.size());
    categories.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        categories.push_back(
            whoCategory(measurement.trackClasses[i], measurement.trackParameters[i][kVslColumn]));
    return categories;
}

WhoSummary whoSummaryOf(const Measurement& measurement) {
    WhoSummary s;
    for (const WhoCategory category : whoCategoriesOf(measurement)) {
        ++s.trackCount;
        switch (category) {
        case WhoCategory::RapidProgressive:
            ++s.rapidProgressive;
            break;
        case WhoCategory::SlowProgressive:
            ++s.slowProgressive;
            break;
        case WhoCategory::NonProgressive:
            ++s.nonProgressive;
            break;
        case WhoCategory::Immotile:
            ++s.immotile;
            break;
        }
    }
    s.rapidProgressivePercent = shareOf(s.rapidProgressive, s.trackCount);
    s.slowProgressivePercent = shareOf(s.slowProgressive, s.trackCount);
    s.nonProgressivePercent = shareOf(s.nonProgressive, s.trackCount);
    s.immotilePercent = shareOf(s.immotile, s.trackCount);
    return s;
}

} // namespace kestrin
