#include "video_analysis.h"

#include "analysis_run.h"
#include "atomic_file.h"
#include "cpu_budget.h"
#include "memory_check.h"
#include "result_set.h"
#include "save_results.h"
#include "text_format.h"
#include "tracker_session.h"
#include "trajectories.h"
#include "video_check.h"
#include "video_identity.h"
#include "view_flags.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace kestrin::batch {
namespace {

using common::formatted;

bool regionFits(const RegionOfInterest& roi, const VideoInfo& video) {
    return 0 <= roi.xmin && roi.xmin < roi.xmax && roi.xmax <= video.width - 1 && 0 <= roi.ymin &&
           roi.ymin < roi.ymax && roi.ymax <= video.height - 1;
}

// Opens the video as the window's load does; an empty string when it can be analysed, else
// the reason why not.
std::string openVideo(const std::string& videoPath, const TrackOptions& options,
                      kestrin::VideoSource& capture, VideoInfo& video) {
    // Any thread a reader starts while opening keeps to the analysis's share of CPUs.
    const NewThreadsOnCpus decoderThreads(options.decoderCpus);
    std::string reason;
    try {
        reason = videoCheckReason(
            openForAnalysis(capture, videoPath, outputBase(videoPath, options), video));
    } catch (const VideoModuleMissing& e) {
        return std::string(e.what()) + "; not analysed";
    }
    // The window shows such a video with its times as "-"; a batch has no speeds to give.
    if (reason.empty() && video.fps < 1)
        return "the video reports less than one frame per second, so its header cannot be "
               "right; not analysed";
    return reason;
}

AnalysisProgress frameProgressOf(const ProgressCallback& onProgress) {
    if (!onProgress)
        return {};
    return [&onProgress](AnalysisPhase phase, int done, int total) {
        onProgress(phase == AnalysisPhase::ReadingFrames ? Stage::ReadingFrames
                                                         : Stage::AnalysingFrames,
                   done, total);
    };
}

// The window's save, with the view as a load leaves it (every switch on except individual
// mode, the first track selected). A video given one thread saves on that thread alone.
SaveInput saveInputOf(const AnalysisResult& result, const std::string& input,
                      const TrackOptions& options, const InputIdentity* identity = nullptr) {
    const AnalysisRun& run = result.run;
    SaveInput save = saveInputFor(result.video, result.settings, run.frames, run.tracking,
                                  run.measurement, ViewFlags{}, 0);
    save.program = "kestrin-track";
    save.inputPath = input;
    save.parallel = options.trackingThreads != 1;
    save.threads = options.trackingThreads > 0 ? static_cast<unsigned>(options.trackingThreads)
                                               : usableCores();
    save.files = options.outputs.save;
    const std::string& base = result.video.path;
    if (options.outputs.trajectories)
        save.otherFiles.push_back(trajectoriesFileName(base));
    if (options.sampleReport)
        save.otherFiles.push_back(sampleReportFileName(base));
    save.otherFiles.push_back(inputRecordName(base));
    if (identity && !identity->sha256.empty())
        save.inputDigest = common::FileDigest{identity->sha256, identity->size};
    return save;
}

// That save, the trajectories, the sample report when one is asked for and the input record
// last, as one set published under `lock`; the files that were not written. A report that
// cannot be drawn is left out (and an earlier one removed with the set), its reason in `error`.
std::vector<std::string> saveFiles(const AnalysisResult& result, const TrackOptions& options,
                                   InputIdentity& input, ResultSetLock& lock, common::FileSet& set,
                                   VideoOutcome& outcome) {
    const VideoInfo& video = result.video;
    const AnalysisRun& run = result.run;
    const SaveInput save = saveInputOf(result, outcome.input, options, &input);
    set.guardedBy(lock.setLock());
    set.freeReplacedLater();
    addResultFiles(set, save);
    if (options.outputs.trajectories)
        set.add(trajectoriesFileName(video.path),
                formatTrajectories(run.tracking.tracks, result.settings.micronsPerPixel,
                                   result.settings.method));
    else
        set.remove(trajectoriesFileName(video.path));
    if (options.sampleReport) {
        const std::string pdf = options.sampleReport(sampleReportPageNow(save, run.warnings));
        if (pdf.empty()) {
            outcome.error = "The PDF report could not be drawn.";
            set.remove(sampleReportFileName(video.path));
        } else {
            set.add(sampleReportFileName(video.path), pdf);
        }
    }
    set.add(inputRecordName(video.path), formatInputRecord(input));
    return set.publish();
}

// The files of the set, written while its lock is held. The refusal or the files that could
// not be written, in the outcome's error.
bool saveAll(const AnalysisResult& result, InputIdentity& input, const TrackOptions& options,
             common::FileSet& set, VideoOutcome& outcome) {
    if (!withDigest(input)) {
        outcome.error = "cannot read " + input.path + " to its end";
        return false;
    }
    std::vector<std::string> failed;
    {
        ResultSetLock lock;
        outcome.error =
            claimResultSet(lock, result.video.path, input, options.overwrite, &outcome.saveWarning);
        if (!outcome.error.empty())
            return false;
        failed = saveFiles(result, options, input, lock, set, outcome);
    }
    // Once another run may have the set, the files it replaced are freed beside the rest of
    // this run (the frames' release among it).
    set.startRemovingReplaced();
    if (failed.empty())
        return outcome.error.empty();
    outcome.error = "could not write";
    for (const std::string& file : failed)
        outcome.error += " " + file;
    return false;
}

// The refusal, before any analysis, of results that would replace another input's.
std::string foreignResults(const std::string& base, InputIdentity& input, bool overwrite) {
    std::string error;
    const std::optional<InputIdentity> recorded = recordedInput(base, &error);
    if (!error.empty())
        return error;
    if (overwrite || !recorded || sameVideo(*recorded, input))
        return {};
    return foreignResultsMessage(base, *recorded, input);
}

VideoOutcome analyse(const std::string& videoPath, const TrackOptions& options,
                     const ProgressCallback& onProgress) {
    VideoOutcome outcome;
    outcome.input = videoPath;
    if (onProgress)
        onProgress(Stage::Opening, 0, 0);
    kestrin::VideoSource capture;
    outcome.error = openVideo(videoPath, options, capture, outcome.video);
    if (!outcome.error.empty())
        return outcome;
    const VideoInfo& video = outcome.video;
    std::optional<InputIdentity> input = identityOf(videoPath, &outcome.error);
    if (!input)
        return outcome;
    input->name = resultSetName(videoPath, options);
    outcome.error = foreignResults(video.path, *input, options.overwrite);
    if (!outcome.error.empty())
        return outcome;
    const std::optional<TrackerSettings> settings = settingsFor(options, video, &outcome.error);
    if (!settings)
        return outcome;
    // The frames must fit beside those of the videos running at the same time.
    AnalysisMachine machine;
    machine.memory = options.memory;
    machine.threads = options.trackingThreads;
    machine.decoderCpus = options.decoderCpus;
    machine.framesKept =
        framesDrawnBy(options.outputs.save, static_cast<bool>(options.sampleReport));
    // Made before the analysis, so that it goes after the frames: freeing the files its set
    // replaces runs while they are released.
    common::FileSet set;
    const AnalysisOutcome analysed =
        analyseCapture(std::move(capture), *settings, video, machine, frameProgressOf(onProgress));
    if (!analysed.result) {
        outcome.error = analysed.error + " (--memory-budget)";
        return outcome;
    }
    const AnalysisResult& result = *analysed.result;
    const AnalysisRun& run = result.run;
    outcome.framesRead = static_cast<int>(run.frames.size()); // kept or not
    if (run.frames.empty()) {
        outcome.error = formatted("no frame could be read from the initial frame %d on",
                                  result.settings.initialFrame);
        return outcome;
    }
    const int promised =
        std::clamp(video.frameCount - std::max(settings->initialFrame, 0), 0, kMaxStoredFrames);
    if (!options.allowShort && farShortOfPromise(outcome.framesRead, promised)) {
        outcome.error = formatted("the video yields %d of the %d frames it promises (it is cut or "
                                  "damaged); --allow-short analyses it as it is",
                                  outcome.framesRead, promised);
        return outcome;
    }
    outcome.trackCount = static_cast<int>(run.tracking.tracks.size());
    outcome.summary = run.measurement.summary;
    outcome.who = whoSummaryOf(run.measurement);
    outcome.concentrations = run.measurement.concentrations;
    outcome.settings = result.settings;
    outcome.meanDetectionsPerFrame = run.tracking.meanDetectionsPerFrame;
    outcome.warnings = run.warnings;
    outcome.method = result.settings.method;

    if (onProgress)
        onProgress(Stage::Saving, 0, 0);
    outcome.ok = saveAll(result, *input, options, set, outcome);
    outcome.written = options.outputs;
    outcome.written.pdf = static_cast<bool>(options.sampleReport);
    return outcome;
}

} // namespace

