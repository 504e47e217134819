/*
 * Takes one video from opening to a published set of result files, and turns finished outcomes
 * into summary rows that are written as CSV or JSON and read back from CSV. The analysis runs as a
 * chain of steps in which a non-empty error text ends the work early; success is decided last, by
 * the save. Checks on the file, the earlier results and the settings come before the frames are
 * analysed, so a refusal costs little. The summary functions share one column order, held in a
 * name list, a field list and fixed indices in the parser, and these must change together.
 */
#include "batch.h"

#include "analysis_run.h"
#include "atomic_file.h"
#include "build_info.h"
#include "count_interval.h"
#include "cpu_budget.h"
#include "csv_field.h"
#include "json_string.h"
#include "memory_check.h"
#include "outside_text.h"
#include "result_set.h"
#include "save_results.h"
#include "text_format.h"
#include "tracker_session.h"
#include "video_check.h"
#include "video_identity.h"
#include "view_flags.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

namespace kestrin::batch {
namespace {

namespace fs = std::filesystem;
using common::csvTextField;
using common::formatted;
using common::jsonString;

// The bounds are inclusive pixel indices: in a 640 x 480 frame 0,0,639,479 fits and 0,0,640,479
// does not. The strict comparisons between minimum and maximum also refuse a region only one pixel
// wide or high.
bool regionFits(const RegionOfInterest& roi, const VideoInfo& video) {
    return 0 <= roi.xmin && roi.xmin < roi.xmax && roi.xmax <= video.width - 1 && 0 <= roi.ymin &&
           roi.ymin < roi.ymax && roi.ymax <= video.height - 1;
}

// A number as the summary writes it; NA for a value that is not finite.
std::string number(double value, int decimals) {
    // Printed as they are, these values would read "nan" or "inf", which parseNumber refuses and
    // jsonNumber would not turn into null.
    if (!std::isfinite(value))
        return common::kMissingValue;
    return formatted("%.*f", decimals, value);
}

// JSON has no NA, so the missing value becomes null. Other text passes through unquoted and must
// already be a valid JSON number.
std::string jsonNumber(const std::string& csvNumber) {
    return csvNumber == common::kMissingValue ? "null" : csvNumber;
}

// The text holds commas, so the column has to count as text in isTextColumn; written raw into the
// CSV, one region would become four fields.
std::string roiText(const RegionOfInterest& roi) {
    return formatted("%d,%d,%d,%d", roi.xmin, roi.ymin, roi.xmax, roi.ymax);
}

// The fields of one row, as formatSummaryCsv writes them (the file name unquoted).
std::vector<std::string> fieldsOf(const SummaryRow& r) {
    // Entry i belongs to column i of summaryColumns, and parseSummaryCsv reads the same positions
    // by number. Percentages keep two decimals and concentrations four, so a row read back holds
    // rounded values: 33.3333 returns as 33.33.
    return {r.file,
            std::to_string(r.frames),
            std::to_string(r.tracks),
            std::to_string(r.staticCount),
            std::to_string(r.lowCount),
            std::to_string(r.midCount),
            std::to_string(r.rapidCount),
            number(r.staticPercent, 2),
            number(r.lowPercent, 2),
            number(r.midPercent, 2),
            number(r.rapidPercent, 2),
            number(r.totalMotility, 2),
            number(r.progressiveMotility, 2),
            number(r.concentration, 4),
            number(r.meanCellsPerFrame, 2),
            r.warnings,
            r.method,
            std::to_string(r.rapidProgressiveCount),
            std::to_string(r.slowProgressiveCount),
            std::to_string(r.nonProgressiveCount),
            std::to_string(r.immotileCount),
            number(r.rapidProgressivePercent, 2),
            number(r.slowProgressivePercent, 2),
            number(r.nonProgressivePercent, 2),
            number(r.immotilePercent, 2),
            number(r.concentrationLow, 4),
            number(r.concentrationHigh, 4),
            r.version,
            std::to_string(r.fps),
            std::to_string(r.grid),
            std::isfinite(r.depth) ? common::shortestDecimal(r.depth) : common::kMissingValue,
            std::to_string(r.radius),
            std::to_string(r.threshold),
            r.roi};
}

// The columns that hold text rather than numbers.
bool isTextColumn(const std::string& column) {
    // Both writers ask this to choose between quoting and raw output. A text column left out here
    // would be split at its commas in the CSV and stand unquoted in the JSON.
    return column == "file" || column == "warnings" || column == "method" || column == "version" ||
           column == "roi";
}

// Accepts exactly the names methodName gives for the two methods, case included. On a refusal
// *method keeps its old value.
bool parseMethod(const std::string& text, std::string* method) {
    for (const MeasurementMethod m : {MeasurementMethod::Standard, MeasurementMethod::Precise}) {
        if (text == methodName(m)) {
            *method = text;
            return true;
        }
    }
    return false;
}

// RFC 4180 records: fields split at commas, quoted fields may hold commas, doubled quotes and
// line breaks; CR LF and LF both end a record. Empty lines are skipped.
std::vector<std::vector<std::string>> csvRecords(const std::string& text) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    bool quoted = false;
    // Tells a record that has begun from an empty line. A line holding just "" sets it and gives a
    // record with one empty field, while a blank line leaves it false and gives none.
    bool any = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // A doubled quote stands for one quote character, and the extra step skips its second
            // half: "a""b" reads as a"b. This test must come before the one for a closing quote,
            // or the first half would end the field.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
            // Inside quotes commas and line breaks are plain content, so the separator tests below
            // must not see them.
            continue;
        }
        if (c == '"') {
            // A quote opens quoting at any place in a field, not just at its start: ab"c,d" gives
            // the single field abc,d.
            quoted = true;
            any = true;
        } else if (c == ',') {
            record.push_back(field);
            field.clear();
            any = true;
        } else if (c == '\n' || c == '\r') {
            // CR LF is consumed as one line end. A CR without LF ends the record too.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            if (any || !field.empty()) {
                record.push_back(field);
                records.push_back(record);
            }
            record.clear();
            field.clear();
            any = false;
        } else {
            field += c;
            any = true;
        }
    }
    // The last record may lack a line end. Text after a quote that is never closed is also kept
    // here, as the last field.
    if (any || !field.empty()) {
        record.push_back(field);
        records.push_back(record);
    }
    return records;
}

