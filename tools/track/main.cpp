// kestrin-track: the tracker's analysis of one or more videos without a window.
#include "analysis_run.h"
#include "atomic_file.h"
#include "batch.h"
#include "cpu_budget.h"
#include "input_file.h"
#include "memory_check.h"
#include "output_check.h"
#include "text_format.h"
#include "tool_conventions.h"

#include <CLI/CLI.hpp>

#include <opencv2/core.hpp>
#include <opencv2/core/utils/logger.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace kestrin::batch;

struct ToolOptions {
    TrackOptions track;
    std::vector<std::string> inputs;
    std::vector<int> roi;
    std::vector<double> headArea;
    std::string summary = "-";
    std::string json;
    unsigned jobs = 0;    // 0: the cores this process may use
    unsigned threads = 0; // 0: each video's share of the cores
    std::string memoryBudget = "80%";
    bool merge = false;
};

// A floating option must hold a finite number: CLI::Range lets NaN through (no comparison
// with it holds), and "inf" or "1e999" read as infinity.
const CLI::Validator kFiniteNumber(
    [](std::string& text) -> std::string {
        double value = 0;
        if (!CLI::detail::lexical_cast(text, value) || !std::isfinite(value))
            return "not a finite number: " + text;
        return {};
    },
    "FINITE");

// An unset variable in a script gives an empty name, which would silently write nothing.
const CLI::Validator kNonEmptyName(
    [](std::string& text) -> std::string { return text.empty() ? "an empty file name" : ""; },
    "NAME");

void addOptions(CLI::App& app, ToolOptions& o) {
    TrackOptions& t = o.track;
    app.add_option("inputs", o.inputs,
                   "Videos, or folders whose videos (.avi .mp4 .mov .mpg) are all analysed; "
                   "with --merge, summary CSV files")
        ->required();
    app.add_option("-o,--output", t.outputFolder,
                   "Folder for the result files (default: beside each video, as the window saves)");
    app.add_option("--mirror-tree", t.mirrorRoot,
                   "With --output: each video's results in the output folder under the video's "
                   "path relative to this folder, so same-named videos never meet");
    app.add_flag("--overwrite", t.overwrite,
                 "Replace result files of another video of the same name in the output folder");
    app.add_option("-s,--summary", o.summary, "Summary CSV file ('-' for standard output)")
        ->check(kNonEmptyName)
        ->capture_default_str();
    app.add_option("--json", o.json, "Also write the summary as JSON to this file ('-': stdout)")
        ->check(kNonEmptyName);
    app.add_option("-j,--jobs", o.jobs,
                   "Cores the run uses in all, shared among videos analysed at the same time "
                   "(default: the CPUs this process may run on, at most SLURM_CPUS_PER_TASK)")
        ->check(CLI::Range(1u, 1024u));
    app.add_option("--threads", o.threads,
                   "Threads of one video's analysis, its decoder's included (default: its share "
                   "of --jobs)")
        ->check(CLI::Range(1u, 1024u));
    app.add_option("--memory-budget", o.memoryBudget,
                   "Memory the frames of the videos analysed at once may take together: bytes "
                   "with K, M, G or T, or a share of the memory available (default 80%); a "
                   "video waits until its frames fit, one larger than the budget is refused")
        ->capture_default_str();
    app.add_flag("--merge", o.merge, "Merge the summary CSV files given as inputs into one");

    app.add_option("--radius", t.elementRadius, "Structuring-element radius, pixels")
        ->check(CLI::Range(1, 20))
        ->capture_default_str();
    app.add_option("--threshold", t.threshold, "Binarisation threshold, grey levels")
        ->check(CLI::Range(5, 100))
        ->capture_default_str();
    app.add_flag("--invert", t.invertContrast, "Inverted contrast: dark cells on a bright ground");
    app.add_option("--grid", t.gridPixels, "Pixel length of the 0.1 mm grid")
        ->check(CLI::Range(3, 1000))
        ->capture_default_str();
    app.add_option("--depth", t.chamberDepth, "Chamber depth, micrometres (one decimal)")
        ->check(kFiniteNumber)
        ->check(CLI::Range(1.0, 100.0))
        ->capture_default_str();
    app.add_option("--objective", t.objective, "Objective magnification (reported only)")
        ->check(CLI::Range(1, 100))
        ->capture_default_str();
    app.add_option("--roi", o.roi,
                   "Region of interest XMIN,YMIN,XMAX,YMAX in pixels, inclusive "
                   "(default: the whole frame)")
        ->expected(4)
        ->delimiter(',');
    app.add_option("--initial-frame", t.initialFrame, "First analysed frame of each video")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    app.add_option("--info", t.sampleInfo, "Sample information written into each report");
    using kestrin::MeasurementMethod;
    const std::string precise = kestrin::methodName(MeasurementMethod::Precise);
    const std::string specified = kestrin::methodName(MeasurementMethod::Specified);
    app.add_option_function<std::string>(
           "--method",
           [&t, precise](const std::string& name) {
               t.method =
                   name == precise ? MeasurementMethod::Precise : MeasurementMethod::Specified;
           },
           "Measurement method: 'specified' (whole-pixel centroids, first-come linking) or "
           "'precise' (sub-pixel centroids, least-distance matching, merged cells counted)")
        ->transform(CLI::IsMember({specified, precise}, CLI::ignore_case))
        ->default_str(specified);
    const kestrin::HeadAreaWindow heads;
    app.add_option("--head-area", o.headArea,
                   "Area window of one head MIN,MAX in square micrometres, for --method precise "
                   "(default: " +
                       kestrin::common::formatted("%g,%g", heads.minimum, heads.maximum) +
                       ", from typical human heads, converted at the grid)")
        ->expected(2)
        ->delimiter(',')
        ->check(kFiniteNumber)
        ->check(CLI::PositiveNumber);
}

