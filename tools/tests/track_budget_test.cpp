// kestrin-track's cores for many runs at once: the cores a run uses, what a result set records
// of its input and the lock around it, and the output checks before any analysis.
#include "atomic_file.h"
#include "batch.h"
#include "cpu_budget.h"
#include "memory_budget.h"
#include "memory_check.h"
#include "output_check.h"
#include "result_set.h"
#include "small_video.h"
#include "temp_dir.h"
#include "video_reader.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace kestrin::batch;
using kestrin::allowedCpusFromHere;
using kestrin::decoderCpus;
using kestrin::MemoryBudget;
using kestrin::NewThreadsOnCpus;
using kestrin::planThreads;
using kestrin::ThreadPlan;
using kestrin::usableCores;
using kestrin::testing::readFile;
using kestrin::testing::TempDir;
using kestrin::testing::writeFile;

// Counts the affinity mask of the calling thread, not the CPUs of the machine. The tests rely on
// that: called inside a new thread, it tells what that thread inherited.
int allowedCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    EXPECT_EQ(pthread_getaffinity_np(pthread_self(), sizeof(set), &set), 0);
    return CPU_COUNT(&set);
}

// The CPUs a thread of this process may run on, from /proc (bit i set for CPU i).
std::set<int> cpusOfThread(const std::string& tid) {
    // A thread may end between the listing of its id and this read. The file then does not open,
    // the loop is skipped and the result is the empty set.
    std::ifstream status("/proc/self/task/" + tid + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // Searching backwards from position 0 can match only at the start of the line, so this is
        // a prefix test.
        if (line.rfind("Cpus_allowed_list:", 0) != 0)
            continue;
        std::set<int> cpus;
        // The rest of the line is a list such as "0-2,5", which gives the CPUs 0, 1, 2 and 5.
        // std::stoi skips the white space after the colon.
        std::stringstream ranges(line.substr(line.find(':') + 1));
        std::string range;
        while (std::getline(ranges, range, ',')) {
            const std::size_t dash = range.find('-');
            // Without a dash, npos makes substr take the whole piece, and the range is that one
            // CPU.
            const int first = std::stoi(range.substr(0, dash));
            const int last = dash == std::string::npos ? first : std::stoi(range.substr(dash + 1));
            for (int cpu = first; cpu <= last; ++cpu)
                cpus.insert(cpu);
        }
        return cpus;
    }
    return {};
}

// The kernel's ids of the threads alive now. The tests take this set before a step and look for
// ids missing from it later, which singles out the threads that step started.
std::set<std::string> threadIds() {
    std::set<std::string> ids;
    for (const auto& entry : fs::directory_iterator("/proc/self/task"))
        ids.insert(entry.path().filename().string());
    return ids;
}

TEST(ThreadPlan, SharesTheCoresAmongTheVideos) {
    struct Case {
        // In the inputs, zero threadsPerVideo means that the user gave no number and the plan
        // divides the cores itself.
        unsigned cores, threadsPerVideo;
        std::size_t videos;
        // The expected plan. For 15 cores, 4 threads and 2 videos, 15 / 4 leaves room for 3
        // videos, but only 2 exist, so 2 workers with 4 threads each.
        unsigned workers, threads;
    };
    const Case cases[] = {
        {1, 0, 1, 1, 1},  // one core: one video on one thread
        {1, 0, 20, 1, 1}, // one core, many videos: one after the other
        {8, 0, 1, 1, 8},  // all cores for the one video
        {8, 0, 20, 8, 1}, // a video per core
        {8, 0, 3, 3, 2},  // whole shares only: 3 x 2 of 8
        {8, 2, 20, 4, 2}, // threads given: as many videos as fit
        {8, 3, 20, 2, 3}, // 2 x 3 of 8
        {1, 4, 20, 1, 4}, // threads given beyond the cores: the user's word
        {15, 4, 2, 2, 4}, // no more videos at once than there are
        {0, 0, 0, 1, 1},  // nothing sensible asked: one of each
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cores << " cores, " << c.threadsPerVideo
                                        << " threads, " << c.videos << " videos");
        const ThreadPlan plan = planThreads(c.cores, c.threadsPerVideo, c.videos);
        EXPECT_EQ(plan.workers, c.workers);
        EXPECT_EQ(plan.threadsPerVideo, c.threads);
    }
}

