#pragma once

#include "classification.h"

#include <string>
#include <vector>

// The motility categories of the WHO laboratory manual (6th edition), beside the tracker's own
// four classes: progression judged on the straight-line velocity VSL.
namespace kestrin {

enum class WhoCategory { RapidProgressive, SlowProgressive, NonProgressive, Immotile };

constexpr float kRapidProgressiveVsl = 25.0f; // um/s, this and above
constexpr float kSlowProgressiveVsl = 5.0f;   // um/s, this and above, below the rapid limit

// "rapid_progressive", "slow_progressive", "non_progressive", "immotile": the name written in
// the result tables.
const char* whoCategoryName(WhoCategory category);

// A Static track is immotile: its VCL lies below the static limit, the tracker's own verdict
// that the cell does not move, and its kinematics are all 0, so VSL cannot tell it apart
// from a cell that moves without progressing. Every other track by its VSL: >= 25 rapid,
// 5 to < 25 slow, < 5 (or NaN) non-progressive.
WhoCategory whoCategory(MotilityClass motilityClass, float VSL);

// The counts of the four categories over the tracks and their shares of all tracks; the
// shares are NaN when there are no tracks.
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
};

// The category of each row of the measurement (its class and the VSL of its parameter row),
// in the order of the rows.
std::vector<WhoCategory> whoCategoriesOf(const Measurement& measurement);

WhoSummary whoSummaryOf(const Measurement& measurement);

} // namespace kestrin
