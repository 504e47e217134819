// Whole tracker analysis of 100 frames of 640 x 480 with about 60 cells, against the
// floor of grey conversion, one top-hat and one threshold in plain OpenCV.
//
//   build with -DKESTRIN_BENCH=ON, run bin/tracker_bench
//
// Arguments: the threads of the analysis (trackCells' count; the floor's frames are
// shared out among as many threads) and OpenCV's own thread count (-1 its default).
// The figures of merit: WholeAnalysis/1/1 against Floor/1/1 (all on one thread), and
// WholeAnalysis/T/-1 (T = the analysis's default) against Floor/1/-1 (plain OpenCV as
// it is normally called) and against Floor/T/-1 (the floor with the same parallelism).
// WholeAnalysis, DetectionOnly and TrackingOnly run once per measurement method
// (/standard, /precise); the precise method's cost is precise over standard at equal
// arguments.

#include "analysis_run.h"
#include "classification.h"
#include "detection.h"
#include "detection_pipeline.h"
#include "frames.h"
#include "tracker_settings.h"
#include "tracking.h"
#include "tracking_threads.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace {

constexpr int kFrameWidth = 640;
constexpr int kFrameHeight = 480;
constexpr int kFrameCount = 100;
constexpr int kCellCount = 60;

struct Cell {
    cv::Point2f position;
    cv::Point2f velocity;
    int radius;
    int contrast;
};

// Smooth uneven illumination (a vignette and a tilt) in grey levels 40 .. 130.
cv::Mat unevenBackground() {
    cv::Mat background(kFrameHeight, kFrameWidth, CV_32F);
    for (int y = 0; y < kFrameHeight; ++y) {
        float* row = background.ptr<float>(y);
        for (int x = 0; x < kFrameWidth; ++x) {
            const float dx = (x - kFrameWidth / 2.0f) / kFrameWidth;
            const float dy = (y - kFrameHeight / 2.0f) / kFrameHeight;
            row[x] = 110.0f - 120.0f * (dx * dx + dy * dy) + 20.0f * std::sin(x / 90.0f) +
                     15.0f * std::cos(y / 70.0f);
        }
    }
    return background;
}

std::vector<Cell> randomCells(cv::RNG& rng) {
    std::vector<Cell> cells;
    for (int i = 0; i < kCellCount; ++i) {
        const float speed = rng.uniform(0.0f, 6.0f); // static to rapid, pixels per frame
        const float angle = rng.uniform(0.0f, static_cast<float>(2 * CV_PI));
        cells.push_back(
            {{rng.uniform(10.0f, kFrameWidth - 10.0f), rng.uniform(10.0f, kFrameHeight - 10.0f)},
             {speed * std::cos(angle), speed * std::sin(angle)},
             rng.uniform(3, 5),
             rng.uniform(60, 110)});
    }
    return cells;
}

// Cells bounce off the borders and wobble a little from frame to frame.
void moveCells(std::vector<Cell>& cells, cv::RNG& rng) {
    for (Cell& c : cells) {
        c.position += c.velocity + cv::Point2f(rng.gaussian(0.5), rng.gaussian(0.5));
        if (c.position.x < 5 || c.position.x > kFrameWidth - 5) {
            c.velocity.x = -c.velocity.x;
        }
        if (c.position.y < 5 || c.position.y > kFrameHeight - 5) {
            c.velocity.y = -c.velocity.y;
        }
        c.position.x = std::clamp(c.position.x, 5.0f, kFrameWidth - 5.0f);
        c.position.y = std::clamp(c.position.y, 5.0f, kFrameHeight - 5.0f);
    }
}