TEST(DecoderCpus, EachWorkerItsOwnRunOfCpusWhenTheRunLeavesSomeOver) {
    // The list starts at 5 and wraps round, as it would for a caller running on CPU 5. The
    // expected runs follow the order of this list, not the CPU numbers: 2 workers x 3 threads take
    // 5, 6, 7 and then 0, 1, 2, leaving 3 and 4 over.
    const std::vector<int> allowed = {5, 6, 7, 0, 1, 2, 3, 4};
    struct Case {
        ThreadPlan plan;
        // One list per worker, also when there is no limit: an empty list then stands for each
        // worker, so the outer size still equals plan.workers.
        std::vector<std::vector<int>> expected;
    };
    const Case cases[] = {
        {{1, 1}, {{5}}},
        {{3, 1}, {{5}, {6}, {7}}},
        {{2, 3}, {{5, 6, 7}, {0, 1, 2}}},
        {{8, 1}, {{}, {}, {}, {}, {}, {}, {}, {}}}, // every CPU in use: no limit
        {{1, 8}, {{}}},
        {{3, 4}, {{}, {}, {}}}, // more than there are
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.plan.workers << " x " << c.plan.threadsPerVideo);
        EXPECT_EQ(decoderCpus(c.plan, allowed), c.expected);
    }
    // From the CPU the caller runs on, each allowed CPU once.
    const std::vector<int> here = allowedCpusFromHere();
    ASSERT_EQ(here.size(), static_cast<std::size_t>(allowedCpus()));
    // The size matched above could still hide a CPU listed twice with another left out; the set
    // would then be smaller than the list.
    EXPECT_EQ(std::set<int>(here.begin(), here.end()).size(), here.size());
}

TEST(UsableCores, TheCpusOfTheProcessNoMoreThanTheSchedulerGranted) {
    // The expectations are built from the CPUs this process really has, so that the test holds on
    // a machine of any size.
    const unsigned cpus = static_cast<unsigned>(allowedCpus());
    struct Case {
        std::optional<std::string> granted;
        unsigned expected;
    };
    // A grant can only lower the count. One above the CPUs is capped, and zero, a negative number,
    // trailing letters, an empty text or a number too long for an integer count as no grant at
    // all.
    const Case cases[] = {{std::nullopt, cpus},
                          {std::string("1"), 1},
                          {std::string(std::to_string(cpus + 7)), cpus},
                          {std::string("0"), cpus},
                          {std::string("-2"), cpus},
                          {std::string("2x"), cpus},
                          {std::string(""), cpus},
                          {std::string("99999999999999999999"), cpus}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.granted.value_or("(not set)"));
        EXPECT_EQ(usableCores(c.granted), c.expected);
    }

    // Held to one CPU, the process counts one.
    cpu_set_t all, one;
    // The full mask is kept for the last step. Affinity belongs to the thread, and this thread
    // goes on to run the other tests, which would see one CPU if it were not put back.
    ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof(all), &all), 0);
    CPU_ZERO(&one);
    // The CPU the thread is running on now is sure to be one it may use; a fixed number such as 0
    // might lie outside its mask.
    CPU_SET(sched_getcpu(), &one);
    ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof(one), &one), 0);
    // EXPECT and not ASSERT: a failure here must not leave the test before the mask is restored.
    EXPECT_EQ(usableCores(std::nullopt), 1u);
    ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof(all), &all), 0);
}

