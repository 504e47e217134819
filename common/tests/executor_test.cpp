/*
 * Pins down when work given to a TaskGroup or a Task runs, on which thread, and where its result
 * or error comes out, and how a SharedAmount makes pieces wait. The work writes into the test's
 * own variables by reference, so these are declared before the group or task, and plain ones
 * written on another thread are read only once that work has been joined. Two tests change wider
 * settings, the calling thread's CPU mask and the process's default thread attributes, and put
 * them back before they end.
 */
#include "executor.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace kestrin::common {
namespace {

TEST(Executor, AGroupRunsEveryPieceOnThreadsOfItsOwnAndWaitJoinsThem) {
    const std::thread::id caller = std::this_thread::get_id();
    TaskGroup group;
    std::vector<int> done(6, 0); // plain ints: wait() must order their writes before the reads
    std::vector<std::thread::id> on(done.size());
    for (std::size_t i = 0; i < done.size(); ++i) {
        // The index is captured by value because the loop moves on while pieces run. Each piece
        // writes only its own elements, so they need no lock.
        group.run([&, i] {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            on[i] = std::this_thread::get_id();
            done[i] = static_cast<int>(i) + 1;
        });
    }
    // A piece counts until it is joined, even if it has already ended, so 6 is expected however
    // fast they run.
    EXPECT_EQ(group.size(), done.size());
    group.wait();
    EXPECT_EQ(group.size(), 0u);
    for (std::size_t i = 0; i < done.size(); ++i) {
        EXPECT_EQ(done[i], static_cast<int>(i) + 1);
        EXPECT_NE(on[i], caller);
    }
}

TEST(Executor, WaitRethrowsOneErrorOnceAndTheOtherPiecesStillRun) {
    TaskGroup group;
    // Atomic because two pieces may count at the same moment.
    std::atomic<int> finished{0};
    group.run([] { throw std::runtime_error("first"); });
    group.run([&] {
        ++finished;
        throw std::runtime_error("second");
    });
    group.run([&] { ++finished; });
    try {
        group.wait();
        ADD_FAILURE() << "wait() did not rethrow";
    } catch (const std::runtime_error& e) {
        const std::string what = e.what();
        // The pieces run side by side, so either error may be the one that is kept.
        EXPECT_TRUE(what == "first" || what == "second") << what;
    }
    // The second piece counts before it throws and the third counts normally; the first adds
    // nothing.
    EXPECT_EQ(finished.load(), 2);
    // The error was handed over: the group starts again clean.
    group.run([&] { ++finished; });
    EXPECT_NO_THROW(group.wait());
    EXPECT_EQ(finished.load(), 3);

    // join() ends the pieces and leaves their error for wait().
    group.run([] { throw std::runtime_error("kept"); });
    EXPECT_NO_THROW(group.join());
    EXPECT_EQ(group.size(), 0u);
    EXPECT_THROW(group.wait(), std::runtime_error);
    EXPECT_NO_THROW(group.wait());
}

TEST(Executor, TheDestructorJoinsAndDropsAnError) {
    int written = 0;
    {
        TaskGroup group;
        group.run([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            written = 7;
        });
        group.run([] { throw std::runtime_error("dropped"); });
    }
    // Reading a plain int here relies on the destructor having joined the piece, which sleeps
    // first so that a missing join would show as 0.
    EXPECT_EQ(written, 7);
}

// Pieces may wait for each other: each has a thread, none queues behind another.
TEST(Executor, PiecesThatWaitForEachOtherAllFinish) {
    constexpr int kPieces = 12;
    std::atomic<int> arrived{0};
    std::atomic<int> passed{0};
    TaskGroup group;
    for (int i = 0; i < kPieces; ++i) {
        group.run([&] {
            ++arrived;
            // Nobody passes until all 12 have arrived. If some pieces had to queue for a thread,
            // the count would stay below 12 and the test would hang here instead of failing a
            // check.
            while (arrived.load() < kPieces)
                std::this_thread::yield();
            ++passed;
        });
    }
    group.wait();
    EXPECT_EQ(passed.load(), kPieces);
}

// A piece starts on the CPUs of the thread that started it, so that a caller can keep work
// (and the threads it starts) to some CPUs.
TEST(Executor, PiecesStartOnTheCallersCpus) {
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    int first = 0;
    // CPU 0 may be outside the mask this process was given, so the first permitted CPU is looked
    // up.
    while (first < CPU_SETSIZE && !CPU_ISSET(first, &before))
        ++first;
    ASSERT_LT(first, CPU_SETSIZE);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    cpu_set_t inGroup;
    // Starts empty, so a piece that failed to fill it in cannot compare equal to the one-CPU mask.
    CPU_ZERO(&inGroup);
    cpu_set_t inTask;
    CPU_ZERO(&inTask);
    TaskGroup group;
    group.run([&] { sched_getaffinity(0, sizeof inGroup, &inGroup); });
    Task<void> task =
        startTask(Start::OnThread, [&] { sched_getaffinity(0, sizeof inTask, &inTask); });
    group.wait();
    task.get();
    // The mask belongs to the calling thread, so it would stay narrowed for whatever runs on it
    // after this test.
    ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
    EXPECT_TRUE(CPU_EQUAL(&inGroup, &one));
    EXPECT_TRUE(CPU_EQUAL(&inTask, &one));
}

TEST(Executor, ATaskGivesItsResultOrItsErrorWhereItIsAskedFor) {
    const std::thread::id caller = std::this_thread::get_id();
    for (const Start start : {Start::OnThread, Start::OnThreadOrNow, Start::WhenAsked}) {
        SCOPED_TRACE(static_cast<int>(start));
        std::thread::id ranOn;
        Task<std::string> task = startTask(start, [&] {
            ranOn = std::this_thread::get_id();
            return std::string("made");
        });
        EXPECT_TRUE(task.valid());
        // get() has to come before ranOn is read: a WhenAsked task runs only inside it, and for
        // the others it orders the write on the other thread before the read.
        EXPECT_EQ(task.get(), "made");
        EXPECT_FALSE(task.valid());
        if (start == Start::WhenAsked)
            EXPECT_EQ(ranOn, caller);
        else
            EXPECT_NE(ranOn, caller);

        // The return type is spelled out because a lambda that only throws would be deduced as
        // void and not give a Task<int>.
        Task<int> failing = startTask(start, []() -> int { throw std::runtime_error("failed"); });
        EXPECT_THROW(failing.get(), std::runtime_error);
    }
}

TEST(Executor, AStartedTaskIsWaitedForAndAPutOffOneNotAskedForNeverRuns) {
    int written = 0;
    bool ranPutOff = false;
    {
        Task<void> started = startTask(Start::OnThread, [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            written = 3;
        });
        Task<void> putOff = startTask(Start::WhenAsked, [&] { ranPutOff = true; });
    }
    EXPECT_EQ(written, 3);
    EXPECT_FALSE(ranPutOff);

    // Moving a task hands its work over; the task it replaces is waited for first.
    int first = 0;
    Task<int> task = startTask(Start::OnThread, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        first = 1;
        return 1;
    });
    // The new work never touches `first`, so finding 1 there right afterwards shows that the
    // assignment waited for the old task.
    task = startTask(Start::WhenAsked, [] { return 2; });
    EXPECT_EQ(first, 1);
    Task<int> moved = std::move(task);
    EXPECT_FALSE(task.valid());
    EXPECT_EQ(moved.get(), 2);
}

