#pragma once

#include "calibration_guards.h"
#include "classification.h"
#include "frames.h"
#include "memory_budget.h"
#include "output_choice.h"
#include "output_paths.h"
#include "sample_report.h"
#include "tracker_settings.h"
#include "tracking.h"
#include "who_categories.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The analysis of one video without a window, as the tracker session runs it.
namespace kestrin::batch {

// The bytes of a sample report's PDF; empty when it could not be drawn.
using SampleReportWriter = std::function<std::string(const SampleReportPage& page)>;

// What the user chose: the settings page's choices (with the window's defaults), the region,
// the initial frame and where the files go.
struct TrackOptions : SettingsChoices {
    std::optional<RegionOfInterest> roi; // the whole frame when not given
    int initialFrame = 0;
    std::string outputFolder;     // empty: the files go beside each video, as the window saves them
    std::string mirrorRoot;       // not empty: the output folder mirrors the videos' tree from here
    bool overwrite = false;       // replace the results of another input of the same name
    bool allowShort = false;      // analyse a video far short of the frames it promises
    int trackingThreads = 0;      // threads of one analysis; 0: the tracker's default
    std::vector<int> decoderCpus; // the CPUs the video decoder's own threads keep to; none: any
    MemoryBudget* memory = nullptr; // the frames of the videos running at once; none: no bound
    // Draws the sample report of a video, which is saved with its other files. None: no
    // report (whatever outputs.pdf says).
    SampleReportWriter sampleReport;
    // The files written beside the input record; those left out are removed from the set.
    OutputChoice outputs;
};

// The settings an analysis of `video` runs with: the window's defaults, the chosen values as
// the window stores them (structuring elements rebuilt as Apply does) and the region and
// initial frame. Empty, with `error` set, when the region does not fit the frame or the initial
// frame lies past the last one the window lets the user choose.
std::optional<TrackerSettings> settingsFor(const TrackOptions& options, const VideoInfo& video,
                                           std::string* error);

// outputBase of the video with the options' output folder and mirror root.
std::string outputBase(const std::string& videoPath, const TrackOptions& options);

// The outcome of one video.
struct VideoOutcome {
    std::string input; // the path as given
    bool ok = false;
    std::string error; // why the video was not analysed or not saved completely
    VideoInfo video;
    int framesRead = 0;
    int trackCount = 0;
    SampleSummary summary;
    WhoSummary who;
    SampleConcentrations concentrations;
    TrackerSettings settings; // what the analysis ran with
    float meanDetectionsPerFrame = 0.0f;
    std::vector<CalibrationWarning> warnings;
    MeasurementMethod method = MeasurementMethod::Standard;
    std::string saveWarning; // the files were written, but not as safely as they should be
    OutputChoice written;    // the files of the set, when ok
};

enum class Stage { Opening, ReadingFrames, AnalysingFrames, Saving };
// done and total count frames while reading and analysing, and are 0 otherwise.
using ProgressCallback = std::function<void(Stage stage, int done, int total)>;

// Opens, analyses and saves one video: the files of the window's save plus the trajectories
// CSV, and with options.sampleReport the sample report after them, as far as options.outputs
// chooses them, and the input record. Never throws; a
// video that cannot be opened, reports fewer than two frames or no picture size, yields no frame,
// does not fit the options, makes the analysis fail, or whose files cannot all be written gives ok
// = false and the reason in `error`.
VideoOutcome analyseVideo(const std::string& videoPath, const TrackOptions& options,
                          const ProgressCallback& onProgress = {});

} // namespace kestrin::batch
