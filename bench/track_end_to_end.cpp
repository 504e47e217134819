// The whole kestrin-track path (open, decode, detect, link, measure, save every file) on
// generated videos, against a floor in the same program: decode the same file and run grey
// conversion, top-hat, threshold, opening and contours on each frame in plain OpenCV. The
// analyser's whole session (read, normalise, choose parameters, cluster, rate, classify,
// format every table and the report) on 500 and 60000 cells.
//
//   build with -DKESTRIN_BENCH=ON -DCMAKE_BUILD_TYPE=Release, run bin/track_end_to_end
//   (taskset -c 0 for one core, taskset -c 0,1 for two)
//
// The ratio to quote, EndToEnd/<video> over Floor/<video>, is printed as the counter
// ratio_to_floor (the floor of each video runs first). EndToEndAgain/<video> saves into the
// folder of the run before (re-analysis), its counter ratio_to_first_run against EndToEnd;
// NumbersOnly/<video> writes only the data file, the track table and the trajectories.
// ReadAndAnalyse/<video> opens, reads and analyses without saving, against Decode/<video> (one
// decoder keeping the frames): the counter ratio_to_decode.

#include "analysis_run.h"
#include "batch.h"
#include "session.h"
#include "subpopulation_report.h"
#include "synth.h"
#include "temp_dir.h"
#include "video_reader.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

struct VideoCase {
    const char* name;
    int width, height, cells;
};

constexpr VideoCase kVideos[] = {
    {"640x480_40", 640, 480, 40},
    {"1920x1080_150", 1920, 1080, 150},
};

const kestrin::testing::TempDir& benchFolder() {
    static const kestrin::testing::TempDir folder;
    return folder;
}

// The generated video of a case, written once per run of the program.
const std::string& videoOf(const VideoCase& c) {
    static std::map<std::string, std::string> paths;
    auto found = paths.find(c.name);
    if (found != paths.end())
        return found->second;
    kestrin::synth::SampleOptions options;
    options.width = c.width;
    options.height = c.height;
    options.fps = 50;
    options.cellCount = c.cells;
    options.minSeparation = c.cells > 100 ? 30.0 : 45.0;
    const std::string path =
        (fs::path(benchFolder().path()) / (std::string(c.name) + ".avi")).string();
    if (!kestrin::synth::writeSampleVideo(path, kestrin::synth::generateSample(options),
                                          kestrin::synth::Codec::MJPG))
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return paths.emplace(c.name, path).first->second;
}

std::map<std::string, double>& floorSeconds() {
    static std::map<std::string, double> seconds;
    return seconds;
}

void reportRatio(benchmark::State& state, const VideoCase& c, double seconds) {
    const auto floor = floorSeconds().find(c.name);
    if (floor != floorSeconds().end() && floor->second > 0.0)
        state.counters["ratio_to_floor"] = seconds / floor->second;
}

void Floor(benchmark::State& state, VideoCase c) {
    const std::string& path = videoOf(c);
    const cv::Mat element = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(11, 11));
    const cv::Mat opening = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(3, 3));
    double total = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        cv::VideoCapture capture(path, cv::CAP_FFMPEG);
        cv::Mat frame, grey, hat, binary;
        std::vector<std::vector<cv::Point>> contours;
        std::size_t found = 0;
        for (int k = 0; k < 100 && capture.read(frame); ++k) {
            cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
            cv::morphologyEx(grey, hat, cv::MORPH_TOPHAT, element);
            cv::threshold(hat, binary, 20, 255, cv::THRESH_BINARY);
            cv::morphologyEx(binary, binary, cv::MORPH_OPEN, opening);
            cv::findContours(binary, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
            found += contours.size();
        }
        benchmark::DoNotOptimize(found);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    floorSeconds()[c.name] = total / static_cast<double>(state.iterations());
}

std::map<std::string, double>& decodeSeconds() {
    static std::map<std::string, double> seconds;
    return seconds;
}

// One decoder reads the frames one after another into fresh matrices and keeps them: what
// reading alone costs.
void Decode(benchmark::State& state, VideoCase c) {
    const std::string& path = videoOf(c);
    double total = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        cv::VideoCapture capture(path, cv::CAP_FFMPEG);
        std::vector<cv::Mat> frames;
        for (cv::Mat frame; frames.size() < 100 && capture.read(frame); frame = cv::Mat())
            frames.push_back(frame);
        benchmark::DoNotOptimize(frames.data());
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    decodeSeconds()[c.name] = total / static_cast<double>(state.iterations());
}

// Opens, reads and analyses the video as kestrin-track does, without saving; the counter
// ratio_to_decode compares it with Decode/<video>.
void ReadAndAnalyse(benchmark::State& state, VideoCase c) {
    const std::string& path = videoOf(c);
    double total = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        kestrin::VideoSource capture;
        if (!kestrin::openVideo(capture, path))
            state.SkipWithError("cannot open the video");
        const kestrin::VideoInfo video = kestrin::readVideoInfo(capture, path);
        std::string error;
        const std::optional<kestrin::TrackerSettings> settings =
            kestrin::batch::settingsFor(kestrin::batch::TrackOptions{}, video, &error);
        if (!settings)
            state.SkipWithError(error.c_str());
        const kestrin::AnalysisRun run = kestrin::runAnalysis(std::move(capture), *settings, video);
        benchmark::DoNotOptimize(run.tracking.tracks.data());
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double seconds = total / static_cast<double>(state.iterations());
    const auto decode = decodeSeconds().find(c.name);
    if (decode != decodeSeconds().end() && decode->second > 0.0)
        state.counters["ratio_to_decode"] = seconds / decode->second;
}