const std::vector<cv::Mat>& generatedFrames() {
    static const std::vector<cv::Mat> frames = [] {
        cv::RNG rng(20261231);
        const cv::Mat background = unevenBackground();
        std::vector<Cell> cells = randomCells(rng);
        std::vector<cv::Mat> result;
        cv::Mat grey(kFrameHeight, kFrameWidth, CV_32F), noise(kFrameHeight, kFrameWidth, CV_32F);
        for (int f = 0; f < kFrameCount; ++f) {
            background.copyTo(grey);
            for (const Cell& c : cells) {
                cv::circle(grey, cv::Point(cvRound(c.position.x), cvRound(c.position.y)), c.radius,
                           cv::Scalar::all(110.0 + c.contrast), cv::FILLED, cv::LINE_AA);
            }
            rng.fill(noise, cv::RNG::NORMAL, 0.0, 3.0);
            grey += noise;
            cv::Mat grey8, frame;
            grey.convertTo(grey8, CV_8U);
            cv::cvtColor(grey8, frame, cv::COLOR_GRAY2BGR);
            result.push_back(frame);
            moveCells(cells, rng);
        }
        return result;
    }();
    return frames;
}

kestrin::TrackerSettings benchSettings(kestrin::MeasurementMethod method) {
    kestrin::TrackerSettings settings = kestrin::defaultTrackerSettings();
    settings.roi = {0, 0, kFrameWidth - 1, kFrameHeight - 1};
    settings.method = method;
    return settings;
}

kestrin::VideoInfo benchVideo() {
    kestrin::VideoInfo video;
    video.width = kFrameWidth;
    video.height = kFrameHeight;
    video.fps = 25;
    video.frameCount = kFrameCount;
    return video;
}

int analysisThreads(const benchmark::State& state) {
    return static_cast<int>(state.range(0));
}

void setOpenCvThreads(const benchmark::State& state) {
    cv::setNumThreads(static_cast<int>(state.range(1)));
}

// (a) detection, tracking and the kinematics, classes and totals of all tracks, by either
// measurement method.
void WholeAnalysis(benchmark::State& state, kestrin::MeasurementMethod method) {
    setOpenCvThreads(state);
    const std::vector<cv::Mat>& frames = generatedFrames();
    const kestrin::TrackerSettings settings = benchSettings(method);
    const kestrin::VideoInfo video = benchVideo();
    std::size_t trackCount = 0;
    float detectionsPerFrame = 0;
    for (auto _ : state) {
        const kestrin::TrackingResult tracking =
            kestrin::trackCells(frames, settings, video, {}, analysisThreads(state));
        const kestrin::MeasurementInput input =
            kestrin::measurementInputFor(settings, video, tracking);
        const kestrin::Measurement measurement = kestrin::measureTracks(tracking.tracks, input);
        benchmark::DoNotOptimize(measurement.summary.concentration);
        trackCount = tracking.tracks.size();
        detectionsPerFrame = tracking.meanDetectionsPerFrame;
    }
    state.counters["tracks"] = static_cast<double>(trackCount);
    state.counters["detections_per_frame"] = detectionsPerFrame;
    cv::setNumThreads(-1);
}

// Detection alone, for the split of (a).
void DetectionOnly(benchmark::State& state, kestrin::MeasurementMethod method) {
    setOpenCvThreads(state);
    const std::vector<cv::Mat>& frames = generatedFrames();
    kestrin::CellDetector detector(benchSettings(method));
    kestrin::DetectionResult result;
    for (auto _ : state) {
        for (const cv::Mat& frame : frames) {
            detector.detect(frame, result);
            benchmark::DoNotOptimize(result.detections.data());
        }
    }
    cv::setNumThreads(-1);
}

// Linking alone, on detections and masks made beforehand (copied outside the timing,
// as the tracker takes the contours over).
void TrackingOnly(benchmark::State& state, kestrin::MeasurementMethod method) {
    setOpenCvThreads(state);
    const std::vector<cv::Mat>& frames = generatedFrames();
    const kestrin::TrackerSettings settings = benchSettings(method);
    std::vector<kestrin::DetectionResult> detected(frames.size());
    kestrin::CellDetector detector(settings);
    for (std::size_t f = 0; f < frames.size(); ++f) {
        detector.detect(frames[f], detected[f]);
        detected[f].mask = detected[f].mask.clone();
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::vector<kestrin::CellDetection>> detections;
        for (const kestrin::DetectionResult& d : detected) {
            detections.push_back(d.detections);
        }
        state.ResumeTiming();
        kestrin::CellTracker tracker(settings, benchVideo());
        for (std::size_t f = 0; f < frames.size(); ++f) {
            tracker.addFrame(std::move(detections[f]), detected[f].mask);
        }
        benchmark::DoNotOptimize(tracker.finish());
    }
    cv::setNumThreads(-1);
}

