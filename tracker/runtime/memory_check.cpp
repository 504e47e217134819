/*
 * Estimates what an analysis will hold in memory and measures what the system still allows. The
 * estimates come from the reported picture size and frame count alone, while the measurement takes
 * the smallest of three limits read afresh from /proc, getrlimit and the control-group files. A
 * limit that cannot be read counts as absent rather than as zero, so it does not lower the result.
 */
#include "memory_check.h"

#include "detection_pipeline.h"
#include "integer_text.h"
#include "text_format.h"

#include <sys/resource.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <sstream>

namespace kestrin {
namespace {

// A "Key:   123 kB" line of a /proc file, in bytes.
std::optional<std::uint64_t> procField(const char* file, const std::string& key) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        // The colon is part of the comparison, so a key does not match a longer name that merely
        // begins with it.
        if (line.compare(0, key.size() + 1, key + ":") != 0)
            continue;
        std::istringstream fields(line.substr(key.size() + 1));
        std::uint64_t kilobytes = 0;
        if (fields >> kilobytes)
            return kilobytes * 1024;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> numberIn(const std::string& file) {
    std::ifstream in(file);
    std::string text;
    // "max" is how cgroup v2 writes that there is no limit; it gives nothing, just as a file that
    // cannot be opened does.
    if (!(in >> text) || text == "max")
        return std::nullopt;
    return common::parseInteger<std::uint64_t>(text);
}

// The room under the process's control-group limit: v2 (the "0::" line) or v1 ("memory").
std::optional<std::uint64_t> cgroupRoom() {
    std::ifstream cgroups("/proc/self/cgroup");
    std::string line;
    // A line without a usable limit does not end the search, so where both versions are mounted a
    // later line can still supply one.
    while (std::getline(cgroups, line)) {
        std::optional<std::uint64_t> limit, used;
        if (line.compare(0, 3, "0::") == 0) {
            const std::string folder = "/sys/fs/cgroup" + line.substr(3);
            limit = numberIn(folder + "/memory.max");
            used = numberIn(folder + "/memory.current");
        } else if (const auto at = line.find(":memory:"); at != std::string::npos) {
            // In "4:memory:/jobs" the match is at 1, and skipping the 8 characters of ":memory:"
            // leaves "/jobs".
            const std::string folder = "/sys/fs/cgroup/memory" + line.substr(at + 8);
            limit = numberIn(folder + "/memory.limit_in_bytes");
            used = numberIn(folder + "/memory.usage_in_bytes");
        }
        // v1 reports "no limit" as a number near 2^63.
        if (limit && *limit < (std::uint64_t{1} << 62))
            return *limit > used.value_or(0) ? *limit - used.value_or(0) : 0;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> addressSpaceRoom() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::nullopt;
    // VmSize is the address space in use, the quantity RLIMIT_AS bounds. If it cannot be read, the
    // whole limit counts as room.
    const std::uint64_t used = procField("/proc/self/status", "VmSize").value_or(0);
    return limit.rlim_cur > used ? limit.rlim_cur - used : 0;
}

} // namespace

std::uint64_t lookAheadMemoryBytes(const VideoInfo& video, int threads) {
    // Negative reported sizes count as 0, and widening before the product keeps large pictures
    // from overflowing int.
    const std::uint64_t pixels = static_cast<std::uint64_t>(std::max(video.width, 0)) *
                                 static_cast<std::uint64_t>(std::max(video.height, 0));
    const int count =
        threads > 0 ? std::min(threads, kMaxTrackingThreads) : defaultTrackingThreads();
    return static_cast<std::uint64_t>(count) * lookAheadBytesPerThread(pixels);
}

std::uint64_t lookAheadRoomIn(std::uint64_t budget, std::uint64_t frameBytes,
                              const VideoInfo& video, int threads) {
    // Frames larger than the budget leave 0 instead of a wrapped difference.
    const std::uint64_t left = budget > frameBytes ? budget - frameBytes : 0;
    return std::min(lookAheadMemoryBytes(video, threads), left);
}

std::uint64_t frameMemoryBytes(const VideoInfo& video, int initialFrame) {
    if (video.width <= 0 || video.height <= 0)
        return 0;
    // The clamp turns a start beyond the last frame into 0 frames, leaving only the two in flight.
    // A 640x480 video of 100 frames started at 40 needs (60 + 2) * 640 * 480 * 3 = 57139200 bytes,
    // unless kMaxStoredFrames is below 60.
    const std::int64_t left = std::int64_t{video.frameCount} - std::max(initialFrame, 0);
    const std::uint64_t frames =
        static_cast<std::uint64_t>(std::clamp<std::int64_t>(left, 0, kMaxStoredFrames) + 2);
    return frames * static_cast<std::uint64_t>(video.width) *
           static_cast<std::uint64_t>(video.height) * 3;
}

std::optional<std::uint64_t> availableMemoryBytes() {
    std::optional<std::uint64_t> least;
    for (const std::optional<std::uint64_t>& room :
         {procField("/proc/meminfo", "MemAvailable"), addressSpaceRoom(), cgroupRoom()})
        if (room)
            least = least ? std::min(*least, *room) : *room;
    return least;
}

std::string byteCountText(std::uint64_t bytes) {
    const double value = static_cast<double>(bytes);
    if (value >= 1e9)
        return common::formatted("%.1f GB", value / 1e9);
    return common::formatted("%.0f MB", value / 1e6);
}

std::uint64_t defaultMemoryBudget(std::uint64_t available) {
    // Dividing first avoids overflow for huge amounts, and the second term restores what the
    // division drops: 250 gives 2 * 80 + 50 * 80 / 100 = 200.
    return available / 100 * kDefaultMemoryShare + available % 100 * kDefaultMemoryShare / 100;
}

std::string memoryShortfallMessage(std::uint64_t needed, std::uint64_t budget) {
    if (needed <= budget)
        return {};
    return "the video's frames need " + byteCountText(needed) + " of memory, more than the " +
           byteCountText(budget) + " this run may use";
}

} // namespace kestrin