TEST(NewThreadsOnCpus, ThreadsStartedInTheScopeKeepItsCpusAndTheCallerGetsItsOwnBack) {
    const int before = allowedCpus();
    for (unsigned limit : {1u, 2u}) {
        SCOPED_TRACE(limit);
        int inside = 0;
        {
            const std::vector<int> here = allowedCpusFromHere();
            // The smaller of limit and here.size() keeps the range inside the list on a machine
            // with a single CPU, where the limit of 2 is cut to 1.
            const NewThreadsOnCpus scope(std::vector<int>(
                here.begin(), here.begin() + std::min<std::size_t>(limit, here.size())));
            // A new thread inherits the mask of the thread that creates it, so it has to be
            // created while the scope lives. The join also makes `inside` ready to read.
            std::thread started([&inside] { inside = allowedCpus(); });
            started.join();
        }
        EXPECT_EQ(inside, std::min<int>(static_cast<int>(limit), before));
        // The caller's own mask is checked after the scope, and then a thread started from it,
        // since that thread would inherit anything left behind.
        EXPECT_EQ(allowedCpus(), before);
        int after = 0;
        std::thread later([&after] { after = allowedCpus(); });
        later.join();
        EXPECT_EQ(after, before);
    }
}

// The decoder of a video starts threads of its own by the machine's CPU count; opened in the
// scope, every one of them stays on the scope's CPU.
TEST(NewThreadsOnCpus, HoldsTheDecoderThreadsOfAVideo) {
    TempDir dir;
    const std::string video = dir.file("v.avi");
    ASSERT_TRUE(kestrin::testing::writeSmallVideo(video, 160, 120, 8, 2));

    // Taken before the video is opened, so that the threads of the test program and of OpenCV that
    // already run are not counted as the decoder's.
    const std::set<std::string> existing = threadIds();
    cv::VideoCapture capture;
    {
        // The scope covers the opening alone; the frame is read after it ends. The threads must
        // therefore keep the mask they were started with.
        const NewThreadsOnCpus scope({allowedCpusFromHere().front()});
        ASSERT_TRUE(capture.open(video));
    }
    cv::Mat frame;
    ASSERT_TRUE(capture.read(frame));
    std::set<int> used;
    for (const std::string& tid : threadIds())
        if (!existing.count(tid)) {
            const std::set<int> cpus = cpusOfThread(tid);
            EXPECT_EQ(cpus.size(), 1u) << "thread " << tid;
            used.insert(cpus.begin(), cpus.end());
        }
    // At most one and not exactly one, because a decoder that starts no thread of its own leaves
    // the set empty. The size check in the loop does not compare the threads with each other: two
    // threads on one CPU each, but different ones, are caught only here.
    EXPECT_LE(used.size(), 1u);
}

// One video's analysis with a share of T threads: besides the calling thread at most T - 1
// threads may run anywhere (the analysis workers); the others (the decoder's) keep to T CPUs.
TEST(VideoAnalysis, KeepsToItsShareOfThreads) {
    // The analysis calls `look` with its progress, and each call samples the threads alive at that
    // moment through /proc. The highest number of unheld threads and all CPUs of the held ones are
    // gathered over the run and compared with the share at the end.
    TempDir dir;
    const std::string video = dir.file("v.avi");
    ASSERT_TRUE(kestrin::testing::writeSmallVideo(video, 320, 240, 30, 5));
    cv::setNumThreads(1); // as kestrin-track runs OpenCV's functions
    for (int share : {1, 2}) {
        SCOPED_TRACE(share);
        TrackOptions options;
        // Each share writes to a folder of its own, so the second run does not meet the results of
        // the first.
        options.outputFolder = dir.file("out" + std::to_string(share));
        options.trackingThreads = share;
        const std::vector<int> here = allowedCpusFromHere();
        // As many CPUs as the share has threads, or all of them when the machine has fewer.
        options.decoderCpus.assign(here.begin(),
                                   here.begin() + std::min<std::size_t>(share, here.size()));
        // Taken anew for each share. It includes the calling thread, which is therefore never
        // counted among the workers below.
        const std::set<std::string> existing = threadIds();
        std::size_t mostUnheld = 0, samples = 0;
        std::set<int> heldCpus;
        const auto look = [&](Stage stage, int, int) {
            // Only the two stages in which frames are read and analysed are sampled; progress from
            // the other stages is passed over.
            if (stage != Stage::ReadingFrames && stage != Stage::AnalysingFrames)
                return;
            ++samples;
            std::size_t unheld = 0;
            for (const std::string& tid : threadIds()) {
                if (existing.count(tid))
                    continue;
                const std::set<int> cpus = cpusOfThread(tid);
                // A mask wider than the share marks a thread that may run anywhere. Where the
                // process has no more CPUs than the share, every thread counts as held. A thread
                // that has ended gives an empty set, which adds nothing to either figure.
                if (cpus.size() > static_cast<std::size_t>(share))
                    ++unheld;
                else
                    heldCpus.insert(cpus.begin(), cpus.end());
            }
            mostUnheld = std::max(mostUnheld, unheld);
        };
        fs::create_directories(options.outputFolder);
        const VideoOutcome outcome = analyseVideo(video, options, look);
        ASSERT_TRUE(outcome.ok) << outcome.error;
        // Without a single sample the two limits below would hold without having been tested.
        EXPECT_GT(samples, 0u);
        // A share of 1 allows no unheld thread at all, a share of 2 allows one beside the calling
        // thread.
        EXPECT_LE(mostUnheld, static_cast<std::size_t>(share - 1));
        EXPECT_LE(heldCpus.size(), static_cast<std::size_t>(share));
    }
}

