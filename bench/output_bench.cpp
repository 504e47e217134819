// Drawing one frame of the view and saving the result files of a full run: in turn on one
// thread (/0) and with the video drawn and encoded beside the other files (/1); checking the
// written video, by converting every frame and by the lighter check of a save; writing a
// 1080p annotated video in turn (/0) and with 1, 2 and 4 threads drawing and converting,
// against OpenCV's writer on the same pictures (ratio_to_opencv).

#include "annotated_video.h"
#include "overlays.h"
#include "save_results.h"

#include "temp_dir.h"
#include "video_read_back.h"

#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <chrono>

namespace {

using namespace kestrin;

// Times drawing, saving, checking and encoding on synthetic runs built in memory, so neither
// decoding a source video nor tracking is part of any figure. Run feeds the drawing, saving and
// checking benchmarks, FullHdRun the encoder comparison, and both are built before the timed loop
// starts. The two checking benchmarks first save a Run through savedVideo and then time only the
// reading of that file. Functions that save, check or encode return an empty value on success, and
// a failure is reported through SkipWithError.
constexpr int kFrameCount = 100;
constexpr int kTrackCount = 60;

// 100 grey 640 x 480 frames and 60 tracks drifting across them, one position per frame.
struct Run {
    VideoInfo video{"", 640, 480, 25, 300};
    TrackerSettings settings;
    std::vector<cv::Mat> frames;
    std::vector<std::vector<Contour>> frameContours;
    std::vector<Track> tracks;
    Measurement measurement;
    OverlayOptions overlay;

    Run() {
        settings.roi = {0, 0, 639, 479};
        overlay.fps = video.fps;
        // Copying a cv::Mat copies only its header, so all 100 entries share one pixel buffer;
        // writing into one frame would change every other.
        frames.assign(kFrameCount, cv::Mat(480, 640, CV_8UC3, cv::Scalar::all(90)));
        frameContours.resize(kFrameCount);
        for (int i = 0; i < kTrackCount; ++i) {
            Track t;
            t.label = i + 1;
            t.lastFrame = kFrameCount - 1;
            for (int k = 0; k < kFrameCount; ++k) {
                // The product is taken before the remainder: the offset climbs to 196 at k = 49
                // and restarts at 0 for k = 50. The largest x is 20 + 50 + 196 = 266 and the
                // largest y 20 + 7 * 59 = 433, so the outlines, 3 pixels further out, stay inside
                // 640 x 480.
                const cv::Point p(20 + 10 * (i % 6) + 4 * k % 200, 20 + 7 * i);
                const Contour outline{p + cv::Point(-3, -3), p + cv::Point(3, -3),
                                      p + cv::Point(3, 3), p + cv::Point(-3, 3)};
                t.positions.push_back(p);
                t.contours.push_back(outline);
                // The same outline is filed by track and by frame, so both views of the run agree.
                frameContours[static_cast<std::size_t>(k)].push_back(outline);
            }
            tracks.push_back(t);
            // Rows, classes and tracks are parallel: index i holds label i + 1 in each. The 99 is
            // kFrameCount - 1 written out and has to follow that constant.
            measurement.trackParameters.push_back(
                {float(i + 1), 0, 99, 1.5f * i, 30, 20, 50, 60, 70, 1, 5});
            measurement.trackClasses.push_back(classify(1.5f * i, ClassLimits{}));
        }
        measurement.summary.trackCount = kTrackCount;
    }
};

void BM_DrawOverlays(benchmark::State& state) {
    const Run run;
    for (auto _ : state) {
        cv::Mat picture = drawOverlays(run.frames[50], run.frameContours[50], 50, run.tracks,
                                       run.measurement.trackParameters, run.overlay);
        drawRegionOfInterest(picture, run.settings.roi);
        benchmark::DoNotOptimize(picture.data);
    }
}
BENCHMARK(BM_DrawOverlays)->Unit(benchmark::kMillisecond);

void BM_SaveResults(benchmark::State& state) {
    Run run;
    testing::TempDir dir;
    // The benchmark writes no video under this name; it gives the result files their folder and
    // base name.
    run.video.path = dir.file("bench.avi");
    for (auto _ : state) {
        SaveInput input{run.video,  run.settings,    run.frames, run.frameContours,
                        run.tracks, run.measurement, 10.0f,      run.overlay};
        input.parallel = state.range(0) != 0;
        if (!saveResults(input).empty())
            state.SkipWithError("a result file was not written");
    }
}
// Real time is what counts here: with /1, work done on other threads would not show in the CPU
// time of the calling thread.
BENCHMARK(BM_SaveResults)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

// The annotated video of a save of the run, written into `dir`; empty when the save failed.
std::string savedVideo(const testing::TempDir& dir) {
    Run run;
    run.video.path = dir.file("bench.avi");
    const SaveInput input{run.video,  run.settings,    run.frames, run.frameContours,
                          run.tracks, run.measurement, 10.0f,      run.overlay};
    return saveResults(input).empty() ? resultFileNames(run.video.path).video : std::string();
}

// Checking the written video by converting every frame back to a picture.
void BM_ReadBackVideo(benchmark::State& state) {
    const testing::TempDir dir;
    const std::string video = savedVideo(dir);
    // An error set before the loop makes it run zero times, so readBack is not called with an
    // empty path.
    if (video.empty())
        state.SkipWithError("a result file was not written");
    for (auto _ : state)
        benchmark::DoNotOptimize(testing::readBack(video, {640, 480}).frames);
}
BENCHMARK(BM_ReadBackVideo)->Unit(benchmark::kMillisecond)->Iterations(5);

// The check a save makes: the header's count and the frames through the index.
void BM_CheckWrittenVideo(benchmark::State& state) {
    const testing::TempDir dir;
    const std::string video = savedVideo(dir);
    if (video.empty())
        state.SkipWithError("a result file was not written");
    // The expected count and size must match what Run holds, or the check reports a difference.
    for (auto _ : state)
        if (!checkWrittenVideo(video, kFrameCount, {640, 480}).empty())
            state.SkipWithError("the written video did not pass its check");
}
BENCHMARK(BM_CheckWrittenVideo)->Unit(benchmark::kMillisecond)->Iterations(5);

// 20 frames of 1920 x 1080 noise with 150 tracks, the size of the end-to-end run.
struct FullHdRun {
    static constexpr int kFrames = 20;
    std::vector<cv::Mat> frames;
    std::vector<std::vector<Contour>> frameContours;
    std::vector<Track> tracks;
    std::vector<TrackParameterRow> rows;
    OverlayOptions overlay;

