#pragma once

#include "classification.h"
#include "tracking.h"

#include <vector>

namespace kestrin {

// Removes track `index` (its positions, frames, label and contours) and measures the remaining
// tracks again with `input`, the measurement input of the analysis they came from, so every
// per-track list of `measurement` follows `tracks` again. The other tracks keep their labels.
// Returns false and changes nothing when `index` is not a track.
bool deleteTrack(std::vector<Track>& tracks, Measurement& measurement, int index,
                 const MeasurementInput& input);

// The track selected after deleting track `selected`: the one before it, or 0.
int selectionAfterDeletion(int selected);

} // namespace kestrin
