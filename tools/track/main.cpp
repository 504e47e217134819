// kestrin-track: the tracker's analysis of one or more videos without a window.
#include "atomic_file.h"
#include "batch.h"
#include "cpu_budget.h"
#include "executor.h"
#include "input_file.h"
#include "memory_check.h"
#include "merge_expect.h"
#include "output_check.h"
#include "output_names_check.h"
#include "printing_session.h"
#include "progress_line.h"
#include "sample_command.h"
#include "sample_report_pdf.h"
#include "summary_merge.h"
#include "track_options.h"

#include <opencv2/core.hpp>
#include <opencv2/core/utils/logger.hpp>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace kestrin;
using namespace kestrin::batch;

// `target` is either a standard stream, for which standardStreamOf gives a number other than 0, or
// a file that is replaced. The flush belongs to the result: buffered text may fail to reach a full
// disk or a closed pipe only then, after fwrite has counted every byte.
bool writeOutput(const std::string& target, const std::string& text) {
    if (const int stream = standardStreamOf(target)) {
        std::FILE* out = stream == 1 ? stdout : stderr;
        return std::fwrite(text.data(), 1, text.size(), out) == text.size() &&
               std::fflush(out) == 0;
    }
    return kestrin::common::writeFileReplacing(target, text) ==
           kestrin::common::FileWriteResult::Ok;
}

// The two summaries are written independently: a CSV that fails does not keep the JSON from being
// tried, and either failure makes the result false. An empty JSON name means that none was asked
// for.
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

// The merge held against the list of --expect: nothing is written unless every listed video
// has exactly one row.
int mergeAsExpected(const ToolOptions& o) {
    std::string text;
    const kestrin::common::InputFile list = kestrin::common::readRegularFile(o.expect, text);
    if (list != kestrin::common::InputFile::Regular) {
        std::fprintf(stderr, "kestrin-track: --expect %s: %s\n", o.expect.c_str(),
                     kestrin::common::inputFileReason(list).c_str());
        return 1;
    }
    std::string error;
    const auto summaries = readSummaryFiles(o.inputs, &error);
    if (!summaries) {
        std::fprintf(stderr, "kestrin-track: %s\n", error.c_str());
        return 1;
    }
    // Every problem is printed before the merge is refused, so one run shows all that has to be
    // put right in the summaries.
    const ListedMerge merge = mergeAsListed(*summaries, parseVideoList(text), o.expect);
    for (const std::string& problem : merge.problems)
        std::fprintf(stderr, "kestrin-track: %s\n", problem.c_str());
    if (!merge.problems.empty()) {
        std::fprintf(stderr,
                     "kestrin-track: nothing merged: the summaries must hold each video of %s "
                     "once\n",
                     o.expect.c_str());
        return 1;
    }
    return writeSummaries(o, merge.rows) ? 0 : 1;
}

// Prints what outputNameProblems finds; true when it finds nothing.
bool namesFit(const std::vector<std::string>& inputs, const std::vector<std::string>& bases,
              const ToolOptions& o) {
    const std::vector<std::string> problems =
        outputNameProblems(inputs, bases, {o.summary, o.json});
    for (const std::string& problem : problems)
        std::fprintf(stderr, "kestrin-track: cannot write %s\n", problem.c_str());
    return problems.empty();
}

// Returns the exit status: 2 when the names do not fit, before any summary is read, 1 when
// reading, merging or writing fails, 0 otherwise. The --expect list joins the inputs for the name
// check only; the merges below still take `o.inputs`. The sample merge is chosen first, so with
// `o.samples` set mergeAsExpected is not reached.
int mergeSummaries(const ToolOptions& o) {
    std::vector<std::string> inputs = o.inputs;
    if (!o.expect.empty())
        inputs.push_back(o.expect);
    if (!namesFit(inputs, {}, o))
        return 2;
    if (o.samples)
        return mergeSamples(o);
    if (!o.expect.empty())
        return mergeAsExpected(o);
    std::string error;
    const auto rows = mergeSummaryFiles(o.inputs, &error);
    if (!rows) {
        std::fprintf(stderr, "kestrin-track: %s\n", error.c_str());
        return 1;
    }
    return writeSummaries(o, *rows) ? 0 : 1;
}