// The head-area window goes with the precise method only, smallest first.
bool takeHeadArea(ToolOptions& o) {
    if (o.headArea.empty())
        return true;
    if (o.track.method != kestrin::MeasurementMethod::Precise) {
        std::fprintf(stderr, "kestrin-track: --head-area applies to --method precise only\n");
        return false;
    }
    if (o.headArea[0] >= o.headArea[1]) {
        std::fprintf(stderr, "kestrin-track: --head-area needs MIN below MAX\n");
        return false;
    }
    o.track.headArea = {o.headArea[0], o.headArea[1]};
    return true;
}

bool writeOutput(const std::string& target, const std::string& text) {
    if (target == "-")
        return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
               std::fflush(stdout) == 0;
    return kestrin::common::writeFileReplacing(target, text) ==
           kestrin::common::FileWriteResult::Ok;
}

bool writeSummaries(const ToolOptions& o, const std::vector<SummaryRow>& rows) {
    bool ok = true;
    if (!writeOutput(o.summary, formatSummaryCsv(rows))) {
        std::fprintf(stderr, "kestrin-track: cannot write the summary %s\n", o.summary.c_str());
        ok = false;
    }
    if (!o.json.empty() && !writeOutput(o.json, formatSummaryJson(rows))) {
        std::fprintf(stderr, "kestrin-track: cannot write the summary %s\n", o.json.c_str());
        ok = false;
    }
    return ok;
}

// The first of two inputs that are the same file (under two names or one), or nothing.
std::optional<std::pair<std::string, std::string>>
sameFileTwice(const std::vector<std::string>& files) {
    std::map<std::pair<dev_t, ino_t>, std::string> seen;
    for (const std::string& file : files) {
        struct stat info {};
        if (::stat(file.c_str(), &info) != 0)
            continue;
        const auto [it, inserted] = seen.emplace(std::make_pair(info.st_dev, info.st_ino), file);
        if (!inserted)
            return std::make_pair(it->second, file);
    }
    return std::nullopt;
}

int mergeSummaries(const ToolOptions& o) {
    // The same summary twice would give every one of its rows twice.
    if (const auto twice = sameFileTwice(o.inputs)) {
        std::fprintf(stderr,
                     "kestrin-track: %s and %s are the same file; each summary is merged once\n",
                     twice->first.c_str(), twice->second.c_str());
        return 1;
    }
    std::vector<SummaryRow> rows;
    for (const std::string& file : o.inputs) {
        std::string text;
        const kestrin::common::InputFile read = kestrin::common::readRegularFile(file, text);
        if (read != kestrin::common::InputFile::Regular) {
            std::fprintf(stderr, "kestrin-track: %s: %s\n", file.c_str(),
                         kestrin::common::inputFileReason(read).c_str());
            return 1;
        }
        std::string error;
        const auto parsed = parseSummaryCsv(text, &error);
        if (!parsed) {
            std::fprintf(stderr, "kestrin-track: %s: %s\n", file.c_str(), error.c_str());
            return 1;
        }
        rows.insert(rows.end(), parsed->begin(), parsed->end());
    }
    return writeSummaries(o, rows) ? 0 : 1;
}

