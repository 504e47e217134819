/*
 * Turns named samples, each a set of videos, into per-field analyses and pooled result files.
 * runSamples builds the samples from the command line or a sheet, flattens their fields into a
 * list of jobs, checks every output, and then lets analyseJobs spread the jobs over worker
 * threads. The outcomes come back in job order, and that order is what later leads each outcome
 * back to its sample. Refusals come before the analysis and end with status 2, while later
 * failures are remembered in a flag and end with 1. mergeSamples is a separate path that joins
 * samples tables written earlier and analyses nothing.
 */
#include "sample_command.h"

#include "atomic_file.h"
#include "build_info.h"
#include "cpu_budget.h"
#include "executor.h"
#include "input_file.h"
#include "memory_check.h"
#include "output_check.h"
#include "output_names_check.h"
#include "progress_line.h"
#include "sample_merge.h"
#include "sample_page_pdf.h"
#include "sample_sheet.h"
#include "sample_table.h"
#include "summary_merge.h"
#include "text_format.h"

#include <opencv2/core.hpp>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

namespace kestrin::batch {
namespace {

namespace fs = std::filesystem;

// Returned while nothing has been analysed or merged yet. A field or file that fails after that
// gives 1 instead.
constexpr int kRefused = 2;

// Messages go to stderr, which leaves stdout free for a list or a table written to "-".
void say(const std::string& text) {
    std::fprintf(stderr, "kestrin-track: %s\n", text.c_str());
}

// Writes to stdout when the target is "-", otherwise replaces the file. The flush belongs to the
// test because fwrite may only fill a buffer, so a full disk or a closed pipe can show up as late
// as the flush.
bool writeOutput(const std::string& target, const std::string& text) {
    if (target == "-")
        return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
               std::fflush(stdout) == 0;
    return common::writeFileReplacing(target, text) == common::FileWriteResult::Ok;
}

// A path that names the same file however it is spelled. weakly_canonical resolves links in the
// part of the path that exists, so it also works for a file not written yet. On an error the path
// is only made absolute and tidied as text, without following links.
std::string canonicalOf(const std::string& path) {
    std::error_code code;
    const fs::path canonical = fs::weakly_canonical(path, code);
    return code ? fs::absolute(path, code).lexically_normal().string() : canonical.string();
}

// The one sample of --sample NAME: the inputs, folders expanded to their videos.
std::optional<std::vector<SheetSample>> commandLineSample(const ToolOptions& o) {
    // The id becomes part of the names of the sample's files, so it is checked before any input is
    // looked at.
    if (!usableSampleId(o.sample)) {
        say("--sample: '" + o.sample +
            "' cannot name the sample's files (a '/', '\\', control character, '.' or '..')");
        return std::nullopt;
    }
    SheetSample sample;
    sample.data.id = o.sample;
    bool ok = true;
    std::set<std::string> seen;
    // Adds one video or says why it cannot be. It clears ok instead of returning, so one run
    // reports every bad input. Duplicates are found by canonical path: "a.avi" and "./a.avi" count
    // as one video, which would otherwise be pooled twice.
    const auto add = [&](const std::string& video) {
        const common::InputFile check = common::checkInputFile(video);
        if (check != common::InputFile::Regular) {
            say(video + ": " + common::inputFileReason(check));
            ok = false;
        } else if (!seen.insert(canonicalOf(video)).second) {
            say(video + ": given twice as a field of sample " + o.sample);
            ok = false;
        } else {
            // Only the video is set, so fieldOptions leaves the command line's settings in force
            // for this field.
            SheetField field;
            field.video = video;
            sample.fields.push_back(field);
        }
    };
    for (const std::string& input : o.inputs) {
        std::error_code code;
        // An empty name, or a path that is_directory cannot examine, goes on to add(), which
        // reports the reason.
        if (!input.empty() && fs::is_directory(input, code)) {
            const std::vector<std::string> found = videosInFolder(input);
            if (found.empty()) {
                say(input + ": no video in this folder");
                ok = false;
            }
            for (const std::string& video : found)
                add(video);
        } else {
            add(input);
        }
    }
    // One bad input refuses the whole sample, since pooling the rest would give a result for fewer
    // fields than were asked for.
    if (!ok)
        return std::nullopt;
    return std::vector<SheetSample>{sample};
}

// Reads the sheet and says each refusal under the sheet's name. The result is empty when the file
// cannot be read, and otherwise whatever readSampleSheet returns.
std::optional<std::vector<SheetSample>> sheetSamples(const std::string& sheet) {
    std::string text;
    const common::InputFile check = common::readRegularFile(sheet, text);
    if (check != common::InputFile::Regular) {
        say(sheet + ": " + common::inputFileReason(check));
        return std::nullopt;
    }
    std::vector<SheetRefusal> refusals;
    // The sheet's own folder goes along with its text. A bare name such as "sheet.csv" has no
    // parent path, so "." stands in for it.
    const std::string folder = fs::path(sheet).parent_path().string();
    auto samples = readSampleSheet(text, folder.empty() ? "." : folder, &refusals);
    for (const SheetRefusal& refusal : refusals)
        say(sheet + ": " + describe(refusal));
    return samples;
}

// The limits for the pooled results: the built-in set when no file is named, the parsed file
// otherwise. It is empty, with the reason already said, when the file cannot be read or parsed.
std::optional<ReferenceLimits> limitsOf(const ToolOptions& o) {
    if (o.referenceLimits.empty())
        return whoSixthEditionLimits();
    std::string text, error;
    const common::InputFile check = common::readRegularFile(o.referenceLimits, text);
    if (check != common::InputFile::Regular) {
        say("--reference-limits " + o.referenceLimits + ": " + common::inputFileReason(check));
        return std::nullopt;
    }
    auto limits = parseReferenceLimits(text, o.referenceLimits, &error);
    if (!limits)
        say("--reference-limits " + o.referenceLimits + ": " + error);
    return limits;
}

// One field to analyse, with the settings that hold for it alone. Its index in the job list is
// also the index of its outcome.
struct Job {
    std::string video;
    TrackOptions options;
};

// A value given for the field in the sheet wins over the command line's. A value left out keeps
// the command line's.
TrackOptions fieldOptions(const TrackOptions& base, const SheetField& field) {
    TrackOptions own = base;
    if (field.grid)
        own.gridPixels = *field.grid;
    if (field.depth)
        own.chamberDepth = *field.depth;
    if (field.threshold)
        own.threshold = *field.threshold;
    if (field.method)
        own.method = *field.method;
    return own;
}

// Before any analysis: the fields' result files do not meet, a mirrored tree holds them all,
// and every folder and file to be written can be.
bool outputsFit(const ToolOptions& o, const std::vector<Job>& jobs, const std::string& folder,
                const std::vector<std::string>& sampleFiles) {
    // Cleared by each problem while the checks go on, so that one run lists as many of them as it
    // can.
    bool ok = true;
    std::vector<std::string> videos, bases;
    for (const Job& job : jobs) {
        videos.push_back(job.video);
        bases.push_back(outputBase(job.video, job.options));
    }
    std::vector<std::string> outputs = {o.summary, o.json};
    outputs.insert(outputs.end(), sampleFiles.begin(), sampleFiles.end());
    for (const std::string& problem : outputNameProblems(videos, bases, outputs)) {
        say("cannot write " + problem);
        ok = false;
    }
    // Keyed by canonical path so that two spellings of one target meet: "out/s.csv" and
    // "./out/s.csv" would have the second write replace the first.
    std::map<std::string, std::string> named; // absolute path -> as given
    for (const std::string& output : outputs) {
        // An output that was not asked for, or that goes to a standard stream, has no file of its
        // own to clash with.
        if (output.empty() || standardStreamOf(output) != 0)
            continue;
        const auto [it, fresh] = named.emplace(canonicalOf(output), output);
        if (!fresh) {
            say("cannot write " + output + ": the run writes " + it->second + " there too");
            ok = false;
        }
    }
    // Maps the base of the result files to the video that writes them. emplace keeps the first
    // video, so the message can name both.
    std::map<std::string, std::string> owner;
    // The samples' folder is put in first because the fields' results may all go elsewhere, and it
    // must be writable too.
    std::set<std::string> folders{folder};
    // Ends the check at once, before any folder is prepared, because the mirrored tree would have
    // no place to go.
    if (!o.track.mirrorRoot.empty() && o.track.outputFolder.empty()) {
        say("--mirror-tree needs --output");
        return false;
    }
    for (const Job& job : jobs) {
        if (!o.track.mirrorRoot.empty() && !isWithin(job.video, o.track.mirrorRoot)) {
            say(job.video + " does not lie within the mirrored tree " + o.track.mirrorRoot);
            ok = false;
        }
        const std::string link =
            linkBelow(o.track.outputFolder, outputBase(job.video, job.options));
        if (!link.empty()) {
            say(link + " is a symbolic link: the results of " + job.video +
                " would go outside the output folder");
            ok = false;
        }
        const std::string base = outputBase(job.video, job.options);
        std::error_code code;
        const auto [it, fresh] =
            owner.emplace(fs::absolute(base, code).lexically_normal().string(), job.video);
        if (!fresh) {
            say(it->second + " and " + job.video + " would write the same result files " + base +
                "*");
            ok = false;
        }
        // A base without a folder part lies in the current directory, which is prepared as ".".
        const fs::path parent = fs::path(base).parent_path();
        folders.insert(parent.empty() ? "." : parent.string());
    }
    // Runs even when a clash was found above, so unusable folders are reported in the same run.
    for (const std::string& f : folders) {
        const std::string error = prepareOutputFolder(f);
        if (!error.empty()) {
            say("cannot write the results: " + error);
            ok = false;
        }
    }
    // Only files named on the command line need this. The generated names, including the default
    // samples.csv, lie in the folder prepared above.
    for (const std::string* file : {&o.summary, &o.json, &o.samplesCsv}) {
        if (file->empty() || *file == "-")
            continue;
        const std::string error = prepareOutputFile(*file);
        if (!error.empty()) {
            say("cannot write the summary " + *file + ": " + error);
            ok = false;
        }
    }
    return ok;
}

std::vector<VideoOutcome> analyseJobs(std::vector<Job>& jobs, const ToolOptions& o,
                                      MemoryBudget& memory) {
    // Divides the cores between videos analysed side by side and the threads within each video.
    // Without a job count from the user, the usable cores are the starting point.
    const ThreadPlan plan =
        planThreads(o.jobs > 0 ? o.jobs : usableCores(), o.threads, jobs.size());
    // The setting holds for the whole process. Otherwise OpenCV could start threads of its own
    // inside each worker, on top of those in the plan.
    cv::setNumThreads(1);
    const std::vector<std::vector<int>> cpus = decoderCpus(plan, allowedCpusFromHere());
    // Sized before the workers start, so each one writes to its own elements and the vector never
    // moves under them. No lock is needed, and the order is that of the jobs whatever finishes
    // first.
    std::vector<VideoOutcome> outcomes(jobs.size());
    std::atomic<std::size_t> next{0};
    ProgressLine progress(jobs.size(), isatty(STDERR_FILENO) == 1, "fields");
    const auto work = [&](unsigned worker) {
        // The atomic increment hands each index to exactly one worker, and a worker stops at the
        // first index past the end. With 3 jobs and 2 workers, indices 0, 1 and 2 are analysed, 3
        // and 4 end the loops, and next is left at 5.
        for (std::size_t i = next++; i < jobs.size(); i = next++) {
            // A copy, so that values belonging to this worker do not get into the job.
            TrackOptions own = jobs[i].options;
            own.trackingThreads = static_cast<int>(plan.threadsPerVideo);
            own.decoderCpus = cpus[worker];
            // All videos draw on the same budget, so its limit covers the run and not each video
            // apart.
            own.memory = &memory;
            outcomes[i] = analyseVideo(jobs[i].video, own, [&](Stage s, int done, int total) {
                progress.stage(jobs[i].video, s, done, total);
            });
            progress.finished(outcomes[i]);
        }
    };
    common::runOnWorkers(plan.workers, work);
    progress.end();
    return outcomes;
}

// Brings an outcome into the form that sampleResult pools. The volume uses the settings held in
// the outcome and not the command line's, because a sheet can give each field its own chamber
// depth.
FieldCounts fieldCountsOf(const VideoOutcome& outcome) {
    FieldCounts field;
    field.name = outcome.input;
    field.summary = outcome.summary;
    field.who = outcome.who;
    field.meanCellsPerFrame = outcome.meanDetectionsPerFrame;
    field.volume = fieldVolumeOf(outcome.video.width, outcome.video.height,
                                 outcome.settings.micronsPerPixel, outcome.settings.chamberDepth);
    return field;
}

// Writes the sample's PDF if asked for, then its CSV and JSON. A failure is said and remembered
// but does not stop the files that follow.
bool writeSampleFiles(const SampleResult& sample, const std::string& folder, bool pdf) {
    bool ok = true;
    if (pdf) {
        const std::string error = writeSamplePage(
            samplePage(sample, std::string("kestrin-track ") + common::programVersion(),
                       common::isoUtcNow()),
            sampleReportName(folder, sample.data.id));
        if (!error.empty()) {
            say(error);
            ok = false;
        }
    }
    // Both texts are formatted before the first is written, because the list is built in full
    // before the loop starts.
    for (const auto& [name, text] :
         {std::make_pair(sampleCsvName(folder, sample.data.id), formatSampleCsv(sample)),
          std::make_pair(sampleJsonName(folder, sample.data.id), formatSampleJson(sample))})
        if (!writeOutput(name, text)) {
            say("cannot write the sample's file " + name);
            ok = false;
        }
    return ok;
}

} // namespace

bool wantsSamples(const ToolOptions& options) {
    return !options.sample.empty() || options.samples;
}

// The checks run from cheap to costly, and all refusals come before analyseJobs. From there on the
// run keeps going after a failure, so the fields and samples that worked still get their files.
int runSamples(ToolOptions& o) {
    if (!o.sample.empty() && o.samples && o.listSamples) {
        say("--list-samples lists every sample of the sheet: it does not go with --sample");
        return kRefused;
    }
    // The sheet is read as inputs[0] below, which relies on this check.
    if (o.samples && o.inputs.size() != 1) {
        say("--samples takes one sample sheet");
        return kRefused;
    }
    if (o.listSamples) {
        const std::optional<std::vector<SheetSample>> listed = sheetSamples(o.inputs[0]);
        if (!listed)
            return kRefused;
        std::string ids;
        for (const SheetSample& sample : *listed)
            ids += sample.data.id + "\n";
        return writeOutput("-", ids) ? 0 : 1;
    }
    const std::optional<ReferenceLimits> limits = limitsOf(o);
    std::optional<std::vector<SheetSample>> samples =
        o.samples ? sheetSamples(o.inputs[0]) : commandLineSample(o);
    // Tested together after both were read, so a bad limits file and a bad sheet are reported in
    // one run.
    if (!limits || !samples)
        return kRefused;
    if (o.samples && !o.sample.empty()) {
        // Narrowed down before the jobs are made, so the other samples' fields are neither checked
        // for output clashes nor analysed.
        const auto one = std::find_if(samples->begin(), samples->end(),
                                      [&](const SheetSample& s) { return s.data.id == o.sample; });
        if (one == samples->end()) {
            say("--sample " + o.sample + ": " + o.inputs[0] + " has no such sample");
            return kRefused;
        }
        samples = std::vector<SheetSample>{*one};
    }
    // The sample's files go to the output folder, or beside the sheet, or beside the first field.
    std::string folder = o.track.outputFolder;
    if (folder.empty())
        folder = fs::path(o.samples ? o.inputs[0] : samples->front().fields.front().video)
                     .parent_path()
                     .string();
    if (folder.empty())
        folder = ".";

    // Sample by sample and, within a sample, field by field. The pooling loop below walks the
    // outcomes in this same order, so the two must change together.
    std::vector<Job> jobs;
    for (const SheetSample& sample : *samples)
        for (const SheetField& field : sample.fields)
            jobs.push_back({field.video, fieldOptions(o.track, field)});
    // The names that writeSampleFiles will use, listed ahead so that outputsFit can find clashes.
    // A new kind of sample file has to be added in both places.
    std::vector<std::string> sampleFiles;
    for (const SheetSample& sample : *samples) {
        sampleFiles.push_back(sampleCsvName(folder, sample.data.id));
        sampleFiles.push_back(sampleJsonName(folder, sample.data.id));
        if (o.pdf)
            sampleFiles.push_back(sampleReportName(folder, sample.data.id));
    }
    const std::string samplesCsv =
        o.samplesCsv.empty() ? (fs::path(folder) / "samples.csv").string() : o.samplesCsv;
    if (o.samples)
        sampleFiles.push_back(samplesCsv);
    if (!outputsFit(o, jobs, folder, sampleFiles))
        return kRefused;

    // Read before the analysis takes memory of its own, since the budget may be given as a share
    // of what is available.
    const std::optional<std::uint64_t> available = availableMemoryBytes();
    const std::optional<std::uint64_t> budget = parseMemoryBudget(o.memoryBudget, available);
    if (!budget) {
        say("--memory-budget: '" + o.memoryBudget +
            "' is neither a byte count (4G, 500M) nor a share of the available memory (80%)");
        return kRefused;
    }
    MemoryBudget memory(*budget);
    const std::vector<VideoOutcome> outcomes = analyseJobs(jobs, o, memory);

    bool ok = true;
    // A failed video is left out without clearing ok here. It belongs to some sample, which the
    // pooling loop finds incomplete and reports.
    std::vector<SummaryRow> rows;
    for (const VideoOutcome& outcome : outcomes)
        if (outcome.ok)
            rows.push_back(summaryRowOf(outcome));
    if (!writeOutput(o.summary, formatSummaryCsv(rows))) {
        say("cannot write the summary " + o.summary);
        ok = false;
    }
    if (!o.json.empty() && !writeOutput(o.json, formatSummaryJson(rows))) {
        say("cannot write the summary " + o.json);
        ok = false;
    }

    std::vector<SampleResult> results;
    // Runs through all outcomes and is not reset between samples. With samples of 2 and 3 fields,
    // the first takes outcomes 0 and 1 and the second takes 2 to 4.
    std::size_t next = 0;
    for (const SheetSample& sample : *samples) {
        std::vector<FieldCounts> fields;
        bool complete = true;
        // Goes on to the last field even after a failed one. Leaving early would make the next
        // sample start at an outcome that is not its own.
        for (std::size_t k = 0; k < sample.fields.size(); ++k, ++next) {
            complete = complete && outcomes[next].ok;
            fields.push_back(fieldCountsOf(outcomes[next]));
        }
        // A pool without one of its fields would look like a full result, so the sample gets no
        // files and no row in the samples table.
        if (!complete) {
            say("sample " + sample.data.id + ": not pooled, a field was not analysed");
            ok = false;
            continue;
        }
        results.push_back(sampleResult(sample.data, fields, *limits));
        // The call stands before the && so that this sample's files are written even when
        // something earlier failed.
        ok = writeSampleFiles(results.back(), folder, o.pdf) && ok;
    }
    // Written with the samples that could be pooled, even if others are missing. The exit status
    // tells that it is not complete.
    if (o.samples && !writeOutput(samplesCsv, formatSamplesCsv(results))) {
        say("cannot write " + samplesCsv);
        ok = false;
    }
    return ok ? 0 : 1;
}

// All tables are read before any is merged, and the output is touched only when no problem was
// found.
int mergeSamples(const ToolOptions& o) {
    std::string error;
    // The same table under two names would bring its samples in twice.
    if (const auto twice = sameFileTwice(o.inputs)) {
        say(twice->first + " and " + twice->second +
            " are the same file; each samples table is merged once");
        return kRefused;
    }
    std::vector<SamplesTable> tables;
    for (const std::string& file : o.inputs) {
        SamplesTable table{file, {}};
        const common::InputFile check = common::readRegularFile(file, table.text);
        if (check != common::InputFile::Regular) {
            say(file + ": " + common::inputFileReason(check));
            return kRefused;
        }
        tables.push_back(std::move(table));
    }
    std::optional<std::vector<SheetSample>> sheet;
    // With a sheet to compare against, the merge is held to its samples. An unreadable sheet
    // refuses the merge, since nothing could then be checked against it.
    if (!o.expect.empty()) {
        sheet = sheetSamples(o.expect);
        if (!sheet)
            return kRefused;
    }
    const SampleMerge merge =
        sheet ? mergeSamplesAsSheet(tables, *sheet, o.expect) : mergeSamplesTables(tables);
    for (const std::string& problem : merge.problems)
        say(problem);
    // One problem is enough to stop. The target is not opened, so an earlier merged table stays as
    // it was.
    if (!merge.problems.empty()) {
        say(sheet ? "nothing merged: the samples tables must hold each sample of " + o.expect +
                        " once"
                  : std::string("nothing merged"));
        return kRefused;
    }
    if (!writeOutput(o.summary, merge.csv)) {
        say("cannot write " + o.summary);
        return 1;
    }
    return 0;
}

} // namespace kestrin::batch
