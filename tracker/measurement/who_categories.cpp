/*
 * Sorts tracks into four motility categories by their one-second progression and tallies them.
 * whoSummaryOf takes its categories from whoCategoriesOf, which applies whoCategory to each entry
 * of the measurement, so the per-track list and the totals follow the same thresholds.
 */
#include "who_categories.h"

#include <algorithm>
#include <cmath>

namespace kestrin {
namespace {

double shareOf(int count, int total) {
    // The factor 100.0 comes first so that the division is done in double, not in int.
    return total > 0 ? 100.0 * count / total : std::nan("");
}

} // namespace

WhoCategory whoCategory(const Progression& p, double micronsPerPixel) {
    // The order matters: the slow test relies on rapid tracks having already returned. A NaN
    // progression fails both comparisons and falls through to the finite check at the end.
    if (p.microns >= kRapidProgression)
        return WhoCategory::RapidProgressive;
    if (p.microns >= kSlowProgression)
        return WhoCategory::SlowProgressive;
    // The stricter of the two limits decides. At 0.8 um per pixel, 1.5 pixels are 1.2 um and the 2
    // um limit rules; above about 1.33 um per pixel the pixel limit does.
    const bool moves =
        p.movement >= kMovementMicrons && p.movement >= kMovementPixels * micronsPerPixel;
    return std::isfinite(p.microns) && moves ? WhoCategory::NonProgressive : WhoCategory::Immotile;
}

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
    // Reached only for a value that is none of the enumerators.
    return "immotile";
}

std::vector<WhoCategory> whoCategoriesOf(const Measurement& measurement) {
    std::vector<WhoCategory> categories;
    categories.reserve(measurement.progression.size());
    for (const Progression& p : measurement.progression)
        categories.push_back(whoCategory(p, measurement.micronsPerPixel));
    return categories;
}

WhoSummary whoSummaryOf(const Measurement& measurement) {
    WhoSummary s;
    for (const WhoCategory category : whoCategoriesOf(measurement)) {
        ++s.trackCount;
        // Each track raises exactly one counter, so the four counts add up to trackCount.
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
    // The combined shares come from summed counts, not from adding percentages, so each is divided
    // once.
    s.progressivePercent = shareOf(s.rapidProgressive + s.slowProgressive, s.trackCount);
    s.totalMotilityPercent =
        shareOf(s.rapidProgressive + s.slowProgressive + s.nonProgressive, s.trackCount);
    return s;
}

} // namespace kestrin
