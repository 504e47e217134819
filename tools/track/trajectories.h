#pragma once

#include "tracker_settings.h"
#include "tracking.h"

#include <string>
#include <vector>

namespace kestrin::batch {

// The raw paths as CSV with a header: one line per track and analysed frame, x and y in
// pixels and micrometres, and the area of the track's contour in that frame (pixels^2).
// The precise method writes the sub-pixel positions, the pixels with three decimals, and a
// last column filled: 1 for a point interpolated across missed frames, else 0.
std::string formatTrajectories(const std::vector<Track>& tracks, float micronsPerPixel,
                               MeasurementMethod method = MeasurementMethod::Standard);

} // namespace kestrin::batch