// A video's frames and its detection's look-ahead are held in the run's memory budget; the
// look-ahead takes what the budget leaves beside the frames, and the analysis still runs when
// that is nothing.
TEST(VideoAnalysis, HoldsItsFramesAndItsLookAheadInTheBudget) {
    TempDir dir;
    const std::string video = dir.file("v.avi");
    ASSERT_TRUE(kestrin::testing::writeSmallVideo(video, 320, 240, 30, 5));
    // Opened here only to learn the video's properties, from which the expected amounts are
    // computed.
    kestrin::VideoSource capture(video, kestrin::VideoBackend::Ffmpeg);
    const kestrin::VideoInfo info = kestrin::readVideoInfo(capture, video);
    const std::uint64_t frames = kestrin::frameMemoryBytes(info);
    // The 4 must equal trackingThreads below; with another number the expected amounts would not
    // be those the analysis asks for.
    const std::uint64_t lookAhead = kestrin::lookAheadMemoryBytes(info, 4);
    ASSERT_GT(lookAhead, 0u);
    struct Case {
        const char* name;
        // What the budget may hand out, and the highest amount expected to be held at once. The
        // spare 1000 bytes of the first case must stay unused; in the second, the look-ahead
        // shrinks to the half that is left instead of failing.
        std::uint64_t capacity;
        std::uint64_t held;
    };
    const Case cases[] = {
        {"room for all four threads", frames + lookAhead + 1000, frames + lookAhead},
        {"room for part of them", frames + lookAhead / 2, frames + lookAhead / 2},
        {"room for the frames alone", frames, frames},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryBudget budget(c.capacity);
        TrackOptions options;
        options.outputFolder = dir.file(std::string("out-") + c.name);
        fs::create_directories(options.outputFolder);
        options.trackingThreads = 4;
        options.memory = &budget;
        const VideoOutcome outcome = analyseVideo(video, options);
        ASSERT_TRUE(outcome.ok) << outcome.error;
        // The peak shows that the frames and the look-ahead were held together: if one were given
        // back before the other was taken, it would be lower than their sum.
        EXPECT_EQ(budget.peak(), c.held);
    }
}

// 64 lower-case hexadecimal digits, the form a record's sha256 line must have. The two differ so
// that they can stand for different content.
const std::string kDigest(64, 'a'), kOtherDigest(64, 'b');

// Path, size, modification time, name and digest, in this order. All but the path and the digest
// are the same in each result, so a test changes just the field it is about.
InputIdentity someInput(const std::string& path, const std::string& digest = kDigest) {
    return {path, 1234, "2026-12-31 10:28:40.123456789", "day 1/v01.avi", digest};
}

// The record of an older version: path, size and time.
InputIdentity olderInput(const std::string& path) {
    return {path, 1234, "2026-12-31 10:28:40.123456789", {}, {}};
}