// Folders expand to their videos; a folder without videos is an error of its own.
std::vector<std::string> expandInputs(const std::vector<std::string>& inputs, bool* ok) {
    std::vector<std::string> videos;
    for (const std::string& input : inputs) {
        // An unset variable in a script gives an empty argument.
        if (input.empty()) {
            std::fprintf(stderr, "kestrin-track: an empty name was given in place of a video\n");
            *ok = false;
            continue;
        }
        std::error_code code;
        if (!fs::is_directory(input, code)) {
            videos.push_back(input);
            continue;
        }
        const std::vector<std::string> found = videosInFolder(input);
        if (found.empty()) {
            std::fprintf(stderr, "kestrin-track: %s: no video in this folder\n", input.c_str());
            *ok = false;
        }
        videos.insert(videos.end(), found.begin(), found.end());
    }
    return videos;
}

// Two inputs whose result files would overwrite each other.
bool outputsCollide(const std::vector<std::string>& videos, const TrackOptions& options) {
    std::map<std::string, std::string> owner;
    for (const std::string& video : videos) {
        std::error_code code;
        const std::string base =
            fs::absolute(outputBase(video, options), code).lexically_normal().string();
        const auto [it, inserted] = owner.emplace(base, video);
        if (!inserted) {
            std::fprintf(stderr, "kestrin-track: %s and %s would write the same result files %s*\n",
                         it->second.c_str(), video.c_str(), base.c_str());
            return true;
        }
    }
    return false;
}

// Before any analysis: the folders of the result files and the summaries can take new files
// (missing folders are made). Says what cannot be written when not.
bool outputsWritable(const ToolOptions& o, const std::vector<std::string>& videos) {
    std::vector<std::pair<std::string, std::string>> failures; // what, why
    std::set<std::string> folders;
    for (const std::string& video : videos) {
        const fs::path folder = fs::path(outputBase(video, o.track)).parent_path();
        std::error_code code;
        // Beside the videos, a missing video's folder is that video's own error.
        if (o.track.outputFolder.empty() && !fs::is_directory(folder.empty() ? "." : folder, code))
            continue;
        folders.insert(folder.empty() ? "." : folder.string());
    }
    for (const std::string& folder : folders) {
        const std::string error = prepareOutputFolder(folder);
        if (!error.empty())
            failures.emplace_back("the results", error);
    }
    for (const std::string* file : {&o.summary, &o.json}) {
        if (file->empty() || *file == "-")
            continue;
        const std::string error = prepareOutputFile(*file);
        if (!error.empty())
            failures.emplace_back("the summary " + *file, error);
    }
    for (const auto& [what, why] : failures)
        std::fprintf(stderr, "kestrin-track: cannot write %s: %s\n", what.c_str(), why.c_str());
    return failures.empty();
}

// A mirrored tree needs an output folder and holds only videos from within its root.
bool mirrorFits(const TrackOptions& options, const std::vector<std::string>& videos) {
    if (options.mirrorRoot.empty())
        return true;
    if (options.outputFolder.empty()) {
        std::fprintf(stderr, "kestrin-track: --mirror-tree needs --output\n");
        return false;
    }
    bool fits = true;
    for (const std::string& video : videos)
        if (!isWithin(video, options.mirrorRoot)) {
            std::fprintf(stderr, "kestrin-track: %s does not lie within the mirrored tree %s\n",
                         video.c_str(), options.mirrorRoot.c_str());
            fits = false;
        }
    return fits;
}

std::string stageText(Stage stage, int done, int total) {
    switch (stage) {
    case Stage::Opening:
        return "opening";
    case Stage::ReadingFrames:
        return kestrin::analysisProgressText(kestrin::AnalysisPhase::ReadingFrames, done, total);
    case Stage::AnalysingFrames:
        return kestrin::analysisProgressText(kestrin::AnalysisPhase::AnalysingFrames, done, total);
    case Stage::Saving:
        return "saving";
    }
    return "";
}

// One status line on a terminal, rewritten in place; nothing at all in a pipe.
class Progress {
public:
    Progress(std::size_t total, bool enabled) : total(total), enabled(enabled) {}

