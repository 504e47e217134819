// Accuracy of both measurement methods on synthetic samples with known paths.
//
//   build with -DKESTRIN_BENCH=ON, run bin/accuracy [--seeds N] [--jobs N] [--work DIR]
//
// Writes a fixed set of videos with kestrin-synth (the cases below, each with seeds 1..N),
// analyses each with the standard and the precise method as kestrin-track does, matches the
// tracks to the true paths and prints one table per method:
//   recall        cells followed by at least one track / cells
//   spurious      tracks that follow no cell, per video
//   tracks/cell   tracks that follow a cell / cells followed
//   ID sw.        identity switches, per video
//   IDF1          from the identity counts of all videos of the case
//   VCL, VAP, VSL median and 90th percentile of the signed relative error of every track that
//                 follows a motile cell, against the true kinematics of the same frames of the
//                 exact path
//   class err.    worst of the four class shares against the true shares, percentage points:
//                 the mean over the videos (the largest in brackets)
//   main          the same for each followed cell's longest classified track alone (mean)
//   fragments     the same for the other classified tracks that follow a cell, against the
//                 true classes of the cells they follow (mean over the videos that have any,
//                 their number in brackets)
//   short         tracks too short to classify, per video (precise method)
//   conc. err.    concentration against the true cell count per frame, %: mean (range)
//   warnings      the calibration warnings raised, with the videos that raised each
// Not a test and not run in CI.

#include "analysis_run.h"
#include "calibration_guards.h"
#include "ground_truth.h"
#include "track_matching.h"
#include "tracker_settings.h"
#include "video_reader.h"

#include <opencv2/core/utils/logger.hpp>
#include <opencv2/videoio.hpp>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kestrin::MeasurementMethod;
using kestrin::accuracy::MeasuredTrack;
using kestrin::accuracy::TruePath;

// One kind of sample. The heads drawn by kestrin-synth at scale 1 are human heads at 200 px
// per 0.1 mm (semi-axes 2.1-2.5 by 1.5-1.7 um); the other grids scale them with the grid.
struct Case {
    const char* name;
    int width = 640;
    int height = 480;
    int fps = 50;
    int cells = 40;
    int grid = 200;
    double headScale = 1.0;
    bool dark = false;
    double separation = 8.0; // pixels between centres: heads meeting end to end touch
    int radius = 5;          // the structuring-element radius of the analysis
    bool nearLimits = false; // also cells whose true VCL lies close to a class limit
    int halos = 0;           // objects that are not cells
    int debris = 0;
    int specks = 0;
    int darkDebris = 0; // objects of the other contrast in a bright halo
    int outOfFocus = 0;
};

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"40 cells, 25 fps", 640, 480, 25},
        {"40 cells, 50 fps"},
        {"40 cells, 100 fps", 640, 480, 100},
        {"40 cells near class limits, 50 fps", 640, 480, 50, 40, 200, 1.0, false, 8.0, 5, true},
        {"40 cells near class limits, 100 fps", 640, 480, 100, 40, 200, 1.0, false, 8.0, 5, true},
        {"40 cells apart (45 px), 50 fps", 640, 480, 50, 40, 200, 1.0, false, 45.0},
        {"150 cells, 50 fps", 640, 480, 50, 150},
        {"150 cells crossing freely, 50 fps", 640, 480, 50, 150, 200, 1.0, false, 0.0},
        {"40 cells crossing freely, 50 fps", 640, 480, 50, 40, 200, 1.0, false, 0.0},
        {"40 cells crossing freely, 100 fps", 640, 480, 100, 40, 200, 1.0, false, 0.0},
        {"40 cells crossing, 20 halos, 15 debris, 60 specks, 50 fps", 640, 480, 50, 40, 200, 1.0,
         false, 0.0, 5, false, 20, 15, 60},
        {"150 cells crossing, 40 halos, 30 debris, 150 specks, 50 fps", 640, 480, 50, 150, 200, 1.0,
         false, 0.0, 5, false, 40, 30, 150},
        {"40 cells crossing, 20 phase-dark debris, 20 out of focus, 50 fps", 640, 480, 50, 40, 200,
         1.0, false, 0.0, 5, false, 0, 0, 0, 20, 20},
        {"150 cells crossing, 40 phase-dark debris, 40 out of focus, 50 fps", 640, 480, 50, 150,
         200, 1.0, false, 0.0, 5, false, 0, 0, 0, 40, 40},
        {"40 dark cells, 50 fps", 640, 480, 50, 40, 200, 1.0, true},
        {"grid 100, 40 cells", 640, 480, 50, 40, 100, 0.5},
        {"grid 400, 40 cells", 640, 480, 50, 40, 400, 2.0, false, 16.0},
        {"grid 100, radius 2", 640, 480, 50, 40, 100, 0.5, false, 8.0, 2},
        {"grid 400, radius 10", 640, 480, 50, 40, 400, 2.0, false, 16.0, 10},
        {"grid 400, radius 9", 640, 480, 50, 40, 400, 2.0, false, 16.0, 9},
        {"1920 x 1080, 150 cells", 1920, 1080, 50, 150},
    };
    return all;
}

