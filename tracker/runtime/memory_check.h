#pragma once

#include "frames.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kestrin {

// The most bytes the analysis of `video` holds from the initial frame on: the stored frames
// (at most kMaxStoredFrames, each taken as 8-bit BGR: whether a frame is grey shows only once it
// is decoded) and the two frames the decoder and the conversion hold while one is read.
// Computed from the reported size and frame count, before reading.
std::uint64_t frameMemoryBytes(const VideoInfo& video, int initialFrame = 0);

// The bytes the detection's look-ahead holds with `threads` threads (0 or less: the default
// count; at most kMaxTrackingThreads) on frames of the video's reported size, beside the frames.
std::uint64_t lookAheadMemoryBytes(const VideoInfo& video, int threads);

// The room a memory budget of `budget` bytes leaves the look-ahead beside frames of `frameBytes`:
// what `threads` threads would hold (lookAheadMemoryBytes), or less when the budget is shorter;
// 0 when the frames take all of it (the detection then runs on the calling thread alone).
std::uint64_t lookAheadRoomIn(std::uint64_t budget, std::uint64_t frameBytes,
                              const VideoInfo& video, int threads);

// What the system lets this process still take: the least of MemAvailable in /proc/meminfo,
// the room under the address-space limit (RLIMIT_AS) and the room under the memory limit of
// its control group (cgroup v2 memory.max, or v1 memory.limit_in_bytes). Nothing when none of
// them can be read.
std::optional<std::uint64_t> availableMemoryBytes();

// The share of the available memory the frames of an analysis may take, in percent: the
// window's bound and kestrin-track's default --memory-budget.
constexpr int kDefaultMemoryShare = 80;
std::uint64_t defaultMemoryBudget(std::uint64_t available);

// The refusal of a video whose frames need more than the `budget` bytes an analysis may use,
// as the window shows it and kestrin-track prints it after the file name; empty when they fit.
std::string memoryShortfallMessage(std::uint64_t needed, std::uint64_t budget);

// "2.6 GB", "640 MB": a byte count for a message, in decimal units.
std::string byteCountText(std::uint64_t bytes);

} // namespace kestrin
