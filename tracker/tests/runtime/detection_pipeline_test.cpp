#include "detection.h"
#include "detection_pipeline.h"
#include "tracker_settings.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <numeric>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace kestrin {
namespace {

// 30 frames of 160 x 120 with 12 discs of radius 3 drifting one pixel a frame to the
// right, their rows apart; from frame 20 on every frame is empty, so the detections
// handed over differ from frame to frame and some frames have none.
std::vector<cv::Mat> driftingDiscs() {
    std::vector<cv::Mat> frames;
    for (int f = 0; f < 30; ++f) {
        cv::Mat frame(120, 160, CV_8UC3, cv::Scalar::all(20));
        for (int i = 0; f < 20 && i < 12; ++i) {
            const cv::Point centre(10 + 11 * i + f, 10 + 8 * i);
            cv::circle(frame, centre, 3, cv::Scalar::all(200), cv::FILLED);
        }
        frames.push_back(frame);
    }
    return frames;
}

TrackerSettings wholeFrame() {
    TrackerSettings settings = defaultTrackerSettings();
    settings.roi = {0, 0, 159, 119};
    return settings;
}

void expectSameDetection(const DetectionResult& actual, const DetectionResult& expected) {
    ASSERT_EQ(actual.detections.size(), expected.detections.size());
    for (std::size_t i = 0; i < actual.detections.size(); ++i) {
        EXPECT_EQ(actual.detections[i].centroid, expected.detections[i].centroid);
        EXPECT_EQ(actual.detections[i].size, expected.detections[i].size);
        EXPECT_EQ(actual.detections[i].lengthEstimate, expected.detections[i].lengthEstimate);
        EXPECT_EQ(actual.detections[i].contour, expected.detections[i].contour);
    }
    EXPECT_EQ(actual.contours, expected.contours);
    ASSERT_EQ(actual.mask.size(), expected.mask.size());
    EXPECT_EQ(actual.mask.type(), expected.mask.type());
    EXPECT_EQ(cv::countNonZero(actual.mask != expected.mask), 0);
}

// Whatever thread detects a frame, the consumer gets the frames in order on the calling
// thread, each with what detectCells gives for it, even when it moves the lists out (the
// reused results are refilled, not appended to).
TEST(DetectionPipeline, HandsEveryFrameOverInOrderWithItsOwnDetection) {
    const std::vector<cv::Mat> frames = driftingDiscs();
    const TrackerSettings settings = wholeFrame();
    std::vector<DetectionResult> expected;
    for (const cv::Mat& frame : frames) {
        expected.push_back(detectCells(frame, settings));
    }
    ASSERT_EQ(expected[5].detections.size(), 12u);
    ASSERT_TRUE(expected[25].detections.empty());
    for (int threads : {1, 2, 3, 4, 8, 16, 0}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        DetectionPipeline pipeline(frames, settings, threads);
        std::vector<int> handed;
        std::vector<std::thread::id> callers;
        pipeline.run([&](int f, DetectionResult& detection) {
            handed.push_back(f);
            callers.push_back(std::this_thread::get_id());
            expectSameDetection(detection, expected[static_cast<std::size_t>(f)]);
            const std::vector<CellDetection> taken = std::move(detection.detections);
            const std::vector<Contour> contours = std::move(detection.contours);
            EXPECT_EQ(taken.size(), contours.size());
        });
        std::vector<int> order(frames.size());
        std::iota(order.begin(), order.end(), 0);
        EXPECT_EQ(handed, order);
        EXPECT_EQ(std::count(callers.begin(), callers.end(), std::this_thread::get_id()),
                  static_cast<long>(frames.size()));
    }
}

// The results live in a ring of two per thread: no more distinct results are handed over,
// and the one the consumer holds stays as it was while the workers fill the others (the
// pause gives them time to run to the end of the ring).
TEST(DetectionPipeline, LookAheadHoldsAtMostTwoResultsPerThread) {
    const std::vector<cv::Mat> frames = driftingDiscs();
    const TrackerSettings settings = wholeFrame();
    for (int threads : {1, 2, 4}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        DetectionPipeline pipeline(frames, settings, threads);
        ASSERT_EQ(pipeline.threads(), threads);
        std::set<const DetectionResult*> results;
        pipeline.run([&](int f, DetectionResult& detection) {
            results.insert(&detection);
            const DetectionResult before{detection.detections, detection.contours,
                                         detection.mask.clone()};
            if (f % 7 == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            expectSameDetection(detection, before);
        });
        EXPECT_LE(results.size(), static_cast<std::size_t>(2 * threads));
        EXPECT_GE(results.size(), static_cast<std::size_t>(threads == 1 ? 1 : 2));
    }
}

// parallelFor runs every item exactly once, inside a run on the workers too, and outside
// a run on the calling thread; an exception of an item reaches the caller of parallelFor.
TEST(DetectionPipeline, ParallelForRunsEveryItemOnceAndPassesErrorsOn) {
    const std::vector<cv::Mat> frames = driftingDiscs();
    const TrackerSettings settings = wholeFrame();
    for (int threads : {1, 4}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        DetectionPipeline pipeline(frames, settings, threads);
        const auto countItems = [&pipeline](int count) {
            std::vector<int> calls(static_cast<std::size_t>(count), 0);
            std::mutex mutex;
            pipeline.parallelFor(count, [&](int i) {
                const std::lock_guard<std::mutex> lock(mutex);
                ++calls[static_cast<std::size_t>(i)];
            });
            return calls;
        };
        EXPECT_EQ(countItems(9), std::vector<int>(9, 1));
        pipeline.run([&](int f, DetectionResult&) {
            EXPECT_EQ(countItems(f + 1), std::vector<int>(static_cast<std::size_t>(f + 1), 1));
            if (f == 3) {
                EXPECT_THROW(pipeline.parallelFor(6,
                                                  [](int i) {
                                                      if (i == 2) {
                                                          throw std::runtime_error("item 2");
                                                      }
                                                  }),
                             std::runtime_error);
            }
        });
    }
}

// A frame the detection cannot take (two channels) throws when its turn comes: the frames
// before it have been handed over, none after it.
TEST(DetectionPipeline, DetectionErrorComesWhenItsFrameIsDue) {
    std::vector<cv::Mat> frames = driftingDiscs();
    frames[11] = cv::Mat(120, 160, CV_8UC2, cv::Scalar(0));
    for (int threads : {1, 3, 8}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        DetectionPipeline pipeline(frames, wholeFrame(), threads);
        int handed = 0;
        EXPECT_THROW(pipeline.run([&](int, DetectionResult&) { ++handed; }), cv::Exception);
        EXPECT_EQ(handed, 11);
    }
}

// The look-ahead holds five grey images of the frame size per thread and may use a twentieth
// of the stored frames' bytes or 16 MiB (16 777 216 bytes), whichever is more. The frames
// of a case share one buffer, so the table costs one frame each.
TEST(TrackingThreads, ThreadCountIsBoundByTheLookAheadMemory) {
    struct Case {
        int width, height, frames, requested, expected;
    };
    const Case cases[] = {
        // 622 080 000 / 20 = 31 104 000 bytes, 5 x 2 073 600 = 10 368 000 per thread: 3.
        {1920, 1080, 100, 8, 3},
        {1920, 1080, 100, 2, 2},
        // 276 480 000 / 20 = 13 824 000 < 16 MiB; 16 777 216 / 4 608 000 = 3.6: 3.
        {1280, 720, 100, 8, 3},
        // 16 777 216 / 1 536 000 = 10.9: the 8 asked for.
        {640, 480, 100, 8, 8},
        // One thread per frame at most.
        {640, 480, 3, 8, 3},
        // 3840 x 2160: 41 472 000 per thread is over the 16 MiB of ten frames: still one.
        {3840, 2160, 10, 8, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", " << c.frames
                                        << " frames, " << c.requested << " asked");
        const std::vector<cv::Mat> frames(static_cast<std::size_t>(c.frames),
                                          cv::Mat(c.height, c.width, CV_8UC3));
        EXPECT_EQ(trackingThreadsFor(frames, c.requested), c.expected);
    }
    const std::vector<cv::Mat> large(100, cv::Mat(1080, 1920, CV_8UC3));
    EXPECT_EQ(trackingThreadsFor(large, 0), std::min(defaultTrackingThreads(), 3));
    // Empty frames hold no images: only the frame count bounds the threads.
    EXPECT_EQ(trackingThreadsFor(std::vector<cv::Mat>(5), 4), 4);
}

// OpenCV's pool would come on top of the workers: its functions run on the calling thread while
// they run, and the program's own setting is back afterwards; one thread keeps the pool.
TEST(DetectionPipeline, OpenCvRunsOnTheCallingThreadWhileWorkersRun) {
    const std::vector<cv::Mat> frames = driftingDiscs();
    const int program = cv::getNumThreads();
    cv::setNumThreads(4);
    const int before = cv::getNumThreads();
    ASSERT_EQ(before, 4);
    for (int threads : {1, 3}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        DetectionPipeline pipeline(frames, wholeFrame(), threads);
        std::set<int> seen;
        pipeline.run([&](int, DetectionResult&) { seen.insert(cv::getNumThreads()); });
        EXPECT_EQ(seen, std::set<int>{threads == 1 ? before : 1});
        EXPECT_EQ(cv::getNumThreads(), before);
    }
    cv::setNumThreads(program);
}

// The look-ahead's room decides how many threads large frames get: eight at 1920 x 1080 when
// the memory for eight is granted, fewer when less is.
TEST(TrackingThreads, LargeFramesGetTheThreadsTheirLookAheadRoomHolds) {
    const std::size_t pixels = 1920 * 1080;
    const std::size_t perThread = lookAheadBytesPerThread(pixels);
    EXPECT_EQ(perThread, 5 * pixels);
    EXPECT_EQ(trackingThreadsFor(pixels, 100, 8, 8 * perThread), 8);
    EXPECT_EQ(trackingThreadsFor(pixels, 100, 8, 8 * perThread - 1), 7);
    EXPECT_EQ(trackingThreadsFor(pixels, 100, 8, 3 * perThread), 3);
    // Room for less than one still leaves the calling thread.
    EXPECT_EQ(trackingThreadsFor(pixels, 100, 8, 1), 1);
    // No more than asked for, nor than frames, nor than eight.
    EXPECT_EQ(trackingThreadsFor(pixels, 100, 2, 8 * perThread), 2);
    EXPECT_EQ(trackingThreadsFor(pixels, 100, 15, 15 * perThread), kMaxTrackingThreads);
    EXPECT_EQ(trackingThreadsFor(pixels, 4, 8, 8 * perThread), 4);
    // The default room is the rule for frames given whole: 3 at 1920 x 1080.
    EXPECT_EQ(trackingThreadsFor(pixels, 100, 8, defaultLookAheadRoom(100 * 3 * pixels)), 3);
}

} // namespace
} // namespace kestrin
