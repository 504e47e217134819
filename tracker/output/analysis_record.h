#pragma once

#include "classification.h"
#include "frames.h"
#include "sha256.h"
#include "tracker_settings.h"

#include <optional>
#include <string>
#include <vector>

namespace kestrin {

// How one set of results was made, for the JSON file saved beside them.
struct AnalysisRecord {
    std::string program; // "Kestrin" or "kestrin-track"
    std::string inputPath;
    const VideoInfo& video;
    const TrackerSettings& settings;
    int framesAnalysed = 0;
    const Measurement& measurement;
    std::optional<common::FileDigest> input; // the video's size and SHA-256; empty: unreadable
    std::string date;                        // UTC, ISO 8601: "2026-12-31T11:30:00Z"
    std::vector<std::string> files{};        // the names of the files saved with the record
};

// One JSON object, two-space indented, LF line ends:
//   program, version, source_commit, date;
//   software {opencv, ffmpeg_avcodec, ffmpeg_avformat, ffmpeg_avutil, ffmpeg_swscale};
//   command_line (the process's arguments, one line), action (what wrote the record);
//   input {path, size, sha256} (size and sha256 null when the video could not be read);
//   video {width, height, frame_count, fps_read, fps_used};
//   frames_analysed, initial_frame, method;
//   calibration {grid_pixels, microns_per_pixel, chamber_depth_um, field_volume_nl} (the
//   calibrated volume of the whole frame, also without tracks);
//   settings {element_radius, threshold, invert_contrast, opening_element_size, min_area,
//             max_area, search_radius, track_lives, min_track_length, static_limit,
//             low_limit, mid_limit, objective, roi {xmin, ymin, xmax, ymax}, sample_info};
//   results {tracks, concentration_m_per_ml (the summary's), concentration_whole_frame and
//            concentration_region {counted, cells_per_frame, field_volume_nl, m_per_ml,
//            low_m_per_ml, high_m_per_ml}, percentages {each figure: {pct, rule}}};
//   files (the names of the files saved with the record, without their folder).
// Numbers are the shortest decimals that read back as the stored values; a value that is not
// finite is null.
std::string formatAnalysisRecord(const AnalysisRecord& record);

} // namespace kestrin