std::map<std::string, double>& firstRunSeconds() {
    static std::map<std::string, double> seconds;
    return seconds;
}

// Analyses and saves the files `options` choose into a fresh folder, as kestrin-track does, or
// with `again` into a folder that holds the results of the run before; the mean seconds.
double timeRuns(benchmark::State& state, const VideoCase& c, kestrin::batch::TrackOptions options,
                bool again) {
    const std::string& path = videoOf(c);
    double total = 0.0;
    int run = 0;
    const fs::path kept = fs::path(benchFolder().path()) / "again";
    if (again) {
        fs::create_directories(kept);
        options.outputFolder = kept.string();
        kestrin::batch::analyseVideo(path, options);
    }
    for (auto _ : state) {
        const fs::path out =
            again ? kept : fs::path(benchFolder().path()) / ("out" + std::to_string(run++));
        fs::create_directories(out);
        options.outputFolder = out.string();
        const auto start = std::chrono::steady_clock::now();
        const kestrin::batch::VideoOutcome outcome = kestrin::batch::analyseVideo(path, options);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!outcome.ok)
            state.SkipWithError(outcome.error.c_str());
        if (again)
            continue;
        state.PauseTiming();
        fs::remove_all(out);
        state.ResumeTiming();
    }
    if (again)
        fs::remove_all(kept);
    return total / static_cast<double>(state.iterations());
}

// Every result file into a fresh folder.
void EndToEnd(benchmark::State& state, VideoCase c) {
    const double seconds = timeRuns(state, c, {}, false);
    firstRunSeconds()[c.name] = seconds;
    reportRatio(state, c, seconds);
}

// The same into a folder that holds the results of the run before: the counter
// ratio_to_first_run compares it with EndToEnd (the goal: 1).
void EndToEndAgain(benchmark::State& state, VideoCase c) {
    const double seconds = timeRuns(state, c, {}, true);
    reportRatio(state, c, seconds);
    const auto first = firstRunSeconds().find(c.name);
    if (first != firstRunSeconds().end() && first->second > 0.0)
        state.counters["ratio_to_first_run"] = seconds / first->second;
}

// Only the numbers (--outputs data,tracks,trajectories): no annotated video and no map.
void NumbersOnly(benchmark::State& state, VideoCase c) {
    kestrin::batch::TrackOptions options;
    std::string error;
    options.outputs = *kestrin::batch::parseOutputList("data,tracks,trajectories", &error);
    reportRatio(state, c, timeRuns(state, c, options, false));
}

// A motility data file of n cells with three loose groups of speeds.
std::string dataFileOf(int n) {
    const std::string path =
        (fs::path(benchFolder().path()) / ("cells" + std::to_string(n) + ".dat")).string();
    if (fs::exists(path))
        return path;
    std::mt19937 random(static_cast<unsigned>(n));
    std::normal_distribution<double> spread(0.0, 1.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::string text = std::to_string(n) + "\r\n";
    for (int i = 0; i < n; ++i) {
        const double group = unit(random);
        const double vcl = std::max(1.0, group < 0.3   ? 30 + 8 * spread(random)
                                         : group < 0.7 ? 90 + 20 * spread(random)
                                                       : 160 + 30 * spread(random));
        const double vap = vcl * (0.5 + 0.45 * unit(random));
        const double vsl = vap * (0.4 + 0.58 * unit(random));
        char row[256];
        std::snprintf(row, sizeof row, "%d\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t\r\n",
                      i, vcl, vap, vsl, 100 * vsl / vcl, 100 * vsl / vap, 100 * vap / vcl,
                      0.5 + 7.5 * unit(random), 2 + 23 * unit(random));
        text += row;
    }
    if (!kestrin::testing::writeFile(path, text))
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return path;
}

void AnalyserSession(benchmark::State& state) {
    subpop::cli::Choices choices;
    choices.references = {dataFileOf(static_cast<int>(state.range(0)))};
    for (auto _ : state) {
        const subpop::cli::SessionResult result = subpop::cli::runSession(choices);
        if (!result.error.empty())
            state.SkipWithError(result.error.c_str());
        const subpop::cli::Session& s = result.session;
        std::size_t bytes =
            subpop::cli::formatCellsCsv(s).size() + subpop::cli::formatClustersCsv(s).size() +
            subpop::cli::formatSampleClustersCsv(s).size() +
            subpop::cli::formatSilhouetteCsv(s).size() +
            subpop::subpopulationReport(s.analysis.state(), s.analysis.tests()).size();
        benchmark::DoNotOptimize(bytes);
    }
}

} // namespace

int main(int argc, char** argv) {
    for (const VideoCase& c : kVideos) {
        benchmark::RegisterBenchmark((std::string("Floor/") + c.name).c_str(), Floor, c)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark((std::string("EndToEnd/") + c.name).c_str(), EndToEnd, c)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark((std::string("EndToEndAgain/") + c.name).c_str(),
                                     EndToEndAgain, c)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark((std::string("NumbersOnly/") + c.name).c_str(), NumbersOnly, c)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark((std::string("Decode/") + c.name).c_str(), Decode, c)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark((std::string("ReadAndAnalyse/") + c.name).c_str(),
                                     ReadAndAnalyse, c)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::RegisterBenchmark("AnalyserSession", AnalyserSession)
        ->Arg(500)
        ->Arg(60000)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
