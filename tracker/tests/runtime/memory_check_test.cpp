#include "memory_check.h"

#include "child_process.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <fstream>
#include <limits>
#include <string>

namespace kestrin {
namespace {

TEST(FrameMemory, StoredFramesAndTwoInFlightFromTheReportedSize) {
    VideoInfo video;
    video.width = 3840;
    video.height = 2160;
    video.frameCount = 400;
    const std::uint64_t frame = 3840ull * 2160 * 3;
    EXPECT_EQ(frameMemoryBytes(video), 102 * frame); // 2.5 GB: at most 100 frames are stored
    video.frameCount = 30;
    EXPECT_EQ(frameMemoryBytes(video), 32 * frame);
    EXPECT_EQ(frameMemoryBytes(video, 25), 7 * frame);
    EXPECT_EQ(frameMemoryBytes(video, 40), 2 * frame);
    video.width = 8000;
    video.height = 8000;
    video.frameCount = 100;
    EXPECT_EQ(frameMemoryBytes(video), 102ull * 8000 * 8000 * 3); // 19.6 GB, no overflow
    video.width = 0;
    EXPECT_EQ(frameMemoryBytes(video), 0u);
}

TEST(FrameMemory, ShortfallIsSaidWithBothAmounts) {
    EXPECT_EQ(memoryShortfallMessage(2'537'000'000, 3'000'000'000), "");
    EXPECT_EQ(memoryShortfallMessage(2'537'000'000, 1'200'000'000),
              "the video's frames need 2.5 GB of memory, more than the 1.2 GB this run may use");
    EXPECT_EQ(byteCountText(640'000'000), "640 MB");
}

TEST(FrameMemory, TheDefaultBudgetIsItsShareOfWhatIsAvailable) {
    EXPECT_EQ(defaultMemoryBudget(10'000'000'000), 8'000'000'000u);
    EXPECT_EQ(defaultMemoryBudget(99), 79u);
    const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    EXPECT_GT(defaultMemoryBudget(most), most / 100 * 79); // no overflow
}

// The address space the process holds now, from /proc/self/status (VmSize, in bytes).
std::uint64_t addressSpaceInUse() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0)
            return std::stoull(line.substr(7)) * 1024;
    return 0;
}

// An address-space limit, as ulimit -v sets it, bounds what is available. The limit is set a
// little above what the process already holds, so that a process with a large address space
// of its own (a sanitizer's shadow memory) can still run under it.
// The look-ahead takes what a budget leaves beside the frames, up to what its threads hold: five
// grey frames a thread, so 8 threads at 1920 x 1080 need 82 944 000 bytes.
TEST(LookAheadMemory, TakesWhatTheBudgetLeavesUpToWhatItsThreadsHold) {
    VideoInfo video;
    video.width = 1920;
    video.height = 1080;
    const std::uint64_t eight = 8ull * 5 * 1920 * 1080;
    EXPECT_EQ(lookAheadMemoryBytes(video, 8), eight);
    EXPECT_EQ(lookAheadMemoryBytes(video, 15), eight); // no more than eight threads run
    const std::uint64_t frames = 1000000000;
    EXPECT_EQ(lookAheadRoomIn(frames + eight + 1, frames, video, 8), eight);
    EXPECT_EQ(lookAheadRoomIn(frames + 1234, frames, video, 8), 1234u);
    EXPECT_EQ(lookAheadRoomIn(frames, frames, video, 8), 0u);
    EXPECT_EQ(lookAheadRoomIn(frames / 2, frames, video, 8), 0u);
}

TEST(AvailableMemory, AnAddressSpaceLimitBoundsIt) {
    const std::optional<std::uint64_t> unlimited = availableMemoryBytes();
    ASSERT_TRUE(unlimited) << "/proc/meminfo gives MemAvailable on Linux";
    EXPECT_GT(*unlimited, 0u);
    constexpr std::uint64_t kHeadroom = 256ull << 20;
    // 0: as expected; 1: the limit could not be set; 2: the room is not within the headroom.
    const int result = testing::inChildProcess([] {
        const std::uint64_t inUse = addressSpaceInUse();
        if (inUse == 0)
            return 1;
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = inUse + kHeadroom;
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            return 1;
        const std::optional<std::uint64_t> room = availableMemoryBytes();
        return room && *room <= kHeadroom ? 0 : 2;
    });
    EXPECT_EQ(result, 0);
}

} // namespace
} // namespace kestrin