// The whole text must be one number within the range of int: "12" passes, "12.0", "12 " and the
// empty text do not. *value is written on success alone.
bool parseInt(const std::string& text, int* value) {
    if (text.empty())
        return false;
    // strtol sets errno on overflow but never clears it, so an error left by an earlier call would
    // make a good number look out of range.
    errno = 0;
    char* end = nullptr;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    // Text without digits leaves `end` at its start, which is not the terminator, so it fails here
    // as well. The comparison with the int limits matters where long is wider than int; elsewhere
    // errno reports the overflow.
    if (*end != '\0' || errno != 0 || parsed < INT_MIN || parsed > INT_MAX)
        return false;
    *value = static_cast<int>(parsed);
    return true;
}

// Reads back what number writes: the missing value becomes NaN and counts as success. A literal
// "nan", "inf" or an overflowing 1e999 is refused. On a refusal *value may already have been
// overwritten, so callers must go by the return value.
bool parseNumber(const std::string& text, double* value) {
    if (text == common::kMissingValue) {
        *value = std::nan("");
        return true;
    }
    if (text.empty())
        return false;
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    return *end == '\0' && std::isfinite(*value);
}

std::string lowerCase(std::string text) {
    // The parameter is unsigned char because tolower is undefined for negative values, which bytes
    // above 127 have where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Opens the video as the window's load does; an empty string when it can be analysed, else
// the reason why not.
std::string openVideo(const std::string& videoPath, const TrackOptions& options,
                      cv::VideoCapture& capture, VideoInfo& video) {
    // The decoder starts threads by the machine's CPU count; they keep to the analysis's share.
    const NewThreadsOnCpus decoderThreads(options.decoderCpus);
    // The thread limit above must be constructed before this call and lasts until the function
    // returns, so it covers the whole opening.
    const std::string reason = videoCheckReason(
        openForAnalysis(capture, videoPath, outputBase(videoPath, options), video));
    // The window shows such a video with its times as "-"; a batch has no speeds to give.
    if (reason.empty() && video.fps < 1)
        return "the video reports less than one frame per second, so its header cannot be "
               "right; not analysed";
    return reason;
}

// The video's path from `root`, both made absolute and normal as written.
fs::path relativePath(const std::string& videoPath, const std::string& root) {
    // Works on the text of the paths and follows no symbolic links. From /data, /data/a/v.avi
    // gives a/v.avi and /other/v.avi gives ../other/v.avi. The error_code overloads return an
    // empty path on failure instead of throwing.
    std::error_code code;
    const fs::path video = fs::absolute(videoPath, code).lexically_normal();
    fs::path base = fs::absolute(root, code).lexically_normal();
    // A trailing slash leaves an empty last element, which is dropped so that both spellings of a
    // folder compare alike. The root "/" has an empty file name too, but no relative part, and
    // stays as it is.
    if (base.has_relative_path() && base.filename().empty())
        base = base.parent_path(); // "/data/" as "/data"
    return video.lexically_relative(base);
}

// An empty callback stays empty, so the receiver can still test for it. The lambda holds a
// reference to `onProgress`, so it must not outlive the caller's callback; analyse uses it just
// for the duration of one call. Phases other than reading are reported as analysing.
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
SaveInput saveInputOf(const AnalysisResult& result, const std::string& input, int threads,
                      const InputIdentity* identity = nullptr) {
    const AnalysisRun& run = result.run;
    SaveInput save = saveInputFor(result.video, result.settings, run.frames, run.tracking,
                                  run.measurement, ViewFlags{}, 0);
    save.program = "kestrin-track";
    save.inputPath = input;
    // Exactly 1 turns parallel saving off; any other count, 0 included, leaves it on.
    save.parallel = threads != 1;
    // The digest is attached when one has been computed. Callers may pass no identity at all, or
    // one whose sha256 is still empty.
    if (identity && !identity->sha256.empty())
        save.inputDigest = common::FileDigest{identity->sha256, identity->size};
    return save;
}

// That save, the trajectories, the sample report when one is asked for and the input record
// last, as one set published under `lock`; the files that were not written. A report that
// cannot be drawn is left out (and an earlier one removed with the set), its reason in `error`.
std::vector<std::string> saveFiles(const AnalysisResult& result, const TrackOptions& options,
                                   InputIdentity& input, ResultSetLock& lock,
                                   VideoOutcome& outcome) {
    const VideoInfo& video = result.video;
    const AnalysisRun& run = result.run;
    const SaveInput save = saveInputOf(result, outcome.input, options.trackingThreads, &input);
    common::FileSet set;
    // The lock is owned by saveAll and has to stay alive until publish below has returned.
    set.guardedBy(lock.setLock());
    addResultFiles(set, save);
    set.add(trajectoriesFileName(video.path),
            formatTrajectories(run.tracking.tracks, result.settings.micronsPerPixel,
                               result.settings.method));
    if (options.sampleReport) {
        // The report is drawn before anything is published, so its failure can still change what
        // the set contains.
        const std::string pdf = options.sampleReport(sampleReportPageNow(save, run.warnings));
        if (pdf.empty()) {
            // This does not stop the save: the other files are still published, and saveAll then
            // reports failure because the error text is no longer empty.
            outcome.error = "The PDF report could not be drawn.";
            // Without the removal, the PDF of an earlier run would stay beside the new figures.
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
             VideoOutcome& outcome) {
    // The digest needs the file read to its end. Doing this before the claim keeps the lock free
    // during the read, and an unreadable file ends the save before any result is touched.
    if (!withDigest(input)) {
        outcome.error = "cannot read " + input.path + " to its end";
        return false;
    }
    ResultSetLock lock;
    // foreignResults looked before the analysis and held no lock, so results may have appeared
    // since. The claim therefore gets the input and the overwrite choice again, now together with
    // the lock. A claim may succeed and still leave a warning for the user.
    outcome.error =
        claimResultSet(lock, result.video.path, input, options.overwrite, &outcome.saveWarning);
    if (!outcome.error.empty())
        return false;
    const std::vector<std::string> failed = saveFiles(result, options, input, lock, outcome);
    // With every file written, success still depends on the error text, which saveFiles sets when
    // the report could not be drawn.
    if (failed.empty())
        return outcome.error.empty();
    // Replaces a report error that saveFiles may have left, then appends the names, as in "could
    // not write a.csv b.csv".
    outcome.error = "could not write";
    for (const std::string& file : failed)
        outcome.error += " " + file;
    return false;
}

// The refusal, before any analysis, of results that would replace another input's.
std::string foreignResults(const std::string& base, InputIdentity& input, bool overwrite) {
    std::string error;
    const std::optional<InputIdentity> recorded = recordedInput(base, &error);
    // A record that cannot be read refuses the video even when overwriting is allowed, because
    // this test comes before the one for `overwrite`.
    if (!error.empty())
        return error;
    // Three cases may go on: the user allows overwriting, no input is recorded for this base, or
    // the recorded input is the same video.
    if (overwrite || !recorded || sameVideo(*recorded, input))
        return {};
    return foreignResultsMessage(base, *recorded, input);
}

// Each failing step returns the outcome with its error text and whatever was filled in so far.
// `ok` is assigned at the very end, from saveAll, so an early return never reports success.
VideoOutcome analyse(const std::string& videoPath, const TrackOptions& options,
                     const ProgressCallback& onProgress) {
    VideoOutcome outcome;
    outcome.input = videoPath;
    if (onProgress)
        onProgress(Stage::Opening, 0, 0);
    cv::VideoCapture capture;
    outcome.error = openVideo(videoPath, options, capture, outcome.video);
    if (!outcome.error.empty())
        return outcome;
    const VideoInfo& video = outcome.video;
    std::optional<InputIdentity> input = identityOf(videoPath, &outcome.error);
    if (!input)
        return outcome;
    // Set before the identity is used, because the same object is compared in foreignResults and
    // later written into the input record.
    input->name = resultSetName(videoPath, options);
    outcome.error = foreignResults(video.path, *input, options.overwrite);
    if (!outcome.error.empty())
        return outcome;
    // Needs the opened video: the region is checked against its frame size and the initial frame
    // against its frame count.
    const std::optional<TrackerSettings> settings = settingsFor(options, video, &outcome.error);
    if (!settings)
        return outcome;
    // The frames must fit beside those of the videos running at the same time.
    AnalysisMachine machine;
    machine.memory = options.memory;
    machine.threads = options.trackingThreads;
    machine.decoderCpus = options.decoderCpus;
    // The capture is moved into the analysis and must not be used after this call.
    const AnalysisOutcome analysed =
        analyseCapture(std::move(capture), *settings, video, machine, frameProgressOf(onProgress));
    if (!analysed.result) {
        outcome.error = analysed.error + " (--memory-budget)";
        return outcome;
    }
    const AnalysisResult& result = *analysed.result;
    const AnalysisRun& run = result.run;
    outcome.framesRead = static_cast<int>(run.frames.size());
    // Having a result does not mean having frames: the analysis can finish although the decoder
    // delivered none. Stopping here avoids publishing an empty set over earlier results.
    if (run.frames.empty()) {
        outcome.error = formatted("no frame could be read from the initial frame %d on",
                                  result.settings.initialFrame);
        return outcome;
    }
    // The frames the header leaves from the initial frame on, capped at the number that can be
    // stored: 300 frames with initial frame 100 promise 200, if the cap allows it. The lower bound
    // of 0 absorbs a header count that is zero, negative or below the initial frame.
    const int promised =
        std::clamp(video.frameCount - std::max(settings->initialFrame, 0), 0, kMaxStoredFrames);
    if (!options.allowShort && farShortOfPromise(outcome.framesRead, promised)) {
        outcome.error = formatted("the video yields %d of the %d frames it promises (it is cut or "
                                  "damaged); --allow-short analyses it as it is",
                                  outcome.framesRead, promised);
        return outcome;
    }
    // The figures are copied before the save, so an outcome whose files could not be written still
    // carries them, with `ok` false.
    outcome.trackCount = static_cast<int>(run.tracking.tracks.size());
    outcome.summary = run.measurement.summary;
    outcome.who = whoSummaryOf(run.measurement);
    outcome.settings = result.settings;
    outcome.meanDetectionsPerFrame = run.tracking.meanDetectionsPerFrame;
    outcome.warnings = run.warnings;
    outcome.method = result.settings.method;

    if (onProgress)
        onProgress(Stage::Saving, 0, 0);
    outcome.ok = saveAll(result, *input, options, outcome);
    return outcome;
}

} // namespace

// Starts from the user's choices and adds what depends on the video. A refusal returns nothing and
// puts the reason in *error; on success *error is left alone.
std::optional<TrackerSettings> settingsFor(const TrackOptions& options, const VideoInfo& video,
                                           std::string* error) {
    TrackerSettings settings = settingsFromChoices(options);

    // Without a chosen region the whole frame is used; the maximum is the last pixel index, so 640
    // x 480 gives 0,0,639,479.
    settings.roi = options.roi.value_or(RegionOfInterest{0, 0, video.width - 1, video.height - 1});
    if (!regionFits(settings.roi, video)) {
        *error = formatted("the region of interest %d,%d,%d,%d does not fit the %d x %d frame",
                           settings.roi.xmin, settings.roi.ymin, settings.roi.xmax,
                           settings.roi.ymax, video.width, video.height);
        return std::nullopt;
    }
    // The limit depends on the minimum track length, so the choices must already be in `settings`.
    const int lastInitialFrame = initialFrameMaximum(video.frameCount, settings.minTrackLength);
    if (options.initialFrame < 0 || options.initialFrame > lastInitialFrame) {
        *error = formatted("the initial frame %d lies past the last usable frame %d",
                           options.initialFrame, lastInitialFrame);
        return std::nullopt;
    }
    settings.initialFrame = options.initialFrame;
    return settings;
}

// Without an output folder the results go beside the video. With folder out and mirror root /data,
// /data/a/v.avi becomes out/a/v.avi. With no mirror root, or for a video outside it, the file name
// alone is kept, giving out/v.avi, so equal names from different folders then share one base.
std::string outputBase(const std::string& videoPath, const std::string& outputFolder,
                       const std::string& mirrorRoot) {
    if (outputFolder.empty())
        return videoPath;
    if (!mirrorRoot.empty() && isWithin(videoPath, mirrorRoot))
        return (fs::path(outputFolder) / relativePath(videoPath, mirrorRoot)).string();
    return (fs::path(outputFolder) / fs::path(videoPath).filename()).string();
}

std::string outputBase(const std::string& videoPath, const TrackOptions& options) {
    return outputBase(videoPath, options.outputFolder, options.mirrorRoot);
}

// Whole path elements are compared, so /data2/v.avi is not within /data: its relative path starts
// with "..". The root itself, which gives ".", does not count as within, nor does a pair of paths
// with no relative path between them.
bool isWithin(const std::string& videoPath, const std::string& root) {
    const fs::path relative = relativePath(videoPath, root);
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

// The suffix is joined directly to the base, extension included: clip.avi gives
// clip.aviTrajectories.csv.
std::string trajectoriesFileName(const std::string& base) {
    return base + "Trajectories.csv";
}

// Turns an exception into an outcome with an error, so that one failing video need not end the
// batch. That outcome is a fresh one and holds the input and the error alone, not the figures
// gathered before the throw. Exceptions not derived from std::exception pass through.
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

// Writes one line per position of each track, in pixels and in microns. The method fixes the
// column count for the whole file, so each line must fit the header chosen here.
std::string formatTrajectories(const std::vector<Track>& tracks, float micronsPerPixel,
                               MeasurementMethod method) {
    const bool subPixel = method == MeasurementMethod::Precise;
    // The precise method flags the points interpolated across missed frames.
    std::string csv = subPixel ? "track,frame,x_px,y_px,x_um,y_um,area_px2,filled\n"
                               : "track,frame,x_px,y_px,x_um,y_um,area_px2\n";
    for (const Track& track : tracks) {
        // Sub-pixel positions are used only when there is one for each whole-pixel position;
        // otherwise the track falls back to whole pixels, and the index into exactPositions below
        // cannot run past its end.
        const bool exact = subPixel && track.exactPositions.size() == track.positions.size();
        for (std::size_t k = 0; k < track.positions.size(); ++k) {
            // `filled` and `contours` may be shorter than the positions. A missing flag counts as
            // not filled, and a missing or empty contour gives area 0.
            const bool filled = k < track.filled.size() && track.filled[k];
            const cv::Point& p = track.positions[k];
            const double area = k < track.contours.size() && !track.contours[k].empty()
                                    ? cv::contourArea(track.contours[k])
                                    : 0.0;
            // Positions belong to consecutive frames: a track starting at frame 12 has its
            // position k = 3 in frame 15.
            const int frame = track.firstFrame + static_cast<int>(k);
            if (exact) {
                const cv::Point2f& e = track.exactPositions[k];
                csv += formatted("%d,%d,%.3f,%.3f,%.4f,%.4f,%.1f,%d\n", track.label, frame,
                                 static_cast<double>(e.x), static_cast<double>(e.y),
                                 static_cast<double>(e.x) * micronsPerPixel,
                                 static_cast<double>(e.y) * micronsPerPixel, area, filled ? 1 : 0);
                continue;
            }
            // The product is formed in float and then widened, while the exact branch multiplies
            // in double, so the last printed digits of the two can differ.
            csv += formatted("%d,%d,%d,%d,%.4f,%.4f,%.1f", track.label, frame, p.x, p.y,
                             static_cast<double>(static_cast<float>(p.x) * micronsPerPixel),
                             static_cast<double>(static_cast<float>(p.y) * micronsPerPixel), area);
            // A track of the precise method that fell back to whole pixels still needs the eighth
            // field, as the header names it.
            csv += subPixel ? formatted(",%d\n", filled ? 1 : 0) : std::string("\n");
        }
    }
    return csv;
}

SummaryRow summaryRowOf(const VideoOutcome& outcome) {
    const SampleSummary& s = outcome.summary;
    const WhoSummary& who = outcome.who;
    // Shares of no tracks do not exist; the tracker's summary holds 0 for them.
    const bool shares = outcome.trackCount > 0;
    // NaN makes the writers show NA in CSV and null in JSON, which keeps "no tracks" apart from a
    // true 0 percent.
    const auto share = [shares](double percent) { return shares ? percent : std::nan(""); };
    const TrackerSettings& settings = outcome.settings;
    const CountInterval interval = concentrationInterval(s.concentration, s.trackCount);
    SummaryRow row;
    row.file = outcome.input;
    row.frames = outcome.framesRead;
    row.tracks = outcome.trackCount;
    row.staticCount = s.staticCount;
    row.lowCount = s.lowCount;
    row.midCount = s.midCount;
    row.rapidCount = s.rapidCount;
    row.staticPercent = share(s.staticPercent);
    row.lowPercent = share(s.lowPercent);
    row.midPercent = share(s.midPercent);
    row.rapidPercent = share(s.rapidPercent);
    row.totalMotility = share(s.motilePercent);
    row.progressiveMotility = share(s.progressivePercent);
    row.concentration = s.concentration;
    row.meanCellsPerFrame = outcome.meanDetectionsPerFrame;
    row.warnings = joinedWarnings(outcome.warnings);
    row.method = methodName(outcome.method);
    row.rapidProgressiveCount = who.rapidProgressive;
    row.slowProgressiveCount = who.slowProgressive;
    row.nonProgressiveCount = who.nonProgressive;
    row.immotileCount = who.immotile;
    row.rapidProgressivePercent = who.rapidProgressivePercent;
    row.slowProgressivePercent = who.slowProgressivePercent;
    row.nonProgressivePercent = who.nonProgressivePercent;
    row.immotilePercent = who.immotilePercent;
    row.concentrationLow = interval.lower;
    row.concentrationHigh = interval.upper;
    // The version of the running program. Rows read by parseSummaryCsv keep the version stored in
    // the file instead.
    row.version = common::programVersion();
    row.fps = outcome.video.fps;
    row.grid = settings.gridPixels;
    row.depth = settings.chamberDepth;
    row.radius = settings.elementRadius;
    row.threshold = settings.threshold;
    row.roi = roiText(settings.roi);
    return row;
}

// The order is part of the file format: parseSummaryCsv demands an identical header, so adding,
// renaming or moving a column makes existing summaries unreadable. fieldsOf, isTextColumn and the
// parser's indices have to follow any change. The list is built once, so the returned reference
// stays valid.
const std::vector<std::string>& summaryColumns() {
    static const std::vector<std::string> columns = {"file",
                                                     "frames",
                                                     "tracks",
                                                     "static",
                                                     "low",
                                                     "mid",
                                                     "rapid",
                                                     "static_pct",
                                                     "low_pct",
                                                     "mid_pct",
                                                     "rapid_pct",
                                                     "total_motility_pct",
                                                     "progressive_motility_pct",
                                                     "concentration_M_per_mL",
                                                     "mean_cells_per_frame",
                                                     "warnings",
                                                     "method",
                                                     "rapid_progressive",
                                                     "slow_progressive",
                                                     "non_progressive",
                                                     "immotile",
                                                     "rapid_progressive_pct",
                                                     "slow_progressive_pct",
                                                     "non_progressive_pct",
                                                     "immotile_pct",
                                                     "concentration_low_M_per_mL",
                                                     "concentration_high_M_per_mL",
                                                     "version",
                                                     "fps",
                                                     "grid",
                                                     "depth",
                                                     "radius",
                                                     "threshold",
                                                     "roi"};
    return columns;
}

std::string formatSummaryCsv(const std::vector<SummaryRow>& rows) {
    std::string csv;
    // The text is empty just for the first column, which therefore gets no comma before it.
    for (const std::string& column : summaryColumns())
        csv += (csv.empty() ? "" : ",") + column;
    csv += "\n";
    for (const SummaryRow& row : rows) {
        const std::vector<std::string> fields = fieldsOf(row);
        // Text fields are made well-formed UTF-8 before quoting, since a file name can hold
        // arbitrary bytes. Numbers go out as fieldsOf formatted them.
        for (std::size_t i = 0; i < fields.size(); ++i)
            csv += (i == 0 ? "" : ",") + (isTextColumn(summaryColumns()[i])
                                              ? csvTextField(common::wellFormedUtf8(fields[i]))
                                              : fields[i]);
        csv += "\n";
    }
    return csv;
}

// Uses the same fields as the CSV, so both forms show the same rounded numbers, here keyed by
// column name.
std::string formatSummaryJson(const std::vector<SummaryRow>& rows) {
    const std::vector<std::string>& columns = summaryColumns();
    std::string json = "[";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::vector<std::string> fields = fieldsOf(rows[r]);
        json += r == 0 ? "\n  {" : ",\n  {";
        for (std::size_t i = 0; i < fields.size(); ++i)
            json += (i == 0 ? "" : ", ") + jsonString(columns[i]) + ": " +
                    (isTextColumn(columns[i]) ? jsonString(fields[i]) : jsonNumber(fields[i]));
        json += "}";
    }
    // No rows give "[]"; otherwise the closing bracket gets a line of its own after the last
    // object.
    json += rows.empty() ? "]\n" : "\n]\n";
    return json;
}

// All or nothing: one bad row rejects the whole text. The header must equal summaryColumns
// exactly, which is what allows the fields to be read by fixed index.
std::optional<std::vector<SummaryRow>> parseSummaryCsv(const std::string& text,
                                                       std::string* error) {
    const std::vector<std::vector<std::string>> records = csvRecords(text);
    if (records.empty() || records[0] != summaryColumns()) {
        *error = "does not start with the summary header";
        return std::nullopt;
    }
    std::vector<SummaryRow> rows;
    for (std::size_t i = 1; i < records.size(); ++i) {
        const std::vector<std::string>& f = records[i];
        SummaryRow r;
        // The field count is checked before any index is used; a short row would otherwise be read
        // past its end.
        bool ok = f.size() == summaryColumns().size();
        if (ok) {
            r.file = f[0];
            // The chain stops at the first field that fails. The text columns 15, 27 and 33 need
            // no parsing and are copied after it.
            ok = parseInt(f[1], &r.frames) && parseInt(f[2], &r.tracks) &&
                 parseInt(f[3], &r.staticCount) && parseInt(f[4], &r.lowCount) &&
                 parseInt(f[5], &r.midCount) && parseInt(f[6], &r.rapidCount) &&
                 parseNumber(f[7], &r.staticPercent) && parseNumber(f[8], &r.lowPercent) &&
                 parseNumber(f[9], &r.midPercent) && parseNumber(f[10], &r.rapidPercent) &&
                 parseNumber(f[11], &r.totalMotility) &&
                 parseNumber(f[12], &r.progressiveMotility) &&
                 parseNumber(f[13], &r.concentration) && parseNumber(f[14], &r.meanCellsPerFrame) &&
                 parseMethod(f[16], &r.method) && parseInt(f[17], &r.rapidProgressiveCount) &&
                 parseInt(f[18], &r.slowProgressiveCount) &&
                 parseInt(f[19], &r.nonProgressiveCount) && parseInt(f[20], &r.immotileCount) &&
                 parseNumber(f[21], &r.rapidProgressivePercent) &&
                 parseNumber(f[22], &r.slowProgressivePercent) &&
                 parseNumber(f[23], &r.nonProgressivePercent) &&
                 parseNumber(f[24], &r.immotilePercent) &&
                 parseNumber(f[25], &r.concentrationLow) &&
                 parseNumber(f[26], &r.concentrationHigh) && parseInt(f[28], &r.fps) &&
                 parseInt(f[29], &r.grid) && parseNumber(f[30], &r.depth) &&
                 parseInt(f[31], &r.radius) && parseInt(f[32], &r.threshold);
            r.warnings = f[15];
            r.version = f[27];
            r.roi = f[33];
        }
        // The number counts records, with the header as 0, so the first data row is row 1. It can
        // differ from the line in the file, because blank lines are skipped and quoted fields may
        // span lines.
        if (!ok) {
            *error = formatted("row %zu is not a summary row", i);
            return std::nullopt;
        }
        rows.push_back(r);
    }
    return rows;
}

std::vector<std::string> videosInFolder(const std::string& folder) {
    static const std::vector<std::string> extensions = {".avi", ".mp4", ".mov", ".mpg"};
    std::vector<std::string> videos;
    std::error_code code;
    // Looks at the folder itself and not at its subfolders. A folder that cannot be opened gives
    // an empty list, just like one without videos.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, code)) {
        // The annotated videos of earlier runs are results, not samples.
        if (!entry.is_regular_file(code) || isAnnotatedVideoName(entry.path().filename().string()))
            continue;
        // Lower case lets CLIP.AVI match; extension() keeps the dot, as the list does.
        const std::string extension = lowerCase(entry.path().extension().string());
        if (std::find(extensions.begin(), extensions.end(), extension) != extensions.end())
            videos.push_back(entry.path().string());
    }
    // Directory order is unspecified, so sorting makes the list repeatable. It compares
    // characters, not numbers: 10.avi comes before 2.avi.
    std::sort(videos.begin(), videos.end());
    return videos;
}

} // namespace kestrin::batch