// New threads get a stack no machine can give while this lives, so none can be started.
class NoNewThreads {
public:
    // The default attributes apply to the whole process, so they are saved first and every thread
    // started with default attributes is affected until the destructor runs.
    NoNewThreads() {
        pthread_getattr_default_np(&before_);
        pthread_attr_t huge;
        pthread_attr_init(&huge);
        // 2^46 bytes is 64 TiB of address space for a single stack.
        pthread_attr_setstacksize(&huge, std::size_t{1} << 46);
        // Remembered so that the test can stop if the setting was refused; threads would then
        // still start and its checks would mean nothing.
        set_ = pthread_setattr_default_np(&huge) == 0;
        pthread_attr_destroy(&huge);
    }
    ~NoNewThreads() {
        // The saved attributes must be put back before they are destroyed.
        pthread_setattr_default_np(&before_);
        pthread_attr_destroy(&before_);
    }
    // A copy would restore and destroy the same saved attributes a second time.
    NoNewThreads(const NoNewThreads&) = delete;
    NoNewThreads& operator=(const NoNewThreads&) = delete;
    bool set() const { return set_; }

private:
    pthread_attr_t before_;
    bool set_ = false;
};

TEST(Executor, WithoutAThreadWorkRunsAtOnceOrTheCallerIsTold) {
    const std::thread::id caller = std::this_thread::get_id();
    std::thread::id ranOn;
    int ran = 0;
    Task<int> now;
    TaskGroup group;
    {
        const NoNewThreads noThreads;
        ASSERT_TRUE(noThreads.set());
        EXPECT_THROW(startTask(Start::OnThread, [&] { return ++ran; }), std::system_error);
        EXPECT_THROW(group.run([&] { ++ran; }), std::system_error);
        // A start that threw leaves no piece behind for wait() to join.
        EXPECT_EQ(group.size(), 0u);
        now = startTask(Start::OnThreadOrNow, [&] {
            ranOn = std::this_thread::get_id();
            return ++ran;
        });
        EXPECT_EQ(ran, 1); // done before startTask returned
    }
    // The stored result is handed out without running the work again, so it is still 1.
    EXPECT_EQ(now.get(), 1);
    EXPECT_EQ(ranOn, caller);
    group.run([&] { ++ran; }); // threads start again
    group.wait();
    // One run from OnThreadOrNow and one from the last piece: the two refused starts never ran
    // their work.
    EXPECT_EQ(ran, 2);
}

TEST(Executor, ASharedAmountLetsPiecesWaitUntilTheirPartFits) {
    SharedAmount amount(10);
    EXPECT_FALSE(amount.take(11)); // more than the whole: refused, not waited for
    ASSERT_TRUE(amount.take(6));
    std::atomic<bool> tookSecond{false};
    TaskGroup group;
    group.run([&] {
        EXPECT_TRUE(amount.take(5)); // 6 + 5 > 10: waits for the first part
        tookSecond = true;
        amount.give(5);
    });
    // Gives a wrongly granted take(5) time to show. A piece that starts late cannot upset the
    // check, since 6 of the 10 stay taken.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(tookSecond.load());
    // The waiting request for 5 must not hold up a later one that fits. If requests were served
    // strictly in order, this thread would block while holding the 6 the other one needs.
    EXPECT_TRUE(amount.take(4)); // 6 + 4 fits at once
    amount.give(4);
    // Giving back the 4 still left 6 taken, too many for 5 more; only this call lets the piece go
    // on.
    amount.give(6);
    group.wait();
    EXPECT_TRUE(tookSecond.load());
    // The peak is the 6 + 4 held together; the refused 11 does not count, and the piece's 5 came
    // when nothing else was taken.
    EXPECT_EQ(amount.peak(), 10u);
    EXPECT_EQ(amount.whole(), 10u);
    EXPECT_TRUE(amount.take(10)); // everything was given back
}

} // namespace
} // namespace kestrin::common
