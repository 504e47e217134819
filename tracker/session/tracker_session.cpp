/*
 * Runs one analysis of a video within an optional memory budget and holds its result for later
 * edits. Both analyseCapture overloads share one template body, which ends in a result, an error
 * or a cancellation, and the session's analyse() turns that outcome into its own state. The result
 * carries a copy of its settings, so comparing it with the edited ones shows whether it is stale.
 * Each deletion pushes a snapshot that an undo pops, so a new result has to empty that stack.
 */
#include "tracker_session.h"

#include "cpu_budget.h"
#include "memory_check.h"
#include "text_format.h"
#include "track_deletion.h"

#include <utility>

namespace kestrin {
namespace {

bool sameElement(const cv::Mat& a, const cv::Mat& b) {
    // Size and type come first because cv::norm accepts only matrices that agree in both.
    if (a.size() != b.size() || a.type() != b.type())
        return false;
    // NORM_INF is the largest absolute difference, so 0 means that every value is equal; two empty
    // elements of one type count as the same.
    return a.empty() || cv::norm(a, b, cv::NORM_INF) == 0;
}

bool sameRegion(const RegionOfInterest& a, const RegionOfInterest& b) {
    return a.xmin == b.xmin && a.ymin == b.ymin && a.xmax == b.xmax && a.ymax == b.ymax;
}

// Whether the settings a lab keeps for its microscope and its method differ from the defaults.
bool keptSettingsDiffer(const TrackerSettings& settings) {
    TrackerSettings defaults = defaultTrackerSettings();
    // Region and initial frame belong to the video, so they are copied over to compare equal and
    // leave only the kept settings to decide.
    defaults.roi = settings.roi;
    defaults.initialFrame = settings.initialFrame;
    return changesTheAnalysis(defaults, settings);
}

// Capture is deduced as an lvalue or an rvalue, and std::forward hands that on, so runAnalysis can
// tell a borrowed source from one given up to it.
template <typename Capture>
AnalysisOutcome analysisOf(Capture&& capture, const TrackerSettings& settings,
                           const VideoInfo& video, const AnalysisMachine& machine,
                           const AnalysisProgress& progress) {
    AnalysisOutcome outcome;
    AnalysisThreads threads;
    threads.threads = machine.threads;
    threads.cancel = machine.cancel;
    threads.framesKept = machine.framesKept;
    // The CPU list is copied into the closure, which therefore does not depend on the machine's
    // lifetime; the limit lasts just while start() runs.
    if (!machine.decoderCpus.empty())
        threads.startDecoders = [cpus = machine.decoderCpus](const std::function<void()>& start) {
            const NewThreadsOnCpus limit(cpus);
            start();
        };
    // Stays 0 without a budget, which also keeps the shrinking below from applying.
    std::uint64_t frameBytes = 0;
    if (machine.memory != nullptr) {
        const std::uint64_t capacity = machine.memory->capacity();
        frameBytes = frameMemoryBytes(video, settings.initialFrame);
        if (frameBytes > capacity) {
            outcome.error = memoryShortfallMessage(frameBytes, capacity);
            return outcome;
        }
        const std::uint64_t lookAhead =
            lookAheadRoomIn(capacity, frameBytes, video, machine.threads);
        // Frames and look-ahead are taken as one hold before any frame is read.
        outcome.held = HeldMemory(*machine.memory, frameBytes + lookAhead);
        threads.lookAheadRoom = static_cast<std::size_t>(lookAhead);
    }
    AnalysisResult result;
    result.settings = settings;
    result.video = video;
    try {
        result.run =
            runAnalysis(std::forward<Capture>(capture), settings, video, progress, threads);
    } catch (const AnalysisCancelled&) {
        // Gives the bytes back now instead of when the caller drops the cancelled outcome.
        outcome.held = HeldMemory();
        outcome.cancelled = true;
        return outcome;
    }
    // The frames were budgeted with three channels and two more for the decoder.
    const std::uint64_t kept = storedFramesBytes(result.run.frames);
    // Leaves kept + look-ahead held: with 300 bytes budgeted for frames, 60 for look-ahead and 100
    // kept, 360 - (300 - 100) = 160. The test kept < frameBytes keeps the unsigned subtraction
    // from wrapping.
    if (outcome.held.holds() && kept < frameBytes)
        outcome.held.shrinkTo(outcome.held.bytes() - (frameBytes - kept));
    outcome.result = std::move(result);
    return outcome;
}

} // namespace

AnalysisOutcome analyseCapture(VideoSource& capture, const TrackerSettings& settings,
                               const VideoInfo& video, const AnalysisMachine& machine,
                               const AnalysisProgress& progress) {
    return analysisOf(capture, settings, video, machine, progress);
}

AnalysisOutcome analyseCapture(VideoSource&& capture, const TrackerSettings& settings,
                               const VideoInfo& video, const AnalysisMachine& machine,
                               const AnalysisProgress& progress) {
    // A named rvalue reference is itself an lvalue, so without std::move the source would be
    // passed on as a borrowed one.
    return analysisOf(std::move(capture), settings, video, machine, progress);
}

// Compares field by field: a setting missing from this list would leave resultsOutOfDate() and
// startVideo() blind to a change in it.
bool changesTheAnalysis(const TrackerSettings& a, const TrackerSettings& b) {
    return a.elementRadius != b.elementRadius || !sameElement(a.grayElement, b.grayElement) ||
           a.openingElementSize != b.openingElementSize ||
           !sameElement(a.openingElement, b.openingElement) || a.threshold != b.threshold ||
           a.invertContrast != b.invertContrast || a.minArea != b.minArea ||
           a.maxArea != b.maxArea || a.searchRadius != b.searchRadius ||
           a.trackLives != b.trackLives || a.minTrackLength != b.minTrackLength ||
           a.objective != b.objective || a.gridPixels != b.gridPixels ||
           a.micronsPerPixel != b.micronsPerPixel || a.chamberDepth != b.chamberDepth ||
           a.staticLimit != b.staticLimit || a.lowLimit != b.lowLimit || a.midLimit != b.midLimit ||
           !sameRegion(a.roi, b.roi) || a.initialFrame != b.initialFrame || a.method != b.method ||
           a.headArea.minimum != b.headArea.minimum || a.headArea.maximum != b.headArea.maximum;
}

TrackerSession::TrackerSession() : settings_(defaultTrackerSettings()) {}

bool TrackerSession::resultsOutOfDate() const {
    // Compares values, not edits, so setting a control back to its old value makes the results
    // current again.
    return result_ && changesTheAnalysis(result_->settings, settings_);
}

bool TrackerSession::startVideo(const VideoInfo& video) {
    const bool earlier = result_.has_value();
    settings_.initialFrame = 0;
    // The bounds are inclusive: a frame 640 pixels wide ends at column 639.
    settings_.roi = {0, 0, video.width - 1, video.height - 1};
    settings_.sampleInfo = defaultTrackerSettings().sampleInfo;
    return earlier && keptSettingsDiffer(settings_);
}

void TrackerSession::setSampleInfo(const std::string& text) {
    settings_.sampleInfo = text;
    // Updating the result's copy too keeps its label in step; undo leaves it alone, as snapshots
    // hold no settings.
    if (result_)
        result_->settings.sampleInfo = text;
}

std::string TrackerSession::analyse(VideoSource& capture, const VideoInfo& video,
                                    const AnalysisMachine& machine,
                                    const AnalysisProgress& progress) {
    AnalysisOutcome outcome = analyseCapture(capture, settings_, video, machine, progress);
    cancelled_ = outcome.cancelled;
    // Returns before result_ and deletions_ are touched. The empty string is also what success
    // gives, so callers need cancelled() to tell the two apart.
    if (cancelled_)
        return {};
    if (!outcome.result) {
        result_.reset();
        deletions_.clear();
        return outcome.error;
    }
    result_ = std::move(outcome.result);
    // The snapshots belong to the replaced run; undoing one would put its tracks into the new
    // result.
    deletions_.clear();
    return {};
}

bool TrackerSession::deleteTrack(int index) {
    if (!result_)
        return false;
    AnalysisRun& run = result_->run;
    // Copied first because the deletion changes tracks and measurement in place; dropped again if
    // the index is refused.
    Deletion before{index, run.tracking.tracks, run.measurement, run.warnings};
    // The qualifier is needed since the member function of the same name hides the free one.
    if (!kestrin::deleteTrack(run.tracking.tracks, run.measurement, index, run.input))
        return false;
    deletions_.push_back(std::move(before));
    std::vector<CalibrationWarning> warnings = calibrationWarnings(
        calibrationEvidenceOf(run.blobs, run.tracking, run.measurement.summary, result_->video,
                              static_cast<int>(run.frames.size())),
        result_->settings);
    // What reading the frames found does not change with the tracks.
    for (CalibrationWarning& warning : run.warnings)
        if (warning.issue == CalibrationIssue::DamagedFrames ||
            warning.issue == CalibrationIssue::VideoEndedEarly)
            warnings.push_back(std::move(warning));
    // Replaces the list whose reading warnings were just moved out; the snapshot has its own
    // copies.
    run.warnings = std::move(warnings);
    return true;
}

int TrackerSession::undoDeletion() {
    if (!result_ || deletions_.empty())
        return -1;
    Deletion& last = deletions_.back();
    AnalysisRun& run = result_->run;
    run.tracking.tracks = std::move(last.tracks);
    run.measurement = std::move(last.measurement);
    run.warnings = std::move(last.warnings);
    // Read before pop_back(), which destroys the element that last refers to.
    const int index = last.index;
    deletions_.pop_back();
    return index;
}

std::string keptSettingsText(const TrackerSettings& s) {
    return common::formatted(
        "Settings kept from the last video: grid %d pixels, depth %s \u00b5m, objective %dx, "
        "radius %d, threshold %d, %s method",
        s.gridPixels, common::shortestDecimal(s.chamberDepth).c_str(), s.objective, s.elementRadius,
        s.threshold, methodName(s.method));
}

} // namespace kestrin