    FullHdRun() {
        cv::RNG rng(7);
        for (int k = 0; k < kFrames; ++k) {
            // A fresh matrix for each frame is needed because push_back shares pixels; one reused
            // matrix would leave 20 views of the last noise.
            cv::Mat frame(1080, 1920, CV_8UC3);
            // Values run from 60 to 119, as the upper bound is exclusive, and the fixed seed gives
            // the same pictures in every run.
            rng.fill(frame, cv::RNG::UNIFORM, 60, 120);
            frames.push_back(frame);
        }
        frameContours.resize(kFrames);
        for (int i = 0; i < 150; ++i) {
            Track t;
            t.label = i + 1;
            t.lastFrame = kFrames - 1;
            for (int k = 0; k < kFrames; ++k) {
                // The last track ends at x = 40 + 12 * 149 + 3 * 19 = 1885 and y = 30 + 7 * 149 =
                // 1073, so its outline still fits in 1920 x 1080.
                const cv::Point p(40 + 12 * (i % 150) + 3 * k, 30 + 7 * i);
                const Contour outline{p + cv::Point(-3, -3), p + cv::Point(3, -3),
                                      p + cv::Point(3, 3), p + cv::Point(-3, 3)};
                t.positions.push_back(p);
                t.contours.push_back(outline);
                frameContours[static_cast<std::size_t>(k)].push_back(outline);
            }
            tracks.push_back(t);
            rows.push_back({float(i + 1), 0, kFrames - 1, 1.5f * i, 30, 20, 50, 60, 70, 1, 5});
        }
        overlay.fps = 50;
    }
    AnnotatedVideoInput input() const {
        // Size and rate must equal those given to OpenCV's writer, or the ratio compares different
        // videos.
        return {frames, frameContours, tracks, rows, overlay, cv::Size(1920, 1080), 50};
    }
};

// Draws the same overlays and writes them on the calling thread; the time covers opening the
// writer, drawing, encoding and closing.
double openCvWriterSeconds(const FullHdRun& run, const std::string& file) {
    const auto start = std::chrono::steady_clock::now();
    cv::VideoWriter writer(file, cv::CAP_FFMPEG, kAnnotatedVideoFourcc, 50.0, {1920, 1080}, true);
    cv::Mat picture(1080, 1920, CV_8UC3, cv::Scalar::all(0));
    for (int k = 0; k < FullHdRun::kFrames; ++k) {
        drawOverlaysInto(picture, run.frames[static_cast<std::size_t>(k)],
                         run.frameContours[static_cast<std::size_t>(k)], k, run.tracks, run.rows,
                         run.overlay);
        writer.write(picture);
    }
    // Releasing inside the timed span counts the finishing of the file, which would otherwise
    // happen in the destructor after the clock was read.
    writer.release();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_EncodeAnnotatedVideo(benchmark::State& state) {
    const FullHdRun run;
    const testing::TempDir dir;
    const std::string file = dir.file("video.avi");
    const unsigned threads = static_cast<unsigned>(state.range(0));
    double ours = 0, opencv = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // An argument of 0 turns parallel work off; otherwise it is the thread count passed on.
        if (!encodeAnnotatedVideo(file, run.input(), threads > 0, threads).empty())
            state.SkipWithError("the video was not written");
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        ours += seconds;
        state.PauseTiming();
        // The baseline runs after each of our passes, so slow spells of the machine touch both
        // sums, and it writes to its own file.
        opencv += openCvWriterSeconds(run, dir.file("opencv.avi"));
        state.ResumeTiming();
    }
    // A ratio of sums, not a mean of ratios: 5 passes of 40 ms against 5 of 80 ms give 200 / 400 =
    // 0.5, and below 1 means faster than OpenCV.
    state.counters["ratio_to_opencv"] = ours / opencv;
}
// Manual time makes the reported figure the seconds handed to SetIterationTime, which leave out
// the OpenCV pass.
BENCHMARK(BM_EncodeAnnotatedVideo)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseManualTime();

} // namespace

BENCHMARK_MAIN();
