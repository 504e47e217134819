// The tracker session: one analysis sequence for the window and the tool, results that keep
// the settings they were made with, and the state a new video or a deletion leaves.
#include "tracker_session.h"

#include "memory_check.h"
#include "synth.h"
#include "temp_dir.h"
#include "video_check.h"

#include <gtest/gtest.h>

#include <opencv2/videoio.hpp>

#include <functional>
#include <string>
#include <vector>

namespace kestrin {
namespace {

using testing::TempDir;

// A generated video of `cells` cells, opened as the window opens it.
struct OpenVideo {
    // Stays open for the whole test, and several tests analyse it more than once, so each run has
    // to begin again at the start of the video.
    VideoSource capture;
    VideoInfo info;
};

// The fixed seed gives the same cells in each run of the tests, and the small frames keep the
// analyses short. A test asks for the number of cells it needs, but the number of tracks found is
// read from the result and not assumed to be equal.
OpenVideo openSynthetic(const std::string& path, int cells, int frames = 40) {
    synth::SampleOptions options;
    options.width = 240;
    options.height = 180;
    options.frameCount = frames;
    options.cellCount = cells;
    options.seed = 4;
    // FFV1 is a lossless codec, so compression does not blur the small cells.
    EXPECT_TRUE(synth::writeVideo(path, synth::renderFrames(synth::generateSample(options)),
                                  options.fps, synth::Codec::FFV1));
    OpenVideo video;
    // Not fatal, because an ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(openForAnalysis(video.capture, path, path, video.info), VideoCheck::Usable);
    return video;
}

TEST(TrackerSession, ChangesTheAnalysisSeesEverySettingButTheSampleInformation) {
    const TrackerSettings base = defaultTrackerSettings();
    // Each edit has to move its setting away from the default, since the edited copy is compared
    // with the defaults. A new setting that affects the analysis needs an entry here, or nothing
    // in this test notices when the comparison leaves it out.
    const std::vector<std::pair<const char*, std::function<void(TrackerSettings&)>>> edits = {
        {"threshold", [](TrackerSettings& s) { s.threshold = 60; }},
        {"grid", [](TrackerSettings& s) { setGridPixels(s, 60); }},
        {"radius", [](TrackerSettings& s) { setElementRadius(s, 7); }},
        {"elements",
         [](TrackerSettings& s) {
             // Rebuilds the elements at radius 7 and then sets the radius to 5 with no rebuild
             // after it, so that the case is about the elements themselves and not only the radius
             // number.
             setElementRadius(s, 7);
             rebuildStructuringElements(s);
             setElementRadius(s, 5);
         }},
        {"invert", [](TrackerSettings& s) { s.invertContrast = true; }},
        {"depth", [](TrackerSettings& s) { s.chamberDepth = 20.0f; }},
        {"objective", [](TrackerSettings& s) { s.objective = 40; }},
        {"region", [](TrackerSettings& s) { s.roi.xmax = 5; }},
        {"initial frame", [](TrackerSettings& s) { s.initialFrame = 3; }},
        {"method", [](TrackerSettings& s) { s.method = MeasurementMethod::Precise; }},
        {"head area", [](TrackerSettings& s) { s.headArea.maximum = 50.0; }},
    };
    for (const auto& [name, edit] : edits) {
        SCOPED_TRACE(name);
        // A fresh copy for each edit, so that one change cannot hide that another goes unnoticed.
        TrackerSettings edited = base;
        edit(edited);
        EXPECT_TRUE(changesTheAnalysis(base, edited));
    }
    TrackerSettings described = base;
    described.sampleInfo = "donor 7";
    EXPECT_FALSE(changesTheAnalysis(base, described));
    // Settings made by a separate call but with equal values must not count as a change.
    EXPECT_FALSE(changesTheAnalysis(base, defaultTrackerSettings()));
}

TEST(TrackerSession, ResultKeepsTheSettingsItWasMadeWithUntilTheNextAnalysis) {
    TempDir dir;
    OpenVideo video = openSynthetic(dir.file("a.avi"), 6);
    TrackerSession session;
    session.startVideo(video.info);
    // An empty string means that no error occurred. The check is fatal because the lines after it
    // dereference the result.
    ASSERT_EQ(session.analyse(video.capture, video.info, {}), "");
    ASSERT_NE(session.result(), nullptr);
    EXPECT_FALSE(session.resultsOutOfDate());
    // Refers into the session's result and is read only before the next analysis, which puts other
    // results in its place.
    const AnalysisRun& run = session.result()->run;
    EXPECT_FALSE(run.frames.empty());
    EXPECT_EQ(session.result()->video.path, video.info.path);

    // These edits go to the session's live settings. The result has its own copy, which still says
    // 120 pixels and threshold 20, and the difference between the two is what makes it out of
    // date.
    setGridPixels(session.settings(), 60);
    session.settings().threshold = 60;
    EXPECT_TRUE(session.resultsOutOfDate());
    EXPECT_EQ(session.result()->settings.gridPixels, 120);
    EXPECT_EQ(session.result()->settings.threshold, 20);
    // The scale is 100 microns divided by the grid's pixels: 100 / 120 is about 0.83 microns per
    // pixel. It has to stay at that value although the live grid is now 60, or the shown
    // measurements would no longer match their scale.
    EXPECT_FLOAT_EQ(session.result()->run.input.calibration.micronsPerPixel, 100.0f / 120);

    // The sample information reaches the shown results without a new analysis.
    session.setSampleInfo("donor 7");
    EXPECT_EQ(session.result()->settings.sampleInfo, "donor 7");

    ASSERT_EQ(session.analyse(video.capture, video.info, {}), "");
    EXPECT_FALSE(session.resultsOutOfDate());
    EXPECT_EQ(session.result()->settings.gridPixels, 60);
    // Only the new analysis takes up the edited grid: 100 / 60 is about 1.67 microns per pixel.
    EXPECT_FLOAT_EQ(session.result()->run.input.calibration.micronsPerPixel, 100.0f / 60);
}

// The same video is started twice, so what is cleared or kept comes from starting a video and not
// from a difference between two files.
TEST(TrackerSession, NewVideoClearsTheSampleAndKeepsTheMicroscope) {
    TempDir dir;
    OpenVideo first = openSynthetic(dir.file("a.avi"), 4);
    TrackerSession session;
    EXPECT_FALSE(session.startVideo(first.info)); // nothing was kept from an earlier video
    setGridPixels(session.settings(), 110);
    session.settings().initialFrame = 2;
    session.setSampleInfo("donor 7");
    ASSERT_EQ(session.analyse(first.capture, first.info, {}), "");

    // Returns true because a setting that is not the default, the grid of 110 pixels, was carried
    // over.
    EXPECT_TRUE(session.startVideo(first.info));
    EXPECT_EQ(session.settings().sampleInfo, defaultTrackerSettings().sampleInfo);
    EXPECT_EQ(session.settings().gridPixels, 110);
    // The initial frame and the region belong to one video and start afresh. The region's edge is
    // inclusive, so a frame 240 pixels wide gives 239.
    EXPECT_EQ(session.settings().initialFrame, 0);
    EXPECT_EQ(session.settings().roi.xmax, first.info.width - 1);
    EXPECT_NE(keptSettingsText(session.settings()).find("grid 110 pixels"), std::string::npos);

    // Defaults carried over are not worth a word.
    TrackerSession plain;
    // This session analyses without a video having been started, on untouched settings. The start
    // that follows returns false, although there was an earlier analysis, because everything
    // carried over equals the defaults.
    ASSERT_EQ(plain.analyse(first.capture, first.info, {}), "");
    EXPECT_FALSE(plain.startVideo(first.info));
}

TEST(TrackerSession, DeletionMeasuresAgainAndJudgesTheCalibrationAgain) {
    TempDir dir;
    OpenVideo video = openSynthetic(dir.file("a.avi"), 6);
    TrackerSession session;
    session.startVideo(video.info);
    ASSERT_EQ(session.analyse(video.capture, video.info, {}), "");
    const int before = static_cast<int>(session.result()->run.tracking.tracks.size());
    // At least two tracks are needed, so that one is left to measure after the deletion.
    ASSERT_GT(before, 1);
    // Looks the warning up afresh at each call, since a deletion changes the list. Without such a
    // warning it gives an empty text, which fails the comparisons below.
    const auto assessed = [&] {
        for (const CalibrationWarning& w : session.result()->run.warnings)
            if (w.issue == CalibrationIssue::FewCellsAssessed)
                return w.text;
        return std::string();
    };
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix. With 6 tracks the text has to begin with "Only 6 cells", and after one deletion with
    // "Only 5 cells".
    EXPECT_EQ(assessed().rfind("Only " + std::to_string(before) + " cells", 0), 0u) << assessed();
    ASSERT_TRUE(session.deleteTrack(0));
    // The totals have to be computed again from the remaining tracks, not just the track list
    // shortened.
    EXPECT_EQ(session.result()->run.measurement.summary.trackCount, before - 1);
    EXPECT_EQ(assessed().rfind("Only " + std::to_string(before - 1) + " cells", 0), 0u)
        << assessed();
    // An index past the end is refused, not clamped to the last track.
    EXPECT_FALSE(session.deleteTrack(before + 5));
}

TEST(TrackerSession, FramesLargerThanTheBudgetAreRefusedAndAFittingRunHoldsItsShare) {
    TempDir dir;
    OpenVideo video = openSynthetic(dir.file("a.avi"), 3, 20);
    const TrackerSettings settings = defaultTrackerSettings();
    const std::uint64_t frames = frameMemoryBytes(video.info);

    // One byte less than the frames need, which tests the exact limit.
    MemoryBudget tight(frames - 1);
    AnalysisMachine machine;
    // The machine only points to the budget, so the budget has to live longer than the run and
    // than an outcome that still holds a share of it.
    machine.memory = &tight;
    const AnalysisOutcome refused = analyseCapture(video.capture, settings, video.info, machine);
    EXPECT_FALSE(refused.result);
    EXPECT_EQ(refused.error, memoryShortfallMessage(frames, frames - 1));
    // A refused run must not keep a share, or later runs would find less memory than there is.
    EXPECT_FALSE(refused.held.holds());

    MemoryBudget roomy(frames * 4);
    machine.memory = &roomy;
    {
        // The block ends this outcome's life before the budget is asked for in full below. The
        // outcome itself holds the share, so it lasts as long as the frames it accounts for.
        const AnalysisOutcome done = analyseCapture(video.capture, settings, video.info, machine);
        ASSERT_TRUE(done.result);
        EXPECT_TRUE(done.held.holds());
        EXPECT_EQ(done.result->settings.threshold, settings.threshold);
        EXPECT_GE(roomy.peak(), frames);
    }
    // Given back with the outcome: the whole budget is free again (a share still held would
    // make this wait).
    EXPECT_TRUE(roomy.acquire(roomy.capacity()));
}

// A grey video's frames are kept as one plane each, and only those the result is to keep; the
// budget then holds the bytes of the frames kept (a grey frame takes a third of a BGR one)
// beside the look-ahead's, and the tracks are the same whatever is kept.
TEST(TrackerSession, TheBudgetHoldsOnlyTheFramesTheResultKeeps) {
    TempDir dir;
    OpenVideo video = openSynthetic(dir.file("a.avi"), 6, 40);
    TrackerSettings settings = defaultTrackerSettings();
    // The run is called without a session here, so no started video has set the region. The bounds
    // are inclusive: 0 to 239 and 0 to 179.
    settings.roi = {0, 0, video.info.width - 1, video.info.height - 1};
    const std::uint64_t framesBudgeted = frameMemoryBytes(video.info);
    // One byte per pixel: 240 x 180 = 43200 bytes for a grey frame. Both sides are widened before
    // the product is taken.
    const std::uint64_t plane = static_cast<std::uint64_t>(video.info.width) *
                                static_cast<std::uint64_t>(video.info.height);
    struct Case {
        FramesKept kept;
        int planesKept;
    };
    // Lives outside the loop, so that the tracks of the first case, which keeps all frames, are
    // the reference for the other two.
    std::vector<Track> firstTracks;
    for (const Case c :
         {Case{FramesKept::All, 40}, Case{FramesKept::Last, 1}, Case{FramesKept::None, 0}}) {
        SCOPED_TRACE(c.planesKept);
        // Four times the need leaves room for the look-ahead beside the frames.
        MemoryBudget budget(framesBudgeted * 4);
        AnalysisMachine machine;
        machine.memory = &budget;
        machine.threads = 2;
        machine.framesKept = c.kept;
        // Worked out from the same capacity, video and thread count as the run is given. The
        // thread count is fixed at 2 above, and the exact comparisons of the budget below depend
        // on these values agreeing.
        const std::uint64_t lookAhead =
            lookAheadRoomIn(budget.capacity(), framesBudgeted, video.info, machine.threads);
        const AnalysisOutcome done = analyseCapture(video.capture, settings, video.info, machine);
        ASSERT_TRUE(done.result);
        const std::vector<cv::Mat>& frames = done.result->run.frames;
        // The list keeps its full length in each case and a frame not kept is an empty image, so a
        // frame number still works as an index.
        ASSERT_EQ(frames.size(), 40u);
        int kept = 0;
        for (std::size_t f = 0; f < frames.size(); ++f) {
            if (frames[f].empty())
                continue;
            ++kept;
            EXPECT_EQ(frames[f].type(), CV_8UC1) << "frame " << f;
        }
        EXPECT_EQ(kept, c.planesKept);
        if (c.kept == FramesKept::Last) {
            EXPECT_FALSE(frames.back().empty());
        }
        // During the run the budget is charged for the whole video, even when few frames are kept
        // in the end.
        EXPECT_EQ(budget.peak(), framesBudgeted + lookAhead);
        // Afterwards only the kept planes and the look-ahead remain charged. For the last frame
        // alone that is 43200 bytes plus the look-ahead, and for all 40 it is 1728000 plus the
        // look-ahead.
        EXPECT_EQ(budget.held(), plane * static_cast<std::uint64_t>(c.planesKept) + lookAhead);
        EXPECT_EQ(done.held.bytes(), budget.held());

        const std::vector<Track>& tracks = done.result->run.tracking.tracks;
        // Fatal also because an empty list would leave the reference unset, and the next case
        // would then fill it and be compared with itself.
        ASSERT_FALSE(tracks.empty());
        if (firstTracks.empty())
            firstTracks = tracks;
        ASSERT_EQ(tracks.size(), firstTracks.size());
        for (std::size_t t = 0; t < tracks.size(); ++t)
            EXPECT_EQ(tracks[t].positions, firstTracks[t].positions) << "track " << t;
    }
}

// A cancel stops the run at the frame analysed after it was asked for, gives no result and no
// error, leaves the earlier results as they were and gives back the budget's share; asked for
// before the run, no frame is analysed. Threads 1 and 3 schedule the frames differently.
TEST(TrackerSession, ACancelledAnalysisStopsAtTheNextFrameAndKeepsTheEarlierResults) {
    TempDir dir;
    OpenVideo video = openSynthetic(dir.file("a.avi"), 5, 40);
    const std::uint64_t frames = frameMemoryBytes(video.info);
    struct Case {
        int threads;
        int cancelAt; // the analysed frame whose report asks for the cancel; 0: before the run
    };
    // Frame 7 is tried with one thread and with three, since the stopping point must not depend on
    // the scheduling. The other two cases are the ends: a cancel before the run and one at the
    // first frame.
    for (const Case c : {Case{1, 7}, Case{3, 7}, Case{3, 0}, Case{1, 1}}) {
        SCOPED_TRACE(std::to_string(c.threads) + " threads, cancel at " +
                     std::to_string(c.cancelAt));
        TrackerSession session;
        session.startVideo(video.info);
        ASSERT_EQ(session.analyse(video.capture, video.info, {}), "");
        const AnalysisResult* earlier = session.result();
        const std::size_t tracks = earlier->run.tracking.tracks.size();
        // Copying an image shares its pixels and keeps them alive. The address compared below
        // therefore cannot match by chance through memory that was freed and used again.
        const cv::Mat firstFrame = earlier->run.frames.front();

        MemoryBudget budget(frames * 4);
        AnalysisCancel cancel;
        AnalysisMachine machine;
        machine.memory = &budget;
        machine.threads = c.threads;
        machine.cancel = &cancel;
        if (c.cancelAt == 0)
            cancel.request();
        // Makes the cancelled run differ from the earlier one. If its result were taken over, the
        // grid below would read 60 and not 120.
        setGridPixels(session.settings(), 60);
        int lastAnalysed = 0;
        // The callback ignores the reports of the other phases, so that only analysed frames are
        // counted, and asks for the cancel from inside the run.
        const std::string error = session.analyse(video.capture, video.info, machine,
                                                  [&](AnalysisPhase phase, int done, int) {
                                                      if (phase != AnalysisPhase::AnalysingFrames)
                                                          return;
                                                      lastAnalysed = done;
                                                      if (done == c.cancelAt)
                                                          cancel.request();
                                                  });
        EXPECT_EQ(error, "");
        // A cancelled run returns the same empty error as a successful one, so this is the way to
        // tell them apart.
        EXPECT_TRUE(session.cancelled());
        // No report may follow the one that asked for the cancel: asked at frame 7, the last
        // number seen is 7. With 0 the request comes before the run, no frame is reported and the
        // count stays 0.
        EXPECT_EQ(lastAnalysed, c.cancelAt);
        ASSERT_EQ(session.result(), earlier);
        EXPECT_EQ(session.result()->settings.gridPixels, 120);
        EXPECT_EQ(session.result()->run.tracking.tracks.size(), tracks);
        EXPECT_EQ(session.result()->run.frames.front().data, firstFrame.data);
        EXPECT_TRUE(budget.acquire(budget.capacity()));

        // The next analysis runs whole.
        ASSERT_EQ(session.analyse(video.capture, video.info, {}), "");
        // The cancelled state belongs to the latest run and is cleared by one that completes.
        EXPECT_FALSE(session.cancelled());
        EXPECT_EQ(session.result()->settings.gridPixels, 60);
    }
}

// Deletions are undone last first, each giving back the track where it was with the totals
// and the warnings of before; a new analysis leaves nothing to undo.
TEST(TrackerSession, DeletionsAreUndoneLastFirst) {
    TempDir dir;
    OpenVideo video = openSynthetic(dir.file("a.avi"), 6);
    TrackerSession session;
    session.startVideo(video.info);
    ASSERT_EQ(session.analyse(video.capture, video.info, {}), "");
    // Puts the totals, each track's first frame and length in list order, and the warnings into
    // one text. A track put back at the wrong place, or a total not restored, therefore shows as a
    // difference.
    const auto state = [&] {
        const AnalysisRun& run = session.result()->run;
        std::string text = std::to_string(run.measurement.summary.trackCount) + " " +
                           std::to_string(run.measurement.trackParameters.size());
        for (const Track& t : run.tracking.tracks)
            text += " " + std::to_string(t.firstFrame) + ":" + std::to_string(t.positions.size());
        for (const CalibrationWarning& w : run.warnings)
            text += " | " + w.text;
        return text;
    };
    const std::string whole = state();
    ASSERT_GE(session.result()->run.tracking.tracks.size(), 3u);
    EXPECT_FALSE(session.canUndoDeletion());
    // With nothing to undo the answer is -1, which cannot be mistaken for a track's index.
    EXPECT_EQ(session.undoDeletion(), -1);
    ASSERT_TRUE(session.deleteTrack(1));
    const std::string afterOne = state();
    // Each index refers to the list as it was at that deletion. Of A, B, C, deleting 1 leaves A, C
    // and deleting 0 leaves C. Undoing in reverse puts A back at 0 and then B at 1; any other
    // order would misplace them.
    ASSERT_TRUE(session.deleteTrack(0));
    // A refused deletion must leave nothing to undo, so the next undo still answers 0.
    EXPECT_FALSE(session.deleteTrack(99));
    EXPECT_EQ(session.undoDeletion(), 0);
    EXPECT_EQ(state(), afterOne);
    EXPECT_EQ(session.undoDeletion(), 1);
    EXPECT_EQ(state(), whole);
    EXPECT_FALSE(session.canUndoDeletion());

    ASSERT_TRUE(session.deleteTrack(0));
    ASSERT_EQ(session.analyse(video.capture, video.info, {}), "");
    EXPECT_FALSE(session.canUndoDeletion());
    // The video and settings are unchanged, so the new analysis finds all tracks again, including
    // the one deleted before it.
    EXPECT_EQ(state(), whole);
}

} // namespace
} // namespace kestrin