constexpr int kFrames = 100;
constexpr double kGatePerHeadScale = 5.0; // pixels within which a track stands for a cell

struct Options {
    int seeds = 8;
    bool verbose = false; // the warnings of every video on standard error
    std::string only;     // the cases whose name holds this text; empty for all
    unsigned jobs = std::min(5u, std::max(1u, std::thread::hardware_concurrency()));
    std::string work;
    std::string synth = KESTRIN_SYNTH_PATH;
};

// What one video gives for one method.
struct VideoScore {
    int cells = 0;
    kestrin::accuracy::TrackMatching matching;
    std::vector<double> errorVCL, errorVAP, errorVSL; // %
    double worstClassShareError = 0.0;                // percentage points
    double mainShareError = 0.0;                      // of each cell's longest track alone
    double fragmentShareError = NAN;                  // of the other tracks; NaN without any
    int shortTracks = 0;                              // left out of the class shares
    double concentrationError = 0.0;                  // %
    std::vector<kestrin::CalibrationIssue> warnings;
    std::string warningTexts;
};

std::string quoted(const std::string& text) {
    return "'" + text + "'";
}

bool generate(const Options& o, const Case& c, int seed, const std::string& video) {
    const std::string command =
        quoted(o.synth) + " --output " + quoted(video) + " --width " + std::to_string(c.width) +
        " --height " + std::to_string(c.height) + " --fps " + std::to_string(c.fps) + " --frames " +
        std::to_string(kFrames) + " --grid " + std::to_string(c.grid) + " --cells " +
        std::to_string(c.cells) + " --seed " + std::to_string(seed) + " --separation " +
        std::to_string(c.separation) + " --head-scale " + std::to_string(c.headScale) +
        (c.dark ? " --dark" : "") + (c.nearLimits ? " --near-limits" : "") + " --halos " +
        std::to_string(c.halos) + " --debris " + std::to_string(c.debris) + " --specks " +
        std::to_string(c.specks) + " --dark-debris " + std::to_string(c.darkDebris) +
        " --out-of-focus " + std::to_string(c.outOfFocus) + " 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

kestrin::TrackerSettings settingsFor(const Case& c, const kestrin::VideoInfo& video,
                                     MeasurementMethod method) {
    // As kestrin-track stores them: with the precise method the head-area window at the grid.
    kestrin::SettingsChoices choices;
    choices.elementRadius = c.radius;
    choices.gridPixels = c.grid;
    choices.invertContrast = c.dark;
    choices.method = method;
    kestrin::TrackerSettings settings = kestrin::settingsFromChoices(choices);
    settings.roi = {0, 0, video.width - 1, video.height - 1};
    return settings;
}

std::vector<TruePath> truePaths(const kestrin::synth::GroundTruth& truth) {
    std::vector<TruePath> paths;
    for (const kestrin::synth::Cell& cell : truth.cells)
        paths.push_back({cell.centres});
    return paths;
}

std::vector<MeasuredTrack> measuredTracks(const std::vector<kestrin::Track>& tracks) {
    std::vector<MeasuredTrack> measured;
    for (const kestrin::Track& track : tracks) {
        MeasuredTrack m;
        m.firstFrame = track.firstFrame;
        for (const cv::Point2f& p : track.exactPositions)
            m.positions.emplace_back(p.x, p.y);
        measured.push_back(std::move(m));
    }
    return measured;
}

double relativeError(double measured, double truth) {
    return 100.0 * (measured - truth) / truth;
}

// Every track that follows a motile cell against the truth of the same frames.
void addKinematicErrors(const kestrin::synth::GroundTruth& truth, const kestrin::AnalysisRun& run,
                        const std::vector<int>& cellOfTrack, float micronsPerPixel,
                        VideoScore& score) {
    for (std::size_t t = 0; t < run.tracking.tracks.size(); ++t) {
        if (cellOfTrack[t] < 0)
            continue;
        const kestrin::Track& track = run.tracking.tracks[t];
        const kestrin::synth::Cell& cell = truth.cells[static_cast<std::size_t>(cellOfTrack[t])];
        const int last = std::min(track.lastFrame, static_cast<int>(cell.centres.size()) - 1);
        const std::vector<cv::Point2d> frames(cell.centres.begin() + track.firstFrame,
                                              cell.centres.begin() + last + 1);
        const kestrin::MotilityParameters exact =
            kestrin::synth::pathKinematics(frames, truth.fps, micronsPerPixel, cell.cellLength);
        if (exact.VCL < kestrin::ClassLimits{}.staticLimit)
            continue;
        const kestrin::MotilityParameters& measured = run.measurement.parameters[t];
        score.errorVCL.push_back(relativeError(measured.VCL, exact.VCL));
        score.errorVAP.push_back(relativeError(measured.VAP, exact.VAP));
        score.errorVSL.push_back(relativeError(measured.VSL, exact.VSL));
    }
}

double worstClassShareError(const kestrin::synth::GroundTruth& truth,
                            const kestrin::SampleSummary& summary) {
    std::array<int, 4> counts{};
    for (const kestrin::synth::Cell& cell : truth.cells)
        ++counts[static_cast<std::size_t>(cell.truthClass)];
    const std::array<double, 4> measured = {summary.staticPercent, summary.lowPercent,
                                            summary.midPercent, summary.rapidPercent};
    double worst = 0.0;
    for (std::size_t k = 0; k < counts.size(); ++k) {
        const double share = 100.0 * counts[k] / static_cast<double>(truth.cells.size());
        worst = std::max(worst, std::abs(measured[k] - share));
    }
    return worst;
}

// The worst share error of the classes of some tracks against the true classes of the given
// cells (a cell counted once per entry); NaN for no tracks.
double shareErrorOf(const kestrin::synth::GroundTruth& truth, const std::vector<int>& cells,
                    const std::vector<kestrin::MotilityClass>& classes) {
    if (classes.empty() || cells.empty())
        return NAN;
    std::array<double, 4> trueShares{}, measuredShares{};
    for (int cell : cells)
        trueShares[static_cast<std::size_t>(
            truth.cells[static_cast<std::size_t>(cell)].truthClass)] +=
            100.0 / static_cast<double>(cells.size());
    for (kestrin::MotilityClass c : classes)
        measuredShares[static_cast<std::size_t>(c)] += 100.0 / static_cast<double>(classes.size());
    double worst = 0.0;
    for (std::size_t k = 0; k < 4; ++k)
        worst = std::max(worst, std::abs(measuredShares[k] - trueShares[k]));
    return worst;
}

// Each followed cell's longest classified track is its main track, the rest are fragments.
void addMainAndFragmentErrors(const kestrin::synth::GroundTruth& truth,
                              const kestrin::AnalysisRun& run, const std::vector<int>& cellOfTrack,
                              VideoScore& score) {
    const auto& m = run.measurement;
    std::vector<int> longest(truth.cells.size(), -1);
    for (std::size_t t = 0; t < cellOfTrack.size(); ++t) {
        const int cell = cellOfTrack[t];
        if (cell < 0 || (t < m.shortTracks.size() && m.shortTracks[t]))
            continue;
        int& best = longest[static_cast<std::size_t>(cell)];
        if (best < 0 || run.tracking.tracks[t].positions.size() >
                            run.tracking.tracks[static_cast<std::size_t>(best)].positions.size())
            best = static_cast<int>(t);
    }
    std::vector<int> allCells(truth.cells.size());
    std::iota(allCells.begin(), allCells.end(), 0);
    std::vector<kestrin::MotilityClass> mainClasses, fragmentClasses;
    std::vector<int> fragmentCells;
    for (std::size_t t = 0; t < cellOfTrack.size(); ++t) {
        const int cell = cellOfTrack[t];
        if (cell < 0 || (t < m.shortTracks.size() && m.shortTracks[t]))
            continue;
        if (longest[static_cast<std::size_t>(cell)] == static_cast<int>(t)) {
            mainClasses.push_back(m.trackClasses[t]);
        } else {
            fragmentClasses.push_back(m.trackClasses[t]);
            fragmentCells.push_back(cell);
        }
    }
    score.mainShareError = shareErrorOf(truth, allCells, mainClasses);
    score.fragmentShareError = shareErrorOf(truth, fragmentCells, fragmentClasses);
    score.shortTracks = m.summary.shortTrackCount;
}

VideoScore scoreOf(const kestrin::synth::GroundTruth& truth, const std::string& video,
                   const Case& c, MeasurementMethod method) {
    kestrin::VideoSource capture;
    kestrin::openVideo(capture, video);
    const kestrin::VideoInfo info = kestrin::readVideoInfo(capture, video);
    const kestrin::TrackerSettings settings = settingsFor(c, info, method);
    kestrin::AnalysisThreads threads;
    threads.threads = 1;
    const kestrin::AnalysisRun run =
        kestrin::runAnalysis(std::move(capture), settings, info, {}, threads);

    VideoScore score;
    score.cells = static_cast<int>(truth.cells.size());
    score.matching =
        kestrin::accuracy::matchTracks(truePaths(truth), measuredTracks(run.tracking.tracks),
                                       kGatePerHeadScale * std::max(1.0, c.headScale));
    addKinematicErrors(truth, run, score.matching.cellOfTrack, settings.micronsPerPixel, score);
    score.worstClassShareError = worstClassShareError(truth, run.measurement.summary);
    addMainAndFragmentErrors(truth, run, score.matching.cellOfTrack, score);
    // Without tracks the summary has no field volume; its concentration of 0 is then 100 % low.
    const kestrin::SampleSummary& summary = run.measurement.summary;
    score.concentrationError =
        summary.fieldVolume > 0.0f
            ? relativeError(summary.concentration, truth.cells.size() / summary.fieldVolume)
            : -100.0;
    for (const kestrin::CalibrationWarning& warning : run.warnings)
        score.warnings.push_back(warning.issue);
    score.warningTexts = kestrin::joinedWarnings(run.warnings);
    return score;
}

// ---- The tables

double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    const double at = p / 100.0 * static_cast<double>(values.size() - 1);
    const std::size_t below = static_cast<std::size_t>(std::floor(at));
    const std::size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (at - static_cast<double>(below)) * (values[above] - values[below]);
}