// Folders expand to their videos; a folder without videos is an error of its own.
std::vector<std::string> expandInputs(const std::vector<std::string>& inputs, bool* ok) {
    // `*ok` is only ever cleared here, so the caller must set it to true first. A bad input does
    // not stop the loop: the videos of the other inputs are still returned and analysed, and the
    // run ends with status 1.
    std::vector<std::string> videos;
    for (const std::string& input : inputs) {
        // An unset variable in a script gives an empty argument.
        if (input.empty()) {
            std::fprintf(stderr, "kestrin-track: an empty name was given in place of a video\n");
            *ok = false;
            continue;
        }
        std::error_code code;
        // The overload with an error code does not throw. A path that does not exist is no
        // directory either, so it passes on as a video and fails later as that video's own error.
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
    // Maps each normalised result path to the video that claimed it first. Absolute and normalised
    // paths make different spellings meet: "out/a" and "./out/../out/a" become one key. The
    // comparison is on the text alone, so symbolic links are not resolved. A video given twice
    // collides with itself and is refused as well.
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
    // A set, so that a folder shared by many videos is prepared once and, if that fails, reported
    // once.
    std::set<std::string> folders;
    for (const std::string& video : videos) {
        const fs::path folder = fs::path(outputBase(video, o.track)).parent_path();
        std::error_code code;
        // Beside the videos, a missing video's folder is that video's own error.
        if (o.track.outputFolder.empty() && !fs::is_directory(folder.empty() ? "." : folder, code))
            continue;
        // A bare file name has an empty parent path, which stands for the current folder.
        folders.insert(folder.empty() ? "." : folder.string());
    }
    for (const std::string& folder : folders) {
        const std::string error = prepareOutputFolder(folder);
        if (!error.empty())
            failures.emplace_back("the results", error);
    }
    for (const std::string* file : {&o.summary, &o.json}) {
        // A standard stream needs no folder, and an empty name is a summary that was not asked
        // for.
        if (file->empty() || standardStreamOf(*file) != 0)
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
    for (const std::string& video : videos) {
        // A video outside the root is reported and its link check skipped; the loop goes on, so
        // one run names every video that does not fit.
        if (!isWithin(video, options.mirrorRoot)) {
            std::fprintf(stderr, "kestrin-track: %s does not lie within the mirrored tree %s\n",
                         video.c_str(), options.mirrorRoot.c_str());
            fits = false;
            continue;
        }
        const std::string link = linkBelow(options.outputFolder, outputBase(video, options));
        if (!link.empty()) {
            std::fprintf(stderr,
                         "kestrin-track: %s is a symbolic link: the results of %s would go "
                         "outside the output folder\n",
                         link.c_str(), video.c_str());
            fits = false;
        }
    }
    return fits;
}

// The videos on the plan's workers, each worker's decoders on CPUs of its own.
std::vector<VideoOutcome> analyseAll(const std::vector<std::string>& videos,
                                     const TrackOptions& options, const ThreadPlan& plan,
                                     ProgressLine& progress) {
    // Sized before the workers start and never resized, so each worker can write its own elements
    // without a lock. The outcomes keep the order of `videos`, whichever finishes first.
    std::vector<VideoOutcome> outcomes(videos.size());
    std::atomic<std::size_t> next{0};
    const std::vector<std::vector<int>> cpus = decoderCpus(plan, allowedCpusFromHere());
    const auto work = [&](unsigned worker) {
        // A copy for each worker, since the decoder CPUs differ from one to the next. Pointers in
        // the options, such as the memory budget, still lead to the same object.
        TrackOptions own = options;
        own.decoderCpus = cpus[worker];
        // The atomic counter hands each index to one worker. With 3 videos and 2 workers, they
        // take 0 and 1, whoever is done first takes 2, and the next draws, 3 and 4, end both
        // loops. A long video thus holds up only its own worker.
        for (std::size_t i = next++; i < videos.size(); i = next++) {
            outcomes[i] = analyseVideo(videos[i], own, [&](Stage s, int done, int total) {
                progress.stage(videos[i], s, done, total);
            });
            progress.finished(outcomes[i]);
        }
    };
    // `work` refers to locals of this function, so they must stay alive until every worker is
    // done.
    kestrin::common::runOnWorkers(plan.workers, work);
    progress.end();
    return outcomes;
}

// Returns 2 when the run is refused before any analysis, 1 when an input, a video or a summary
// failed, and 0 otherwise. `o` is changed on the way: the thread count and the memory budget are
// put into its track options, which analyseAll then copies for the workers.
int analyseVideos(ToolOptions& o) {
    bool ok = true;
    const std::vector<std::string> videos = expandInputs(o.inputs, &ok);
    std::vector<std::string> bases;
    for (const std::string& video : videos)
        bases.push_back(outputBase(video, o.track));
    // The order matters: outputsWritable comes last because it makes missing folders, so a run
    // refused by one of the other checks leaves none behind.
    if (!mirrorFits(o.track, videos) || outputsCollide(videos, o.track) ||
        !namesFit(videos, bases, o) || !outputsWritable(o, videos))
        return 2;
    // The analysis threads of each video are its share of the cores; OpenCV's own pool would
    // come on top of them, so its functions run on the thread that calls them.
    const ThreadPlan plan =
        planThreads(o.jobs > 0 ? o.jobs : usableCores(), o.threads, videos.size());
    cv::setNumThreads(1);
    o.track.trackingThreads = static_cast<int>(plan.threadsPerVideo);

    const std::optional<std::uint64_t> available = kestrin::availableMemoryBytes();
    const std::optional<std::uint64_t> budgetBytes =
        kestrin::parseMemoryBudget(o.memoryBudget, available);
    // Checked before the first video starts, so a budget that cannot be understood costs no
    // analysis time. A share needs the available memory, and the message says so when that could
    // not be read.
    if (!budgetBytes) {
        std::fprintf(stderr,
                     "kestrin-track: --memory-budget: '%s' is neither a byte count (4G, 500M) "
                     "nor a share of the available memory (80%%)%s\n",
                     o.memoryBudget.c_str(), available ? "" : ", which cannot be read here");
        return 2;
    }
    // One budget for the whole run, not one per video: all workers reach it through the same
    // pointer. It is a local, so `o.track.memory` must not be used after this function returns.
    kestrin::MemoryBudget memory(*budgetBytes);
    o.track.memory = &memory;

    ProgressLine progress(videos.size(), isatty(STDERR_FILENO) == 1);
    const std::vector<VideoOutcome> outcomes = analyseAll(videos, o.track, plan, progress);
    std::vector<SummaryRow> rows;
    for (const VideoOutcome& outcome : outcomes) {
        // A failed video gets no row and turns the status to 1, but the rows of the others are
        // still written.
        if (outcome.ok)
            rows.push_back(summaryRowOf(outcome));
        else
            ok = false;
    }
    if (!writeSummaries(o, rows))
        ok = false;
    return ok ? 0 : 1;
}

// The sample reports of a run with --pdf, drawn one at a time whichever worker asks; main
// makes the toolkit's application on its own thread before any worker starts.
kestrin::batch::SampleReportWriter sampleReportWriter(std::mutex& mutex) {
    // The mutex is held by reference and must outlive every copy of this function. The return
    // value is built before the guard releases the lock, so the whole drawing is covered.
    return [&mutex](const kestrin::SampleReportPage& page) {
        std::lock_guard<std::mutex> lock(mutex);
        return kestrin::sampleReportPdf(page);
    };
}

} // namespace

int main(int argc, char** argv) {
    kestrin::batch::CommandLine line = kestrin::batch::parseCommandLine(argc, argv);
    // Both texts are printed before the options are looked at, so a command line that yields no
    // options still shows its messages and ends with the parser's status.
    std::fputs(line.out.c_str(), stdout);
    std::fputs(line.err.c_str(), stderr);
    if (!line.options)
        return line.status;
    if (!line.options->verbose)
        cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    if (line.options->merge)
        return mergeSummaries(*line.options);
    // Declared outside the try block, so the session and the mutex outlive the analysis that uses
    // them through `sampleReport`. A merge has already returned above and starts no session.
    std::optional<kestrin::PrintingSession> printing;
    std::mutex printingMutex;
    if (line.options->pdf) {
        printing.emplace();
        line.options->track.sampleReport = sampleReportWriter(printingMutex);
    }
    // An exception that gets this far becomes a message and status 1 instead of ending the process
    // through std::terminate.
    try {
        if (kestrin::batch::wantsSamples(*line.options))
            return kestrin::batch::runSamples(*line.options);
        return analyseVideos(*line.options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kestrin-track: %s\n", e.what());
        return 1;
    }
}
