#pragma once

#include "classification.h"
#include "tracking.h"

#include <string>
#include <vector>

namespace kestrin {

// The kinematics of every kept track as one CSV table for statistics programs, LF line ends,
// one header line:
//   track,first_frame,last_frame,positions,duration_s,VCL,VAP,VSL,LIN,STR,WOB,ALH,BCF,class,
//   who_category,progression_1s_um,movement_1s_um,progression_windows
// One row per track in the order of the measurement. The eight kinematic values are the
// measured values themselves, each written as the shortest decimal that reads back as the
// same single-precision number (the report shows the same values cut to two decimals).
// duration_s is (positions - 1) / fps, the time the velocities are measured over, as the
// shortest decimal of that double. class is the tracker's class name (Static, Low, Mid,
// Rapid) by VCL, who_category the WHO category name by the 1-s progression, then that
// progression (Progression: the median start-to-end distance of the 1-s windows, the median
// distance beside their lines, the number of windows, 0 for a track shorter than 1 s). A
// value that is not finite, and the duration of a video without a frame rate, is NA. With
// the precise method two columns follow:
//   filled_positions,short_track
// the positions interpolated across missed frames, and 1 for a track too short to classify
// (left out of the class shares), else 0.
std::string formatTrackTable(const std::vector<Track>& tracks, const Measurement& measurement,
                             int fps);

} // namespace kestrin