std::optional<TrackerSettings> settingsFor(const TrackOptions& options, const VideoInfo& video,
                                           std::string* error) {
    TrackerSettings settings = settingsFromChoices(options);

    settings.roi = options.roi.value_or(RegionOfInterest{0, 0, video.width - 1, video.height - 1});
    if (!regionFits(settings.roi, video)) {
        *error = formatted("the region of interest %d,%d,%d,%d does not fit the %d x %d frame",
                           settings.roi.xmin, settings.roi.ymin, settings.roi.xmax,
                           settings.roi.ymax, video.width, video.height);
        return std::nullopt;
    }
    const int lastInitialFrame = initialFrameMaximum(video.frameCount, settings.minTrackLength);
    if (options.initialFrame < 0 || options.initialFrame > lastInitialFrame) {
        *error = formatted("the initial frame %d lies past the last usable frame %d",
                           options.initialFrame, lastInitialFrame);
        return std::nullopt;
    }
    settings.initialFrame = options.initialFrame;
    return settings;
}

std::string outputBase(const std::string& videoPath, const TrackOptions& options) {
    return outputBase(videoPath, options.outputFolder, options.mirrorRoot);
}

VideoOutcome analyseVideo(const std::string& videoPath, const TrackOptions& options,
                          const ProgressCallback& onProgress) {
    try {
        return analyse(videoPath, options, onProgress);
    } catch (const std::exception& e) {
        VideoOutcome outcome;
        outcome.input = videoPath;
        outcome.error = std::string("the analysis failed: ") + e.what();
        return outcome;
    }
}

} // namespace kestrin::batch
