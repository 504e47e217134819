#pragma once

#include "calibration_guards.h"
#include "classification.h"
#include "frames.h"
#include "memory_budget.h"
#include "sample_report.h"
#include "tracker_settings.h"
#include "tracking.h"
#include "who_categories.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The analysis of many videos without a window, over the tracker's libraries.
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
    // report.
    SampleReportWriter sampleReport;
};

// The settings an analysis of `video` runs with: the window's defaults, the chosen values as
// the window stores them (structuring elements rebuilt as Apply does) and the region and
// initial frame. Empty, with `error` set, when the region does not fit the frame or the initial
// frame lies past the last one the window lets the user choose.
std::optional<TrackerSettings> settingsFor(const TrackOptions& options, const VideoInfo& video,
                                           std::string* error);

// Where the results of the video at `videoPath` go: its own path, or the same file name in
// the output folder, or with a mirror root the video's path relative to that root within the
// output folder (a video outside the root: its file name in the output folder). The result
// files are this path with their suffixes appended.
std::string outputBase(const std::string& videoPath, const std::string& outputFolder,
                       const std::string& mirrorRoot = {});
std::string outputBase(const std::string& videoPath, const TrackOptions& options);
// Whether the video lies within `root`, comparing their absolute paths as written.
bool isWithin(const std::string& videoPath, const std::string& root);
std::string trajectoriesFileName(const std::string& base); // base + "Trajectories.csv"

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
};

enum class Stage { Opening, ReadingFrames, AnalysingFrames, Saving };
// done and total count frames while reading and analysing, and are 0 otherwise.
using ProgressCallback = std::function<void(Stage stage, int done, int total)>;

// Opens, analyses and saves one video: the four files of the window's save plus the
// trajectories CSV, and with options.sampleReport the sample report after them. Never throws; a
// video that cannot be opened, reports fewer than two frames or no picture size, yields no frame,
// does not fit the options, makes the analysis fail, or whose files cannot all be written gives ok
// = false and the reason in `error`.
VideoOutcome analyseVideo(const std::string& videoPath, const TrackOptions& options,
                          const ProgressCallback& onProgress = {});

// The raw paths as CSV with a header: one line per track and analysed frame, x and y in
// pixels and micrometres, and the area of the track's contour in that frame (pixels^2).
// The precise method writes the sub-pixel positions, the pixels with three decimals, and a
// last column filled: 1 for a point interpolated across missed frames, else 0.
std::string formatTrajectories(const std::vector<Track>& tracks, float micronsPerPixel,
                               MeasurementMethod method = MeasurementMethod::Standard);

// One line of the batch summary.
struct SummaryRow {
    std::string file;
    int frames = 0;
    int tracks = 0;
    int staticCount = 0, lowCount = 0, midCount = 0, rapidCount = 0;
    double staticPercent = 0, lowPercent = 0, midPercent = 0, rapidPercent = 0;
    double totalMotility = 0, progressiveMotility = 0; // %
    double concentration = 0;                          // million cells per mL
    double meanCellsPerFrame = 0;
    std::string warnings;            // the calibration warnings joined with " | "; empty for none
    std::string method = "standard"; // methodName of the analysis
    // The WHO categories of the tracks, counts and % of the tracks.
    int rapidProgressiveCount = 0, slowProgressiveCount = 0, nonProgressiveCount = 0,
        immotileCount = 0;
    double rapidProgressivePercent = 0, slowProgressivePercent = 0, nonProgressivePercent = 0,
           immotilePercent = 0;
    // The exact Poisson 95 % interval of the concentration: of the cells per frame counted in
    // the whole frame, over the whole frame's volume.
    double concentrationLow = 0, concentrationHigh = 0;
    // How the row was made: the program's version, the frame rate used and the settings.
    std::string version;
    int fps = 0;
    int grid = 0;      // pixels per 0.1 mm
    double depth = 0;  // chamber depth, micrometres
    int radius = 0;    // structuring element, pixels
    int threshold = 0; // grey levels
    std::string roi;   // "XMIN,YMIN,XMAX,YMAX", inclusive pixels
    // WHO progressive motility (PR = rapid + slow) and total motility (PR + NP), % of the
    // tracks, from the 1-s progression.
    double whoProgressivePercent = 0, whoTotalMotilityPercent = 0;
};

SummaryRow summaryRowOf(const VideoOutcome& outcome);

// The column names of the summary CSV, in order.
const std::vector<std::string>& summaryColumns();

// CSV with the header line, LF line ends, the text fields (file, warnings, method, version,
// roi) quoted when they hold a comma, a quote or a line break, and guarded with a leading '
// when a spreadsheet would take them for a formula; percentages and cells per frame with 2
// decimals, the concentration and its bounds with 4, the depth as the shortest decimal; NA for
// a value that does not exist (every percentage and the bounds of a video without tracks).
std::string formatSummaryCsv(const std::vector<SummaryRow>& rows);
// The same rows as a JSON array of objects keyed by the column names; the text fields are
// strings, the others numbers, null for NA.
std::string formatSummaryJson(const std::vector<SummaryRow>& rows);

// Reads a summary CSV written by formatSummaryCsv. Empty, with `error` set, when the text does
// not start with the summary header, a line has another number of fields, a number field
// is not a number, or the method is neither "standard" nor "precise".
std::optional<std::vector<SummaryRow>> parseSummaryCsv(const std::string& text, std::string* error);

// Every video in `folder` (extensions .avi, .mp4, .mov, .mpg in any case) but the annotated
// videos this program writes, sorted by name; not recursive.
std::vector<std::string> videosInFolder(const std::string& folder);

} // namespace kestrin::batch