// (b) the floor: grey, one top-hat with the same element, one threshold; with more than
// one thread the frames are shared out among them, each with its own buffers.
void floorOfFrames(const std::vector<cv::Mat>& frames, const cv::Mat& element, int threshold,
                   std::atomic<std::size_t>& next) {
    cv::Mat grey, response, mask;
    for (std::size_t f = next++; f < frames.size(); f = next++) {
        cv::cvtColor(frames[f], grey, cv::COLOR_BGR2GRAY);
        cv::morphologyEx(grey, response, cv::MORPH_TOPHAT, element);
        mask = response > threshold;
        benchmark::DoNotOptimize(mask.data);
    }
}

void Floor(benchmark::State& state) {
    setOpenCvThreads(state);
    const std::vector<cv::Mat>& frames = generatedFrames();
    const kestrin::TrackerSettings settings = benchSettings(kestrin::MeasurementMethod::Standard);
    const int threads = analysisThreads(state);
    for (auto _ : state) {
        std::atomic<std::size_t> next{0};
        std::vector<std::thread> helpers;
        for (int i = 1; i < threads; ++i) {
            helpers.emplace_back(floorOfFrames, std::cref(frames), std::cref(settings.grayElement),
                                 settings.threshold, std::ref(next));
        }
        floorOfFrames(frames, settings.grayElement, settings.threshold, next);
        for (std::thread& helper : helpers) {
            helper.join();
        }
    }
    cv::setNumThreads(-1);
}

// Analysis threads 1 with OpenCV on one thread, and the analysis's default with OpenCV's.
void onOneAndDefaultThreads(benchmark::internal::Benchmark* b) {
    b->Args({1, 1})->Args({kestrin::defaultTrackingThreads(), -1});
    b->ArgNames({"threads", "cv"})->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
}

// Also: one analysis thread with OpenCV's default, and the default analysis threads
// with OpenCV on one thread inside each of them (no nested parallelism).
// The precise method against the default one (standard): the same frames, threads and
// OpenCV threads.
BENCHMARK_CAPTURE(WholeAnalysis, standard, kestrin::MeasurementMethod::Standard)
    ->Apply(onOneAndDefaultThreads)
    ->Args({1, -1})
    ->Args({kestrin::defaultTrackingThreads(), 1});
BENCHMARK_CAPTURE(WholeAnalysis, precise, kestrin::MeasurementMethod::Precise)
    ->Apply(onOneAndDefaultThreads)
    ->Args({1, -1})
    ->Args({kestrin::defaultTrackingThreads(), 1});
BENCHMARK_CAPTURE(DetectionOnly, standard, kestrin::MeasurementMethod::Standard)
    ->Args({1, 1})
    ->Args({1, -1})
    ->ArgNames({"threads", "cv"})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK_CAPTURE(DetectionOnly, precise, kestrin::MeasurementMethod::Precise)
    ->Args({1, 1})
    ->ArgNames({"threads", "cv"})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK_CAPTURE(TrackingOnly, standard, kestrin::MeasurementMethod::Standard)
    ->Args({1, 1})
    ->ArgNames({"threads", "cv"})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK_CAPTURE(TrackingOnly, precise, kestrin::MeasurementMethod::Precise)
    ->Args({1, 1})
    ->ArgNames({"threads", "cv"})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK(Floor)
    ->Apply(onOneAndDefaultThreads)
    ->Args({1, -1})
    ->Args({kestrin::defaultTrackingThreads(), 1});

} // namespace

BENCHMARK_MAIN();