    void stage(const std::string& video, Stage s, int done, int total) {
        if (!enabled)
            return;
        std::lock_guard<std::mutex> lock(mutex);
        current = fs::path(video).filename().string() + ": " + stageText(s, done, total);
        draw();
    }
    void finished(const VideoOutcome& outcome) {
        std::lock_guard<std::mutex> lock(mutex);
        ++done;
        clear();
        for (const kestrin::CalibrationWarning& warning : outcome.warnings)
            std::fprintf(stderr, "kestrin-track: %s: warning: %s\n", outcome.input.c_str(),
                         warning.text.c_str());
        if (!outcome.saveWarning.empty())
            std::fprintf(stderr, "kestrin-track: %s: warning: %s\n", outcome.input.c_str(),
                         outcome.saveWarning.c_str());
        if (!outcome.ok)
            std::fprintf(stderr, "kestrin-track: %s: %s\n", outcome.input.c_str(),
                         outcome.error.c_str());
        draw();
    }
    void end() {
        std::lock_guard<std::mutex> lock(mutex);
        clear();
    }

private:
    void clear() {
        if (enabled)
            std::fputs("\r\033[K", stderr);
    }
    void draw() {
        if (!enabled)
            return;
        std::fprintf(stderr, "\r\033[K%zu of %zu videos done; %s", done, total, current.c_str());
        std::fflush(stderr);
    }

    std::mutex mutex;
    std::size_t total;
    std::size_t done = 0;
    bool enabled;
    std::string current;
};

// The videos on the plan's workers, each worker's decoders on CPUs of its own.
std::vector<VideoOutcome> analyseAll(const std::vector<std::string>& videos,
                                     const TrackOptions& options, const ThreadPlan& plan,
                                     Progress& progress) {
    std::vector<VideoOutcome> outcomes(videos.size());
    std::atomic<std::size_t> next{0};
    const std::vector<std::vector<int>> cpus = decoderCpus(plan, allowedCpusFromHere());
    const auto work = [&](unsigned worker) {
        TrackOptions own = options;
        own.decoderCpus = cpus[worker];
        for (std::size_t i = next++; i < videos.size(); i = next++) {
            outcomes[i] = analyseVideo(videos[i], own, [&](Stage s, int done, int total) {
                progress.stage(videos[i], s, done, total);
            });
            progress.finished(outcomes[i]);
        }
    };
    std::vector<std::thread> threads;
    for (unsigned w = 1; w < plan.workers; ++w)
        threads.emplace_back(work, w);
    work(0);
    for (std::thread& t : threads)
        t.join();
    progress.end();
    return outcomes;
}

int analyseVideos(ToolOptions& o) {
    if (!takeHeadArea(o))
        return 2;
    if (!o.roi.empty())
        o.track.roi = kestrin::RegionOfInterest{o.roi[0], o.roi[1], o.roi[2], o.roi[3]};
    bool ok = true;
    const std::vector<std::string> videos = expandInputs(o.inputs, &ok);
    if (!mirrorFits(o.track, videos) || outputsCollide(videos, o.track) ||
        !outputsWritable(o, videos))
        return 2;
    // The analysis threads of each video are its share of the cores; OpenCV's own pool would
    // come on top of them, so its functions run on the thread that calls them.
    const ThreadPlan plan =
        planThreads(o.jobs > 0 ? o.jobs : usableCores(), o.threads, videos.size());
    cv::setNumThreads(1);
    o.track.trackingThreads = static_cast<int>(plan.threadsPerVideo);

    const std::optional<std::uint64_t> available = kestrin::availableMemoryBytes();
    const std::optional<std::uint64_t> budgetBytes =
        kestrin::batch::parseMemoryBudget(o.memoryBudget, available);
    if (!budgetBytes) {
        std::fprintf(stderr,
                     "kestrin-track: --memory-budget: '%s' is neither a byte count (4G, 500M) "
                     "nor a share of the available memory (80%%)%s\n",
                     o.memoryBudget.c_str(), available ? "" : ", which cannot be read here");
        return 2;
    }
    kestrin::batch::MemoryBudget memory(*budgetBytes);
    o.track.memory = &memory;

    Progress progress(videos.size(), isatty(STDERR_FILENO) == 1);
    const std::vector<VideoOutcome> outcomes = analyseAll(videos, o.track, plan, progress);
    std::vector<SummaryRow> rows;
    for (const VideoOutcome& outcome : outcomes) {
        if (outcome.ok)
            rows.push_back(summaryRowOf(outcome));
        else
            ok = false;
    }
    if (!writeSummaries(o, rows))
        ok = false;
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Analyses sperm-motility videos as the Kestrin window does and writes its four "
                 "result files, the trajectories as CSV and one summary table for all videos"};
    ToolOptions options;
    addOptions(app, options);
    kestrin::tools::addConventions(app, "kestrin-track");
    bool verbose = false;
    app.add_flag("--verbose", verbose,
                 "Let OpenCV report what its video backends try (silent otherwise: the tool "
                 "reports its own errors)");
    if (const std::optional<int> status = kestrin::tools::parseCommandLine(app, argc, argv))
        return *status;
    if (!verbose)
        cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    return options.merge ? mergeSummaries(options) : analyseVideos(options);
}