const char* issueName(kestrin::CalibrationIssue issue) {
    switch (issue) {
    case kestrin::CalibrationIssue::BlobsOutsideAreaWindow:
        return "area window";
    case kestrin::CalibrationIssue::FewCellsKept:
        return "few kept";
    case kestrin::CalibrationIssue::LowFrameRate:
        return "low fps";
    case kestrin::CalibrationIssue::HighFrameRate:
        return "high fps";
    case kestrin::CalibrationIssue::FewCellsAssessed:
        return "< 200 cells";
    case kestrin::CalibrationIssue::BlobsOutsideHeadArea:
        return "head area";
    case kestrin::CalibrationIssue::ShortTracksLeftOut:
        return "short tracks";
    case kestrin::CalibrationIssue::DamagedFrames:
        return "damaged frames";
    case kestrin::CalibrationIssue::VideoEndedEarly:
        return "ended early";
    }
    return "";
}

std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

std::string rowOf(const Case& c, const std::vector<VideoScore>& videos) {
    int cells = 0, found = 0, spurious = 0, following = 0, switches = 0, tp = 0, fp = 0, fn = 0;
    std::vector<double> vcl, vap, vsl, classErrors, concentrationErrors, mainErrors, fragmentErrors;
    int shortTracks = 0;
    std::map<std::string, int> warnings;
    for (const VideoScore& v : videos) {
        const auto& m = v.matching;
        cells += v.cells;
        found += m.cellsFound;
        spurious += m.spuriousTracks;
        following += m.followingTracks;
        switches += m.identitySwitches;
        tp += m.idTruePositives;
        fp += m.idFalsePositives;
        fn += m.idFalseNegatives;
        vcl.insert(vcl.end(), v.errorVCL.begin(), v.errorVCL.end());
        vap.insert(vap.end(), v.errorVAP.begin(), v.errorVAP.end());
        vsl.insert(vsl.end(), v.errorVSL.begin(), v.errorVSL.end());
        classErrors.push_back(v.worstClassShareError);
        mainErrors.push_back(v.mainShareError);
        if (!std::isnan(v.fragmentShareError))
            fragmentErrors.push_back(v.fragmentShareError);
        shortTracks += v.shortTracks;
        concentrationErrors.push_back(v.concentrationError);
        for (kestrin::CalibrationIssue issue : v.warnings)
            ++warnings[issueName(issue)];
    }
    const double n = static_cast<double>(videos.size());
    std::string row = std::string("| ") + c.name;
    row += " | " + format("%.3f", found / static_cast<double>(cells));
    row += " | " + format("%.1f", spurious / n);
    row += " | " + format("%.3f", following / static_cast<double>(std::max(found, 1)));
    row += " | " + format("%.1f", switches / n);
    row += " | " + format("%.3f", 2.0 * tp / std::max(2 * tp + fp + fn, 1));
    for (const std::vector<double>* errors : {&vcl, &vap, &vsl})
        row += " | " + format("%+.1f", percentile(*errors, 50)) + " / " +
               format("%+.1f", percentile(*errors, 90));
    row += " | " +
           format("%.1f", std::accumulate(classErrors.begin(), classErrors.end(), 0.0) / n) + " (" +
           format("%.1f", *std::max_element(classErrors.begin(), classErrors.end())) + ")";
    row += " | " + format("%.1f", std::accumulate(mainErrors.begin(), mainErrors.end(), 0.0) / n);
    row +=
        " | " +
        (fragmentErrors.empty()
             ? std::string("-")
             : format("%.1f", std::accumulate(fragmentErrors.begin(), fragmentErrors.end(), 0.0) /
                                  static_cast<double>(fragmentErrors.size())) +
                   " (" + std::to_string(fragmentErrors.size()) + ")");
    row += " | " + format("%.1f", shortTracks / n);
    row +=
        " | " +
        format("%+.1f",
               std::accumulate(concentrationErrors.begin(), concentrationErrors.end(), 0.0) / n) +
        " (" +
        format("%+.1f", *std::min_element(concentrationErrors.begin(), concentrationErrors.end())) +
        " … " +
        format("%+.1f", *std::max_element(concentrationErrors.begin(), concentrationErrors.end())) +
        ")";
    std::string raised;
    for (const auto& [name, count] : warnings)
        raised += (raised.empty() ? "" : ", ") + name + " " + std::to_string(count) + "/" +
                  std::to_string(videos.size());
    return row + " | " + (raised.empty() ? "none" : raised) + " |";
}

