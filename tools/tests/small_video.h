#pragma once

#include "synth.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace kestrin::testing {

// A small generated FFV1 video at `path` (its folders made): `frames` frames of `cells` cells
// in a width x height picture, laid out by `seed`. False when it cannot be written.
inline bool writeSmallVideo(const std::string& path, int width, int height, int frames, int cells,
                            std::uint64_t seed = 1) {
    kestrin::synth::SampleOptions options;
    options.width = width;
    options.height = height;
    options.frameCount = frames;
    options.cellCount = cells;
    options.seed = seed;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty())
        std::filesystem::create_directories(folder);
    return kestrin::synth::writeVideo(
        path, kestrin::synth::renderFrames(kestrin::synth::generateSample(options)), options.fps,
        kestrin::synth::Codec::FFV1);
}

} // namespace kestrin::testing