// A record is text with one field per line, so a path that holds a line break or a backslash has
// to be escaped when written and restored when read. Both forms, with and without name and digest,
// make the round trip.
TEST(InputRecord, ReadsBackWhatItWrites) {
    for (const std::string path : {"/data/v01.avi", "/data/a b, c.avi", "/data/line\nbreak.avi",
                                   "/data/back\\slash\r.avi"}) {
        SCOPED_TRACE(path);
        for (InputIdentity input : {someInput(path), olderInput(path)}) {
            // Drops the 6 characters of "/data/", so "/data/a b, c.avi" gives "tree/a b, c.avi".
            // The special characters thus pass through the name as well as the path. The older
            // form has no name and must keep none.
            if (!input.name.empty())
                input.name = "tree/" + path.substr(6);
            const std::string text = formatInputRecord(input);
            // Three lines for the older form and five for the full one. A line break written
            // unescaped would raise the count.
            EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), input.name.empty() ? 3 : 5);
            const std::optional<InputIdentity> parsed = parseInputRecord(text);
            ASSERT_TRUE(parsed) << text;
            EXPECT_TRUE(*parsed == input) << text;
        }
    }
    // The first three lines are those an older version wrote, which reads them still.
    EXPECT_EQ(formatInputRecord(someInput("/d/v.avi")),
              "input: /d/v.avi\nsize: 1234\nmodified: 2026-12-31 10:28:40.123456789\n"
              "name: day 1/v01.avi\nsha256: " +
                  kDigest + "\n");
    EXPECT_EQ(formatInputRecord(olderInput("/d/v.avi")),
              "input: /d/v.avi\nsize: 1234\nmodified: 2026-12-31 10:28:40.123456789\n");
}

TEST(InputRecord, WhatIsNoRecordNamesNoInput) {
    // Each text breaks the form in one place: a line missing, one too many or out of order, a
    // wrong key, an unknown escape, an empty path or name, a size that is no number, or a digest
    // that is short or in capitals. Name and sha256 count only as a pair; the first three lines
    // alone are valid.
    const std::vector<std::string> texts = {
        std::string(),
        std::string("\n"),
        std::string("input: /d/v.avi\nsize: 12\n"),
        "input: /d/v.avi\nsize: 12x\nmodified: 2026\n",
        "input: /d/v.avi\nsize: \nmodified: 2026\n",
        "input: /d/v.avi\nsize: 12\nmodified: 2026\nmore\n",
        "path: /d/v.avi\nsize: 12\nmodified: 2026\n",
        "input: /d/v\\q.avi\nsize: 12\nmodified: 2026\n",
        "input: \nsize: 12\nmodified: 2026\n",
        "input: /d/v.avi\nsize: 12\nmodified: 2026\nname: v.avi\n",
        "input: /d/v.avi\nsize: 12\nmodified: 2026\nname: \nsha256: " + kDigest + "\n",
        "input: /d/v.avi\nsize: 12\nmodified: 2026\nname: v.avi\nsha256: abc\n",
        "input: /d/v.avi\nsize: 12\nmodified: 2026\nname: v.avi\nsha256: " + std::string(64, 'A') +
            "\n",
        "input: /d/v.avi\nsize: 12\nmodified: 2026\nname: v.avi\nsha256: " + kDigest + "\nmore\n",
        "input: /d/v.avi\nsize: 12\nmodified: 2026\nsha256: " + kDigest + "\nname: v.avi\n"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parseInputRecord(text));
    }
}