void printTable(MeasurementMethod method, const std::vector<std::vector<VideoScore>>& byCase) {
    std::printf("\n### %s method\n\n", kestrin::methodName(method));
    std::printf("| case | recall | spurious | tracks/cell | ID sw. | IDF1 | VCL med / p90 %% | "
                "VAP med / p90 %% | VSL med / p90 %% | class err. pts | main | fragments | "
                "short | conc. err. %% | warnings |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (std::size_t k = 0; k < cases().size(); ++k)
        if (!byCase[k].empty() && byCase[k][0].cells > 0)
            std::printf("%s\n", rowOf(cases()[k], byCase[k]).c_str());
}

// ---- Running

struct Job {
    std::size_t caseIndex;
    int seed;
};

bool parseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--seeds" && hasValue)
            o.seeds = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--jobs" && hasValue)
            o.jobs = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
        else if (arg == "--work" && hasValue)
            o.work = argv[++i];
        else if (arg == "--case" && hasValue)
            o.only = argv[++i];
        else if (arg == "--verbose")
            o.verbose = true;
        else if (arg == "--synth" && hasValue)
            o.synth = argv[++i];
        else
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parseOptions(argc, argv, o)) {
        std::fprintf(stderr, "usage: accuracy [--seeds N] [--jobs N] [--work DIR] [--synth PATH] "
                             "[--case TEXT] [--verbose]\n");
        return 2;
    }
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_ERROR);
    cv::setNumThreads(1);
    const bool ownWork = o.work.empty();
    if (ownWork)
        o.work =
            (fs::temp_directory_path() / ("kestrin-accuracy-" + std::to_string(getpid()))).string();
    fs::create_directories(o.work);

    const std::vector<MeasurementMethod> methods = {MeasurementMethod::Standard,
                                                    MeasurementMethod::Precise};
    std::vector<Job> jobs;
    for (std::size_t k = 0; k < cases().size(); ++k)
        for (int seed = 1; seed <= o.seeds; ++seed)
            if (std::string(cases()[k].name).find(o.only) != std::string::npos)
                jobs.push_back({k, seed});
    // scores[method][case][seed - 1]
    std::vector<std::vector<std::vector<VideoScore>>> scores(
        methods.size(),
        std::vector<std::vector<VideoScore>>(
            cases().size(), std::vector<VideoScore>(static_cast<std::size_t>(o.seeds))));
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex printing;
    const auto work = [&] {
        for (std::size_t j = next++; j < jobs.size(); j = next++) {
            const Case& c = cases()[jobs[j].caseIndex];
            const std::string video =
                (fs::path(o.work) / ("case" + std::to_string(jobs[j].caseIndex) + "-seed" +
                                     std::to_string(jobs[j].seed) + ".avi"))
                    .string();
            const std::string truthFile = fs::path(video).replace_extension(".truth.txt").string();
            const auto truth = generate(o, c, jobs[j].seed, video)
                                   ? kestrin::synth::readGroundTruth(truthFile)
                                   : std::nullopt;
            if (!truth) {
                const std::lock_guard<std::mutex> lock(printing);
                std::fprintf(stderr, "accuracy: cannot generate %s\n", video.c_str());
                failed = true;
                continue;
            }
            for (std::size_t m = 0; m < methods.size(); ++m) {
                VideoScore& score =
                    scores[m][jobs[j].caseIndex][static_cast<std::size_t>(jobs[j].seed - 1)];
                score = scoreOf(*truth, video, c, methods[m]);
                if (o.verbose) {
                    const std::lock_guard<std::mutex> lock(printing);
                    std::fprintf(stderr, "%s, seed %d, %s: %d cells; %s\n", c.name, jobs[j].seed,
                                 kestrin::methodName(methods[m]), score.cells,
                                 score.warningTexts.c_str());
                }
            }
            std::error_code ignored;
            fs::remove(video, ignored);
            fs::remove(truthFile, ignored);
        }
    };
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < o.jobs; ++w)
        threads.emplace_back(work);
    for (std::thread& t : threads)
        t.join();
    if (ownWork) {
        std::error_code ignored;
        fs::remove_all(o.work, ignored);
    }
    if (failed)
        return 1;

    std::printf("Seeds 1..%d per case, %d frames each, %.0f px gate per head scale; relative "
                "errors of tracks that follow a motile cell.\n",
                o.seeds, kFrames, kGatePerHeadScale);
    for (std::size_t m = 0; m < methods.size(); ++m)
        printTable(methods[m], scores[m]);
    return 0;
}
