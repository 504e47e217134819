// Progress of an analysis: the core's callback, the tracker window's status bar, the tool's line.
#include "analysis_run.h"
#include "synth.h"
#include "tool_run.h"
#include "vPrincipal.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include <opencv2/videoio.hpp>

#include <sstream>
#include <utility>

namespace {

using namespace kestrin::testing;

QApplication& application() {
    static int argc = 1;
    static char name[] = "progress_test";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

std::string generatedVideo(const TempDir& dir, int frames) {
    kestrin::synth::SampleOptions options;
    options.width = 320;
    options.height = 240;
    options.frameCount = frames;
    options.cellCount = 4;
    const std::string path = dir.file("video.avi");
    EXPECT_TRUE(kestrin::synth::writeVideo(
        path, kestrin::synth::renderFrames(kestrin::synth::generateSample(options)), options.fps,
        kestrin::synth::Codec::FFV1));
    return path;
}

using Step = std::pair<kestrin::AnalysisPhase, std::pair<int, int>>;

// Reading and analysing go on together: each phase counts every frame once, in order, against
// the run's length, and no frame is reported analysed before it was reported read.
TEST(AnalysisProgress, EveryFrameReadAndAnalysedInOrder) {
    TempDir dir;
    const std::string path = generatedVideo(dir, 30);
    // From frame 22 on, 8 frames remain to be read; from frame 0 all 30.
    for (const int initialFrame : {0, 22}) {
        SCOPED_TRACE(initialFrame);
        kestrin::VideoSource capture(path, kestrin::VideoBackend::Ffmpeg);
        const kestrin::VideoInfo video = kestrin::readVideoInfo(capture, path);
        kestrin::TrackerSettings settings = kestrin::defaultTrackerSettings();
        settings.roi = {0, 0, video.width - 1, video.height - 1};
        settings.initialFrame = initialFrame;
        std::vector<Step> steps;
        const kestrin::AnalysisRun run = kestrin::runAnalysis(
            capture, settings, video, [&](kestrin::AnalysisPhase phase, int done, int total) {
                steps.push_back({phase, {done, total}});
            });
        const int n = 30 - initialFrame;
        ASSERT_EQ(static_cast<int>(run.frames.size()), n);
        std::vector<Step> reading, analysing, expectedReading, expectedAnalysing;
        int read = 0;
        for (const Step& step : steps) {
            if (step.first == kestrin::AnalysisPhase::ReadingFrames) {
                reading.push_back(step);
                read = step.second.first;
            } else {
                analysing.push_back(step);
                EXPECT_LE(step.second.first, read) << "analysed before it was read";
            }
        }
        for (int k = 1; k <= n; ++k) {
            expectedReading.push_back({kestrin::AnalysisPhase::ReadingFrames, {k, n}});
            expectedAnalysing.push_back({kestrin::AnalysisPhase::AnalysingFrames, {k, n}});
        }
        EXPECT_EQ(reading, expectedReading);
        EXPECT_EQ(analysing, expectedAnalysing);
    }
    EXPECT_EQ(kestrin::analysisProgressText(kestrin::AnalysisPhase::ReadingFrames, 37, 100),
              "Reading frames: 37 of 100");
    EXPECT_EQ(kestrin::analysisProgressText(kestrin::AnalysisPhase::AnalysingFrames, 1, 8),
              "Analysing frames: 1 of 8");
}

// A capture handed over is closed once its frames are read (its decoder's buffers go before
// the tracking); the analysis is the one of a capture the caller keeps.
TEST(AnalysisRun, HandedOverCaptureIsClosedAndGivesTheSameAnalysis) {
    TempDir dir;
    const std::string path = generatedVideo(dir, 30);
    kestrin::VideoSource kept(path, kestrin::VideoBackend::Ffmpeg),
        handedOver(path, kestrin::VideoBackend::Ffmpeg);
    const kestrin::VideoInfo video = kestrin::readVideoInfo(kept, path);
    kestrin::TrackerSettings settings = kestrin::defaultTrackerSettings();
    settings.roi = {0, 0, video.width - 1, video.height - 1};
    const kestrin::AnalysisRun expected = kestrin::runAnalysis(kept, settings, video);
    const kestrin::AnalysisRun run = kestrin::runAnalysis(std::move(handedOver), settings, video);
    EXPECT_TRUE(kept.isOpened());
    EXPECT_FALSE(handedOver.isOpened());
    ASSERT_EQ(run.frames.size(), expected.frames.size());
    ASSERT_EQ(run.frames.size(), 30u);
    ASSERT_EQ(run.tracking.tracks.size(), expected.tracking.tracks.size());
    ASSERT_FALSE(run.tracking.tracks.empty());
    for (std::size_t t = 0; t < run.tracking.tracks.size(); ++t)
        EXPECT_EQ(run.tracking.tracks[t].positions, expected.tracking.tracks[t].positions);
}

TEST(WindowProgress, TheStatusBarFollowsTheLoadAndEndsWithThePath) {
    application();
    TempDir dir;
    const std::string path = generatedVideo(dir, 30);
    Dialogs dialogs;
    dialogs.openFileName = [&](QWidget*, const QString&, const QString&, const QString&) {
        return QString::fromStdString(path);
    };
    QStringList boxes;
    dialogs.message = [&](const QString& text) { boxes << text; };
    vPrincipal window(dialogs, QString());
    QStringList shown;
    QObject::connect(window.statusBar(), &QStatusBar::messageChanged,
                     [&](const QString& text) { shown << text; });
    QTest::mouseClick(window.findChild<QPushButton*>("botonCargar"), Qt::LeftButton);
    ASSERT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();

    // Frames are analysed while later ones are read: each phase runs from its first frame to
    // its last, and a frame is read before it is analysed.
    const auto at = [&](const char* text) { return static_cast<int>(shown.indexOf(text)); };
    EXPECT_GE(at("Reading frames: 1 of 30"), 0);
    EXPECT_LT(at("Reading frames: 1 of 30"), at("Analysing frames: 1 of 30"));
    EXPECT_LT(at("Reading frames: 30 of 30"), at("Analysing frames: 30 of 30"));
    EXPECT_LT(at("Analysing frames: 1 of 30"), at("Analysing frames: 30 of 30"));
    EXPECT_EQ(window.statusBar()->currentMessage(), QString::fromStdString(path));
}

TEST(ToolProgress, ALineOnATerminalOnly) {
    TempDir dir, output;
    const std::string path = generatedVideo(dir, 30);
    const std::string command = shellQuoted(builtProgram("kestrin-track")) + " --output " +
                                shellQuoted(output.path()) + " --summary /dev/null " +
                                shellQuoted(path);
    // script(1) gives the tool a terminal and copies what it shows to standard output.
    const ToolRun terminal = runProgram("script", {"-qec", command, "/dev/null"});
    ASSERT_EQ(terminal.exitCode, 0) << terminal.out << terminal.err;
    EXPECT_NE(terminal.out.find("0 of 1 videos done; video.avi: Analysing frames: 30 of 30"),
              std::string::npos)
        << terminal.out;
    const ToolRun pipe = runProgram(builtProgram("kestrin-track"),
                                    {"--output", output.path(), "--summary", "/dev/null", path});
    ASSERT_EQ(pipe.exitCode, 0);
    // No progress in a pipe: what reaches standard error are the video's calibration warnings
    // (four cells are fewer than the class shares need), a line each.
    const std::string warning = "kestrin-track: " + path + ": warning: ";
    std::istringstream lines(pipe.err);
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count)
        EXPECT_EQ(line.rfind(warning, 0), 0u) << line;
    EXPECT_GE(count, 1);
    EXPECT_EQ(pipe.err.back(), '\n');
}

// A sample's fields are counted on the line as a batch's videos are, and a pipe gets only the
// fields' warnings.
TEST(ToolProgress, ASampleRunCountsItsFieldsOnATerminalOnly) {
    TempDir dir, output;
    const std::string path = generatedVideo(dir, 30);
    const std::string command = shellQuoted(builtProgram("kestrin-track")) + " --output " +
                                shellQuoted(output.path()) + " --summary /dev/null --sample S " +
                                shellQuoted(path);
    const ToolRun terminal = runProgram("script", {"-qec", command, "/dev/null"});
    ASSERT_EQ(terminal.exitCode, 0) << terminal.out << terminal.err;
    EXPECT_NE(terminal.out.find("0 of 1 fields done; video.avi: Analysing frames: 30 of 30"),
              std::string::npos)
        << terminal.out;
    EXPECT_NE(terminal.out.find("1 of 1 fields done"), std::string::npos) << terminal.out;
    const ToolRun pipe =
        runProgram(builtProgram("kestrin-track"),
                   {"--output", output.path(), "--summary", "/dev/null", "--sample", "S", path});
    ASSERT_EQ(pipe.exitCode, 0) << pipe.err;
    EXPECT_EQ(pipe.err.find("fields done"), std::string::npos) << pipe.err;
    EXPECT_EQ(pipe.err.find('\r'), std::string::npos);
    EXPECT_NE(pipe.err.find("kestrin-track: " + path + ": warning: "), std::string::npos)
        << pipe.err;
}

} // namespace
