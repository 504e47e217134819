#pragma once

#include "small_video.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace kestrin::testing {

// A small generated video with its own cells: 320 x 240, 30 frames, 6 cells.
inline std::string generatedVideo(const TempDir& dir, const std::string& name,
                                  std::uint64_t seed) {
    const std::string path = dir.file(name);
    EXPECT_TRUE(writeSmallVideo(path, 320, 240, 30, 6, seed));
    return path;
}

// A data file as the tracker writes it, with three loose groups of cells: slow wobbly, mid and
// fast straight ones; the values follow from the cell number and the seed alone.
inline std::string dataFile(int cells, int seed) {
    std::string text = std::to_string(cells) + "\r\n";
    for (int i = 0; i < cells; ++i) {
        const int group = (i * 7 + seed) % 3;
        const double jitter = ((i * 37 + seed * 11) % 100) / 10.0;
        const double vcl = 15.0 + 35.0 * group + jitter;
        const double vap = vcl * (0.6 + 0.1 * group) + jitter / 3;
        const double vsl = vap * (0.5 + 0.2 * group);
        char line[256];
        std::snprintf(line, sizeof line, "%d\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t\r\n",
                      i + 1, vcl, vap, vsl, 100 * vsl / vcl, 100 * vsl / vap, 100 * vap / vcl,
                      0.5 + group + jitter / 20, 4.0 + ((i + seed) % 9));
        text += line;
    }
    return text;
}

} // namespace kestrin::testing
