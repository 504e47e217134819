#pragma once

#include "classification.h"

#include <string>
#include <vector>

// The motility categories of the WHO laboratory manual (6th edition, 2021), beside the
// tracker's own four classes. The manual judges progression by the distance a cell covers
// from its starting point to its end point in one second, in a line or in a large circle.
namespace kestrin {

enum class WhoCategory { RapidProgressive, SlowProgressive, NonProgressive, Immotile };

constexpr double kRapidProgression = 25.0; // um in 1 s, this and above
constexpr double kSlowProgression = 5.0;   // um in 1 s, this and above, below the rapid limit
// By the progression: >= 25 um rapid, 5 to < 25 um slow progressive. Below 5 um, a track
// whose positions move beside their line (movement >= kMovementMicrons and >= kMovementPixels
// pixels) is non-progressive, one that does not (a dead cell, also one the fluid carries
// along its line) is immotile. No progression (NaN) is immotile: no movement was seen. A
// cell the fluid carries 5 um or more in a second counts as progressing: the manual has the
// drift settle before the assessment.
WhoCategory whoCategory(const Progression& progression, double micronsPerPixel);

// "rapid_progressive", "slow_progressive", "non_progressive", "immotile": the name written in
// the result tables.
const char* whoCategoryName(WhoCategory category);

// The counts of the four categories over the tracks and their shares of all tracks; the
// shares are NaN when there are no tracks. WHO progressive motility (PR) is rapid + slow
// progressive, WHO total motility (PR + NP) all but the immotile.
struct WhoSummary {
    int trackCount = 0;
    int rapidProgressive = 0;
    int slowProgressive = 0;
    int nonProgressive = 0;
    int immotile = 0;
    double rapidProgressivePercent = 0.0;
    double slowProgressivePercent = 0.0;
    double nonProgressivePercent = 0.0;
    double immotilePercent = 0.0;
    double progressivePercent = 0.0;   // PR
    double totalMotilityPercent = 0.0; // PR + NP
};

// The category of each measured track (from measurement.progression), in track order.
std::vector<WhoCategory> whoCategoriesOf(const Measurement& measurement);

WhoSummary whoSummaryOf(const Measurement& measurement);

} // namespace kestrin
