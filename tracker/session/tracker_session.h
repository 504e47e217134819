#pragma once

#include "analysis_run.h"
#include "calibration_guards.h"
#include "frames.h"
#include "memory_budget.h"
#include "tracker_settings.h"

#include <optional>
#include <string>
#include <vector>

// The tracker's analyses as the window and the command-line tool both drive them: one analysis
// of a video is run once, the same way, and what it gives carries what it was made with.
namespace kestrin {

// Where an analysis runs: the memory it may take and the threads it may use.
struct AnalysisMachine {
    // The bytes the analyses running at once share (their frames and the detection's
    // look-ahead); none: no bound, and the look-ahead takes its default room.
    MemoryBudget* memory = nullptr;
    int threads = 0;              // as for AnalysisThreads::threads
    std::vector<int> decoderCpus; // the CPUs the decoder threads keep to; none: any
    // Asked for while the analysis runs, it ends the run without a result; none: never.
    const AnalysisCancel* cancel = nullptr;
    // The frames the result keeps (AnalysisThreads::framesKept).
    FramesKept framesKept = FramesKept::All;
};

// One analysis as it was made. Every file written and every number shown of an analysis comes
// from here, never from settings edited since.
struct AnalysisResult {
    TrackerSettings settings; // what the analysis ran with; its sampleInfo describes the sample
    VideoInfo video;          // the video it measured
    AnalysisRun run;          // frames, tracks, measurement input, measurement and warnings
};

// What analyseCapture gives: the result, or why there is none.
struct AnalysisOutcome {
    std::optional<AnalysisResult> result;
    // Why there is no result: the frames do not fit the budget (memoryShortfallMessage).
    std::string error;
    // The budget's bytes for the result's frames and look-ahead, held until the outcome goes:
    // taken for frames of three channels before the analysis, then only for the frames the
    // result keeps as they are (a grey plane takes a third, a frame not kept nothing).
    HeldMemory held;
    // The machine's cancel was requested while the analysis ran: no result, no error.
    bool cancelled = false;
};

// The one analysis sequence of a video: its frames must fit the budget (else the error, at
// once), then the look-ahead takes what the budget leaves beside them, up to what the
// machine's threads would hold, and the analysis runs with `settings`, which the result keeps.
AnalysisOutcome analyseCapture(VideoSource& capture, const TrackerSettings& settings,
                               const VideoInfo& video, const AnalysisMachine& machine,
                               const AnalysisProgress& progress = {});
// The same for a capture that is closed as soon as its frames are read.
AnalysisOutcome analyseCapture(VideoSource&& capture, const TrackerSettings& settings,
                               const VideoInfo& video, const AnalysisMachine& machine,
                               const AnalysisProgress& progress = {});

// Whether an analysis with `edited` would measure anything other than one with `applied`: any
// setting that reaches detection, tracking, calibration or the record, but the sample
// information, which describes the sample rather than how it is measured.
bool changesTheAnalysis(const TrackerSettings& applied, const TrackerSettings& edited);

// The window's analysis state: the settings as the user edits them and the last analysis with
// the settings it was made with.
class TrackerSession {
public:
    TrackerSession();

    // The settings the next analysis runs with, as the settings controls store them.
    TrackerSettings& settings() { return settings_; }
    const TrackerSettings& settings() const { return settings_; }

    // The last analysis; none before the first.
    const AnalysisResult* result() const { return result_ ? &*result_ : nullptr; }

    // Whether a setting was changed since the results were made (changesTheAnalysis).
    bool resultsOutOfDate() const;

    // A new video to analyse: the region becomes its whole frame, the initial frame 0 and the
    // sample information the default, since it described the last sample. The settings a lab
    // keeps for its microscope stay. True when an earlier video was analysed and a kept setting
    // differs from the defaults: the user should see that they carried over.
    bool startVideo(const VideoInfo& video);

    // The sample information of the settings and of the shown results: it changes no number.
    void setSampleInfo(const std::string& text);

    // Runs analyseCapture with the settings and keeps its result; the error, when there is none
    // (the earlier results are then gone as well). A cancelled analysis gives no error and
    // leaves the earlier results as they were (cancelled() tells): they are held until the new
    // ones are complete, so the machine's budget is to be taken with them in memory.
    std::string analyse(VideoSource& capture, const VideoInfo& video,
                        const AnalysisMachine& machine, const AnalysisProgress& progress = {});
    // Whether the last analyse() was cancelled.
    bool cancelled() const { return cancelled_; }

    // Removes track `index` from the results, measures the others again with the analysis's
    // own input and judges the calibration again. False, changing nothing, for no such track.
    bool deleteTrack(int index);
    // Gives the last deleted track back, with the measurement and the warnings as they were
    // before it went; its index, or -1 when no track was deleted since the analysis.
    int undoDeletion();
    bool canUndoDeletion() const { return !deletions_.empty(); }

private:
    TrackerSettings settings_;
    std::optional<AnalysisResult> result_;
    bool cancelled_ = false;
    // What each deletion since the analysis replaced, the last one last.
    struct Deletion {
        int index;
        std::vector<Track> tracks;
        Measurement measurement;
        std::vector<CalibrationWarning> warnings;
    };
    std::vector<Deletion> deletions_;
};

// "Settings kept from the last video: grid 120 pixels, depth 10 µm, objective 20x, radius 5,
// threshold 20, standard method", for the window to show after loading a new video.
std::string keptSettingsText(const TrackerSettings& settings);

} // namespace kestrin