TEST(InputIdentity, AbsolutePathSizeAndModificationTime) {
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("v.avi"), "12345"));
    fs::create_directory(dir.file("sub"));
    std::string error;
    // Through another folder and a link: the same file, the same path.
    fs::create_symlink(dir.file("v.avi"), dir.file("sub/link.avi"));
    // One path goes through "..", the other through a symbolic link. Both must come out as the
    // canonical path, or one video would seem to be two inputs.
    const auto direct = identityOf(dir.file("sub/../v.avi"), &error);
    const auto linked = identityOf(dir.file("sub/link.avi"), &error);
    ASSERT_TRUE(direct && linked) << error;
    EXPECT_EQ(direct->path, fs::canonical(dir.file("v.avi")).string());
    EXPECT_EQ(direct->size, 5u);
    EXPECT_TRUE(*direct == *linked);

    // UTIME_OMIT leaves the access time alone; the second entry sets the modification time.
    // 1767175720 seconds are 49880 before the start of 2026 in UTC, which is 10:08:40 on 31
    // December, and the nanoseconds must survive in full.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {1767175720, 123456789}};
    ASSERT_EQ(utimensat(AT_FDCWD, dir.file("v.avi").c_str(), times, 0), 0);
    const auto touched = identityOf(dir.file("v.avi"), &error);
    ASSERT_TRUE(touched);
    EXPECT_EQ(touched->modified, "2025-12-31 10:08:40.123456789");
    // Path and content are unchanged here, so the new time alone has to make the two identities
    // differ.
    EXPECT_FALSE(*touched == *direct);

    EXPECT_FALSE(identityOf(dir.file("missing.avi"), &error));
    // The message has to name the file that could not be read.
    EXPECT_NE(error.find("missing.avi"), std::string::npos) << error;
}

