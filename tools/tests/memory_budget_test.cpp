/*
 * Tests how a budget is read from text and how it holds threads back. The parser gives a byte
 * count or nothing. The budget lets a request in, makes it wait for others to release, or refuses
 * it when it could not fit even alone.
 */
#include "memory_budget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace kestrin::batch {
namespace {

TEST(MemoryBudget, BudgetsAreBytesOrAShareOfWhatIsAvailable) {
    const std::uint64_t gib = 1ull << 30;
    EXPECT_EQ(parseMemoryBudget("4G", std::nullopt), 4 * gib);
    EXPECT_EQ(parseMemoryBudget("1.5g", std::nullopt), 3 * gib / 2);
    EXPECT_EQ(parseMemoryBudget("500M", std::nullopt), 500ull << 20);
    EXPECT_EQ(parseMemoryBudget("123456", std::nullopt), 123456u);
    EXPECT_EQ(parseMemoryBudget("80%", 10 * gib), 8 * gib);
    // "80%" is refused because no available amount is passed with it, while "101%" gets one, so
    // there the share itself is what fails.
    for (const char* refused : {"", "0", "-1G", "4X", "4GB", "80%", "nan", "inf", "1e30T", "101%"})
        EXPECT_FALSE(parseMemoryBudget(refused, std::string(refused) == "101%"
                                                    ? std::optional<std::uint64_t>(gib)
                                                    : std::nullopt))
            << refused;
}

TEST(MemoryBudget, AVideoLargerThanTheWholeBudgetIsRefusedAtOnce) {
    MemoryBudget budget(1000);
    EXPECT_FALSE(budget.acquire(1001));
    EXPECT_TRUE(budget.acquire(1000));
    budget.release(1000);
    EXPECT_EQ(budget.peak(), 1000u);
}

// Eight videos of 300 bytes on four workers under a budget of 1000: never more than three
// at once, and every one runs.
TEST(MemoryBudget, WorkersWaitUntilTheirFramesFit) {
    MemoryBudget budget(1000);
    std::atomic<int> running{0}, most{0}, done{0};
    std::atomic<int> next{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&] {
            // The shared counter hands out 0 to 7 once each; a worker that draws 8 or more stops.
            while (next++ < 8) {
                ASSERT_TRUE(budget.acquire(300));
                const int now = ++running;
                int seen = most.load();
                // A failed exchange reloads `seen`, so the loop ends once another thread has
                // recorded as high a count.
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                // Counted down before the release: a worker let in by the release could otherwise
                // still count this one and record four.
                --running;
                budget.release(300);
                ++done;
            }
        });
    for (std::thread& t : workers)
        t.join();
    EXPECT_EQ(done, 8);
    EXPECT_LE(most, 3);
    EXPECT_LE(budget.peak(), 900u);
}

} // namespace
} // namespace kestrin::batch