TEST(ClaimResultSet, RefusesAnotherInputsResultsUnlessOverwritten) {
    // The digest, name or modification time of the record decides, not the path: the same video
    // under /alias is accepted. A record without name and digest leaves only the path to go by, so
    // there /alias is refused.
    InputIdentity mine = someInput("/data/a/v01.avi");
    // Name, size and time equal those of `mine`; only path and digest differ, so this is the case
    // that the digest has to catch.
    const InputIdentity other = someInput("/data/b/v01.avi", kOtherDigest);
    InputIdentity renamed = someInput("/data/a/v01.avi");
    renamed.name = "day 2/v01.avi";
    InputIdentity later = someInput("/data/a/v01.avi");
    later.modified = "2026-12-31 10:28:41.123456789";
    struct Case {
        const char* name;
        // nullopt means that there is no record file, an empty string that there is one with
        // nothing in it.
        std::optional<std::string> recordBefore;
        bool overwrite;
        bool refused;
        const InputIdentity* recorded; // the other input named in a refusal
    };
    const Case cases[] = {
        {"no record", std::nullopt, false, false, nullptr},
        {"the same input", formatInputRecord(mine), false, false, nullptr},
        {"the same video mounted elsewhere", formatInputRecord(someInput("/alias/a/v01.avi")),
         false, false, nullptr},
        {"other content under the same name, size and time", formatInputRecord(other), false, true,
         &other},
        {"the same content under another name", formatInputRecord(renamed), false, true, &renamed},
        {"the same content, modified later", formatInputRecord(later), false, true, &later},
        {"another input, overwritten", formatInputRecord(other), true, false, nullptr},
        {"an older record of the same path", formatInputRecord(olderInput(mine.path)), false, false,
         nullptr},
        {"an older record of another path", formatInputRecord(olderInput("/alias/a/v01.avi")),
         false, true, nullptr},
        {"an empty record", std::string(), false, false, nullptr},
        {"not a record", std::string("garbage"), false, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so that no record or lock is left over from the one before.
        TempDir dir;
        const std::string base = dir.file("v01.avi");
        if (c.recordBefore) {
            ASSERT_TRUE(writeFile(inputRecordName(base), *c.recordBefore));
        }
        ResultSetLock lock;
        std::string warning;
        // An empty string means the set is claimed; any other text is the reason for the refusal.
        const std::string refusal = claimResultSet(lock, base, mine, c.overwrite, &warning);
        EXPECT_EQ(warning, "");
        EXPECT_EQ(!refusal.empty(), c.refused) << refusal;
        if (c.refused) {
            // The older record of another path is refused too, but its row names no input to look
            // for in the message.
            if (c.recorded) {
                EXPECT_NE(refusal.find(describe(*c.recorded)), std::string::npos) << refusal;
            }
            EXPECT_NE(refusal.find(describe(mine)), std::string::npos) << refusal;
            EXPECT_NE(refusal.find("--overwrite"), std::string::npos) << refusal;
            // A refused claim must leave the other input's record exactly as it was.
            EXPECT_EQ(readFile(inputRecordName(base)), *c.recordBefore);
            continue;
        }
        // The record changes with the set, not with the claim.
        EXPECT_EQ(readFile(inputRecordName(base)), c.recordBefore.value_or(""));
        kestrin::common::FileSet set;
        // The files are published under the lock that the claim took, and the lock is released
        // only afterwards. The record goes into the same set as the tracks, so that the results
        // and the input they belong to change together.
        set.guardedBy(lock.setLock());
        set.add(base + "Tracks.csv", "tracks");
        set.add(inputRecordName(base), formatInputRecord(mine));
        // An empty list means that every file was published.
        EXPECT_EQ(set.publish(), std::vector<std::string>{});
        lock.release();
        EXPECT_EQ(readFile(inputRecordName(base)), formatInputRecord(mine));
    }
}

// A run that claims a set and then writes nothing leaves no record behind, and a record made
// empty by nobody else; an existing record is left as it was.
TEST(ClaimResultSet, AClaimGivenUpLeavesNoEmptyRecord) {
    TempDir dir;
    const std::string base = dir.file("v01.avi");
    {
        // The block ends the lock's life without a publish, which is the claim given up.
        ResultSetLock lock;
        std::string warning;
        InputIdentity input = someInput("/data/a/v01.avi");
        ASSERT_EQ(claimResultSet(lock, base, input, false, &warning), "");
        // The claim itself makes the record file when there is none, which is why giving up has to
        // remove it again.
        EXPECT_TRUE(fs::exists(inputRecordName(base)));
    }
    EXPECT_FALSE(fs::exists(inputRecordName(base)));
    ASSERT_TRUE(writeFile(inputRecordName(base), formatInputRecord(someInput("/data/a/v01.avi"))));
    {
        ResultSetLock lock;
        std::string warning;
        InputIdentity input = someInput("/data/a/v01.avi");
        ASSERT_EQ(claimResultSet(lock, base, input, false, &warning), "");
    }
    EXPECT_EQ(readFile(inputRecordName(base)), formatInputRecord(someInput("/data/a/v01.avi")));
}

// A pipe at the record's name neither makes the claim wait nor is taken for a record.
TEST(ClaimResultSet, APipeAtTheRecordIsRefusedWithoutWaiting) {
    TempDir dir;
    const std::string base = dir.file("v01.avi");
    // Opening a pipe for reading normally blocks until a writer comes, and none ever does here. If
    // that check were lost, this test would hang and not fail.
    ASSERT_EQ(mkfifo(inputRecordName(base).c_str(), 0644), 0);
    std::string error;
    EXPECT_FALSE(recordedInput(base, &error));
    EXPECT_NE(error.find("is not a regular file"), std::string::npos) << error;
    ResultSetLock lock;
    std::string warning;
    InputIdentity input = someInput("/data/a/v01.avi");
    const std::string refusal = claimResultSet(lock, base, input, false, &warning);
    EXPECT_NE(refusal.find("is not a regular file"), std::string::npos) << refusal;
}

// A second process cannot take the set while the first holds it, and can once it is released.
TEST(ResultSetLock, HeldAgainstAnotherProcessUntilReleased) {
    TempDir dir;
    std::atomic<bool> otherClaimed{false};
    const std::string base = dir.file("v01.avi");
    // Two pipes keep the processes in step: through `holding` the child says that it has the set,
    // and the end of `release` tells it to finish.
    int holding[2], release[2];
    ASSERT_EQ(pipe(holding), 0);
    ASSERT_EQ(pipe(release), 0);
    // The fork comes before the waiter thread is started, because a child receives only the thread
    // that calls fork.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child must close its own copy of the writing end, or its read below would never see
        // the end of the pipe and both processes would wait for ever.
        close(release[1]);
        ResultSetLock lock;
        std::string warning;
        InputIdentity input = someInput("/data/a/v01.avi");
        bool claimed = claimResultSet(lock, base, input, false, &warning).empty();
        kestrin::common::FileSet set;
        set.guardedBy(lock.setLock());
        set.add(inputRecordName(base), formatInputRecord(input));
        // Publishing replaces the record while the lock is held, which is the state the parent
        // then tries to claim against.
        claimed = claimed && set.publish().empty();
        const char ready = claimed ? 'y' : 'n';
        (void)!write(holding[1], &ready, 1);
        char done;
        (void)!read(release[0], &done, 1);
        // _exit skips the destructors and the test framework's own ending, so the child reports no
        // results. The kernel drops its locks as the process ends.
        _exit(0);
    }
    // With this copy closed, a child that dies early ends the pipe, and the read below returns 0
    // instead of waiting.
    close(holding[1]);
    close(release[0]);
    char ready = 0;
    ASSERT_EQ(read(holding[0], &ready, 1), 1);
    ASSERT_EQ(ready, 'y');
    // The published record replaced the file the child locked: a claim waits all the same.
    std::thread waiter([&] {
        // This lock lives until the end of the lambda, so the waiter has let go of the set by the
        // time it is joined.
        ResultSetLock lock;
        std::string warning;
        InputIdentity input = someInput("/data/a/v01.avi");
        claimResultSet(lock, base, input, false, &warning);
        otherClaimed = true;
    });
    // The wait can only err on the mild side: a waiter that is slow to start leaves the flag false
    // and the check passes, while a claim that got through in this time is caught.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(otherClaimed) << "two processes held the set at once";
    // Opened while the child still holds the set, so it refers to the record the child published.
    // The flock below then shows that neither the child nor the waiter has left a lock on that
    // file.
    const int fd = open(inputRecordName(base).c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // Closes the last writing end: the child's read returns and the child exits, which frees the
    // set for the waiter.
    close(release[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    waiter.join();
    EXPECT_TRUE(otherClaimed);
    // LOCK_NB makes a lock left behind show as a failure at once instead of a wait.
    EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    // Closing the descriptor gives up the lock just taken, which could otherwise stand in the way
    // of the claim below.
    close(fd);
    close(holding[0]);

    // What the first process recorded now refuses the other input.
    ResultSetLock lock;
    std::string warning;
    InputIdentity other = someInput("/data/b/v01.avi", kOtherDigest);
    // The waiter claimed the set but published nothing, so the child's record still stands, and
    // its digest differs from that of `other`.
    EXPECT_NE(claimResultSet(lock, base, other, false, &warning), "");
}

TEST(OutputCheck, MakesMissingFoldersAndRefusesWhatCannotBeWritten) {
    TempDir dir;
    // The cases share this folder and run in order: the two below "plain" rely on it still being a
    // file after the case that would replace it.
    ASSERT_TRUE(writeFile(dir.file("plain"), "a file"));
    fs::create_directory(dir.file("folder"));
    struct Case {
        const char* name;
        std::string file;
        bool writable;
    };
    const Case cases[] = {
        {"in an existing folder", dir.file("summary.csv"), true},
        {"in missing folders", dir.file("a/b/c/summary.csv"), true},
        {"replacing a file", dir.file("plain"), true},
        {"below a file", dir.file("plain/summary.csv"), false},
        {"below a file, deeper", dir.file("plain/x/summary.csv"), false},
        {"a folder", dir.file("folder"), false},
        {"where no file can be made", "/proc/kestrin-test/summary.csv", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty string means that the file can be written; the missing folders above it have
        // then been made, which the check on the parent path confirms.
        const std::string error = prepareOutputFile(c.file);
        EXPECT_EQ(error.empty(), c.writable) << error;
        if (c.writable) {
            EXPECT_TRUE(fs::is_directory(fs::path(c.file).parent_path()));
        }
    }
    EXPECT_EQ(prepareOutputFolder(dir.file("x/y")), "");
    EXPECT_TRUE(fs::is_directory(dir.file("x/y")));
    // A file already stands at this name, so no folder can be made there, although the same name
    // was acceptable as an output file above.
    EXPECT_NE(prepareOutputFolder(dir.file("plain")), "");
    // The checks leave nothing behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("x/y")), fs::directory_iterator()), 0);
}

} // namespace
