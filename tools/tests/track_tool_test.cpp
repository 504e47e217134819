// kestrin-track against the tracker window's save, the libraries' own analysis, and bad input.
#include "analysis_run.h"
#include "batch.h"
#include "count_interval.h"
#include "memory_check.h"
#include "synth.h"
#include "tool_fixtures.h"
#include "tool_run.h"
#include "vPrincipal.h"
#include "who_categories.h"

#include <gtest/gtest.h>

#include <opencv2/core/version.hpp>

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>

#include <opencv2/videoio.hpp>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>

namespace {

namespace fs = std::filesystem;
using namespace kestrin::testing;
using kestrin::batch::SummaryRow;

// Qt allows one QApplication per process and needs it before the first widget, so it is built on
// the first call and shared by each later Window. Tests that only run the command line tool never
// create it.
QApplication& application() {
    // QApplication takes argc by reference and keeps using argv, so both must live as long as the
    // application does; static storage gives them that lifetime. The array ends in a null pointer,
    // as argv does in main.
    static int argc = 1;
    static char name[] = "track_tool_test";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// Works on a copy because the tracker window saves its results beside the video it loaded.
// copy_file throws when the target exists, so one TempDir can take one copy of the sample.
std::string copyOfSample(const TempDir& dir) {
    const std::string copy = dir.file("sample.avi");
    fs::copy_file(KESTRIN_SAMPLE_VIDEO, copy);
    return copy;
}

// The suffixes are appended to the whole file name, extension included: sample.avi gives
// sample.aviTracks.csv. The trajectories table and the analysis record are not in this list; tests
// that need them name them directly.
const char* const kResultSuffixes[] = {"MotilityResults.xls", "TrajectoriesMap.bmp", "Tracking.avi",
                                       "MotilityData.dat", "Tracks.csv"};

// A parse failure is recorded without ending the test, and the caller then gets an empty object.
// Its members read as undefined or as the default passed to the conversion, so later expectations
// on concrete values fail too.
QJsonObject jsonObjectIn(const std::string& path) {
    QJsonParseError error{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromStdString(readFile(path)), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError)
        << path << ": " << error.errorString().toStdString();
    return document.object();
}

// The digest of a file by the system's own tool.
std::string sha256sumOf(const std::string& path) {
    // sha256sum prints the digest as 64 hexadecimal digits followed by the file name, so the first
    // 64 characters are the digest alone. With no output the result is an empty string, which
    // matches no recorded digest.
    const ToolRun run = runProgram("/usr/bin/sha256sum", {path});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out.substr(0, 64);
}

// The real tracker window, its open dialog answered with one file.
struct Window {
    // Read at the moment the window asks for a file, not when the callback is installed, so it can
    // change between loads.
    QString answer;
    // Collects the texts the window would otherwise show to the user. An empty list is how the
    // tests see that loading, applying and saving went without complaint.
    QStringList messages;
    // Declared last, so it is destroyed first: the callbacks it was given refer to the two members
    // above, which still exist while the window closes.
    std::unique_ptr<vPrincipal> window;

    // The callbacks capture this, so a Window has to stay at the address where it was built;
    // moving it would leave them pointing at the old object.
    Window() {
        application();
        Dialogs dialogs;
        dialogs.openFileName = [this](QWidget*, const QString&, const QString&, const QString&) {
            return answer;
        };
        dialogs.message = [this](const QString& text) { messages << text; };
        window = std::make_unique<vPrincipal>(dialogs, QString());
    }
    // Finds a child by object name and by type together, so a widget that was renamed or replaced
    // by another class in the form is reported here with its name.
    template <typename T> T* widget(const char* name) {
        T* found = window->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Goes through a simulated mouse click rather than a direct call to the handler, so the
    // button's own signal connection is part of what is tested.
    void click(const char* name) { QTest::mouseClick(widget<QPushButton>(name), Qt::LeftButton); }
    // The answer has to be set before the click, because the open dialog's callback reads it while
    // the click is being handled.
    void load(const std::string& path) {
        answer = QString::fromStdString(path);
        click("botonCargar");
    }
};

// The window bounds a video's frames as kestrin-track's default budget does (a share of the
// memory available) and refuses one beyond it with the tool's own words.
TEST(WindowMemory, AVideoBeyondTheBudgetIsRefusedWithTheToolsMessage) {
    // The need is computed from the sample's own properties, so the test holds for whatever size
    // the sample has. The same number then serves as the memory available, the base of the budget
    // and the figure in the expected message.
    TempDir dir, output;
    const std::string video = copyOfSample(dir);
    kestrin::VideoSource capture(video, kestrin::VideoBackend::Ffmpeg);
    const std::uint64_t needed = kestrin::frameMemoryBytes(kestrin::readVideoInfo(capture, video));
    ASSERT_GT(needed, 0u);
    // Its default share of this is less than the frames need.
    const std::uint64_t available = needed;
    const std::uint64_t budget = kestrin::defaultMemoryBudget(available);
    // The refusal depends on this: were the default share the whole of the memory available, the
    // video would fit and the rest of the test would compare nothing.
    ASSERT_LT(budget, needed);

    Window refusing;
    // Must come before the load, since the limit matters while the video is being read. Afterwards
    // the refused video has left neither results nor a path behind, and exactly one message.
    refusing.window->setAvailableMemory([available] { return std::optional(available); });
    refusing.load(video);
    EXPECT_FALSE(refusing.window->hasAnalysisResults());
    EXPECT_TRUE(refusing.window->videoInfo().path.empty());
    ASSERT_EQ(refusing.messages.size(), 1);

    // The tool gets as an explicit byte count the same budget that the window derives from the
    // memory available. Both therefore refuse on the same two figures, and their messages can be
    // compared word for word.
    const ToolRun run = runProgram(builtProgram("kestrin-track"),
                                   {"--memory-budget", std::to_string(budget), "--jobs", "1",
                                    "--output", output.path(), video});
    EXPECT_EQ(run.exitCode, 1);
    // Standard error must be exactly the program and video prefix, a reason, and the option hint.
    // The size check comes before the subtractions below: a shorter text would make the unsigned
    // differences wrap. What lies between prefix and hint is the reason that the window has to
    // repeat.
    const std::string start = "kestrin-track: " + video + ": ";
    const std::string end = " (--memory-budget)\n";
    ASSERT_EQ(run.err.rfind(start, 0), 0u) << run.err;
    ASSERT_GT(run.err.size(), start.size() + end.size());
    ASSERT_EQ(run.err.compare(run.err.size() - end.size(), end.size(), end), 0) << run.err;
    const std::string toolReason =
        run.err.substr(start.size(), run.err.size() - start.size() - end.size());
    EXPECT_EQ(refusing.messages[0].toStdString(), "The video cannot be analysed: " + toolReason);
    EXPECT_EQ(toolReason, kestrin::memoryShortfallMessage(needed, budget));

    // Twice as much available leaves room for the frames.
    Window loading;
    loading.window->setAvailableMemory([available] { return std::optional(2 * available); });
    loading.load(video);
    EXPECT_TRUE(loading.messages.isEmpty()) << loading.messages.join("\n").toStdString();
    EXPECT_TRUE(loading.window->hasAnalysisResults());
}

struct SettingsCase {
    const char* name;
    // Null for the defaults: then Apply is not clicked either, and the results of the load itself
    // are saved.
    std::function<void(Window&)> setInWindow; // then Apply
    // Has to mirror setInWindow by hand. A setting changed on one side only shows up as differing
    // files.
    std::vector<std::string> options;         // the same settings for the tool
};

// GoogleTest finds this overload by the type's namespace and prints the case's name in failure
// messages; without it the parameter would be shown as raw bytes.
void PrintTo(const SettingsCase& c, std::ostream* os) {
    *os << c.name;
}

class FourFiles : public ::testing::TestWithParam<SettingsCase> {};

// The window loads the sample, takes the settings, applies and saves beside its copy; the tool
// analyses another copy into an output folder. The four files must be the same bytes.
TEST_P(FourFiles, AreTheBytesTheWindowSaves) {
    const SettingsCase& c = GetParam();
    // Window and tool get separate folders but the same file name, sample.avi, so the names of the
    // results agree and neither program can pick up or overwrite the other's files.
    TempDir windowDir, toolDir, output;
    Window w;
    w.load(copyOfSample(windowDir));
    ASSERT_TRUE(w.window->hasAnalysisResults());
    if (c.setInWindow) {
        c.setInWindow(w);
        w.click("aplicar1");
    }
    // Guards against a hollow pass: two analyses that found nothing would also write matching
    // files.
    ASSERT_FALSE(w.window->trackingResult().tracks.empty());
    // Saving comes last, and the message list is checked after it, so one check covers the load,
    // the apply and the save.
    w.click("botonGuardar");
    ASSERT_TRUE(w.messages.isEmpty()) << w.messages.join("\n").toStdString();

    std::vector<std::string> args = c.options;
    // The video goes last, after the case's options and the output folder. The tool writes there
    // under the video's file name plus a suffix, where the window writes next to the video.
    args.insert(args.end(), {"--output", output.path(), "--jobs", "1", copyOfSample(toolDir)});
    const ToolRun run = runProgram(builtProgram("kestrin-track"), args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char* suffix : kResultSuffixes) {
        SCOPED_TRACE(suffix);
        const std::string saved = readFile(windowDir.file(std::string("sample.avi") + suffix));
        // Two empty texts would compare equal, so the window's file must have content before the
        // comparison counts.
        ASSERT_FALSE(saved.empty());
        // Compared inside EXPECT_TRUE rather than with EXPECT_EQ, so that a mismatch does not
        // print whole binary files such as the annotated video.
        EXPECT_TRUE(readFile(output.file(std::string("sample.avi") + suffix)) == saved);
    }
    EXPECT_TRUE(fileExists(output.file("sample.aviTrajectories.csv")));

    // The two analysis records tell the same analysis of the same bytes, each by its program.
    const QJsonObject windowRecord = jsonObjectIn(windowDir.file("sample.aviAnalysis.json"));
    const QJsonObject toolRecord = jsonObjectIn(output.file("sample.aviAnalysis.json"));
    EXPECT_EQ(windowRecord["program"].toString(), "Kestrin");
    EXPECT_EQ(toolRecord["program"].toString(), "kestrin-track");
    // These members describe the analysis and must agree. The program name differs on purpose, and
    // the input's path differs because each side read its own copy, so the input is compared by
    // its digest.
    for (const char* member : {"version", "source_commit", "video", "frames_analysed",
                               "initial_frame", "method", "calibration", "settings", "results"})
        EXPECT_EQ(windowRecord[member], toolRecord[member]) << member;
    EXPECT_EQ(windowRecord["input"].toObject()["sha256"], toolRecord["input"].toObject()["sha256"]);
    EXPECT_EQ(windowRecord["input"].toObject()["path"].toString().toStdString(),
              windowDir.file("sample.avi"));
}

// The case name becomes part of the test name, so it has to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    WindowSettings, FourFiles,
    ::testing::Values(
        SettingsCase{"Defaults", nullptr, {}},
        SettingsCase{"Changed",
                     [](Window& w) {
                         // The sliders touch only xmin and ymax. The tool's region is given in
                         // full as xmin, ymin, xmax, ymax, so 20,0,639,400 repeats the two bounds
                         // that the window leaves at the edges of the 640 pixel wide sample.
                         w.widget<QSlider>("radiostrel")->setValue(4);
                         w.widget<QSlider>("umbralbinarizacion")->setValue(25);
                         w.widget<QSpinBox>("val_arista")->setValue(100);
                         w.widget<QDoubleSpinBox>("val_depth")->setValue(12.5);
                         w.widget<QSpinBox>("val_objetivo")->setValue(40);
                         w.widget<QTextEdit>("infoadicional")->setPlainText("bull 7\nday 2");
                         w.widget<QSlider>("xmin")->setValue(20);
                         w.widget<QSlider>("ymax")->setValue(400);
                     },
                     {"--radius", "4", "--threshold", "25", "--grid", "100", "--depth", "12.5",
                      "--objective", "40", "--info", "bull 7\nday 2", "--roi", "20,0,639,400"}}),
    [](const auto& info) { return std::string(info.param.name); });

// What the libraries give for one video with the default settings but the radius.
SummaryRow analysedDirectlyWith(const std::string& path, int radius) {
    // Gives the expected row by running the libraries in this process, with no stored numbers to
    // keep up to date. Filling the outcome and passing it to summaryRowOf uses the same row type
    // that the parser yields, so the two can be compared field by field.
    kestrin::VideoSource capture(path, kestrin::VideoBackend::Ffmpeg);
    const kestrin::VideoInfo video = kestrin::readVideoInfo(capture, path);
    kestrin::TrackerSettings settings = kestrin::defaultTrackerSettings();
    kestrin::setElementRadius(settings, radius);
    // Follows setElementRadius so that the structuring elements match the radius just chosen; with
    // the order reversed they would be built for the default one.
    kestrin::rebuildStructuringElements(settings);
    // The region's bounds are inclusive, so the whole frame ends at width - 1 and height - 1: 320
    // x 240 pixels give 0,0,319,239.
    settings.roi = {0, 0, video.width - 1, video.height - 1};
    const kestrin::AnalysisRun run = kestrin::runAnalysis(capture, settings, video);
    kestrin::batch::VideoOutcome outcome;
    outcome.input = path;
    outcome.framesRead = static_cast<int>(run.frames.size());
    outcome.trackCount = static_cast<int>(run.tracking.tracks.size());
    outcome.summary = run.measurement.summary;
    outcome.who = kestrin::whoSummaryOf(run.measurement);
    outcome.concentrations = run.measurement.concentrations;
    outcome.settings = settings;
    outcome.video = video;
    outcome.meanDetectionsPerFrame = run.tracking.meanDetectionsPerFrame;
    outcome.warnings = run.warnings;
    return kestrin::batch::summaryRowOf(outcome);
}

SummaryRow analysedDirectly(const std::string& path) {
    return analysedDirectlyWith(path, kestrin::defaultTrackerSettings().elementRadius);
}

// The lines of the tool's standard error that are not calibration warnings.
std::string withoutWarnings(const std::string& err) {
    // Walks the text line by line and keeps what is not a warning. For "a: warning: x\nfail" the
    // first line ends at 13 and is dropped; the search from 14 finds no newline, so the end is
    // clamped to the text's size and "fail" is kept. A kept line ends in a newline even if the
    // original did not.
    std::string kept;
    std::size_t start = 0;
    while (start < err.size()) {
        const std::size_t end = std::min(err.find('\n', start), err.size());
        const std::string line = err.substr(start, end - start);
        // Matching the colons as well keeps an error line about a file that merely has warning in
        // its name.
        if (line.find(": warning: ") == std::string::npos)
            kept += line + "\n";
        start = end + 1;
    }
    return kept;
}

// The parsed row went through text and the expected one did not, so a value may be off by half of
// its last written digit: 33.3333 is written as 33.33. Counts, texts and settings must match
// exactly. Shares that are not a number fail EXPECT_NEAR even against each other, so this is for
// videos with tracks.
void expectSameRow(const SummaryRow& parsed, const SummaryRow& expected) {
    EXPECT_EQ(parsed.file, expected.file);
    EXPECT_EQ(parsed.frames, expected.frames);
    EXPECT_EQ(parsed.tracks, expected.tracks);
    EXPECT_EQ(parsed.staticCount, expected.staticCount);
    EXPECT_EQ(parsed.lowCount, expected.lowCount);
    EXPECT_EQ(parsed.midCount, expected.midCount);
    EXPECT_EQ(parsed.rapidCount, expected.rapidCount);
    // Written with two decimals, the concentration with four.
    EXPECT_NEAR(parsed.staticPercent, expected.staticPercent, 0.005);
    EXPECT_NEAR(parsed.lowPercent, expected.lowPercent, 0.005);
    EXPECT_NEAR(parsed.midPercent, expected.midPercent, 0.005);
    EXPECT_NEAR(parsed.rapidPercent, expected.rapidPercent, 0.005);
    EXPECT_NEAR(parsed.totalMotility, expected.totalMotility, 0.005);
    EXPECT_NEAR(parsed.progressiveMotility, expected.progressiveMotility, 0.005);
    EXPECT_NEAR(parsed.concentration, expected.concentration, 0.00005);
    EXPECT_NEAR(parsed.meanCellsPerFrame, expected.meanCellsPerFrame, 0.005);
    EXPECT_EQ(parsed.warnings, expected.warnings);
    EXPECT_EQ(parsed.rapidProgressiveCount, expected.rapidProgressiveCount);
    EXPECT_EQ(parsed.slowProgressiveCount, expected.slowProgressiveCount);
    EXPECT_EQ(parsed.nonProgressiveCount, expected.nonProgressiveCount);
    EXPECT_EQ(parsed.immotileCount, expected.immotileCount);
    EXPECT_NEAR(parsed.rapidProgressivePercent, expected.rapidProgressivePercent, 0.005);
    EXPECT_NEAR(parsed.slowProgressivePercent, expected.slowProgressivePercent, 0.005);
    EXPECT_NEAR(parsed.nonProgressivePercent, expected.nonProgressivePercent, 0.005);
    EXPECT_NEAR(parsed.immotilePercent, expected.immotilePercent, 0.005);
    EXPECT_NEAR(parsed.concentrationLow, expected.concentrationLow, 0.00005);
    EXPECT_NEAR(parsed.concentrationHigh, expected.concentrationHigh, 0.00005);
    EXPECT_NEAR(parsed.whoProgressivePercent, expected.whoProgressivePercent, 0.005);
    EXPECT_NEAR(parsed.whoTotalMotilityPercent, expected.whoTotalMotilityPercent, 0.005);
    // Ties the parsed columns to one another. Values rounded separately can miss their sum by one
    // step of 0.01: two shares of 33.333 are written as 33.33 and add up to 66.66, while their sum
    // 66.667 is written as 66.67. The tolerance lets that one step through.
    EXPECT_NEAR(parsed.whoProgressivePercent,
                parsed.rapidProgressivePercent + parsed.slowProgressivePercent, 0.011);
    EXPECT_NEAR(parsed.whoTotalMotilityPercent, 100 - parsed.immotilePercent, 0.011);
    EXPECT_EQ(parsed.version, expected.version);
    EXPECT_EQ(parsed.fps, expected.fps);
    EXPECT_EQ(parsed.grid, expected.grid);
    EXPECT_EQ(parsed.depth, expected.depth);
    EXPECT_EQ(parsed.radius, expected.radius);
    EXPECT_EQ(parsed.threshold, expected.threshold);
    EXPECT_EQ(parsed.roi, expected.roi);
}

// A table that does not parse is reported with the parser's own reason and becomes an empty list.
// The callers assert the number of rows before they index, so they stop there.
std::vector<SummaryRow> parsedSummary(const std::string& csv) {
    std::string error;
    const auto rows = kestrin::batch::parseSummaryCsv(csv, &error);
    EXPECT_TRUE(rows) << error;
    return rows.value_or(std::vector<SummaryRow>{});
}

TEST(Batch, SummaryHoldsTheValuesOfEachSingleAnalysisInInputOrder) {
    TempDir videos, output;
    // Input order differs from name order, so a sorted or completion-ordered table shows.
    const std::vector<std::string> inputs = {generatedVideo(videos, "c.avi", 3),
                                             generatedVideo(videos, "a.avi", 4),
                                             generatedVideo(videos, "b.avi", 5)};
    // Three jobs for three videos let them finish in any order, which is what makes the check on
    // the row order meaningful.
    std::vector<std::string> args = {"--jobs",      "3",      "--output",
                                     output.path(), "--json", output.file("summary.json")};
    args.insert(args.end(), inputs.begin(), inputs.end());
    const ToolRun run = runProgram(builtProgram("kestrin-track"), args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(withoutWarnings(run.err), ""); // no progress line in a pipe

    // No --summary is given here, so the table arrives on standard output and must be free of any
    // other text to parse.
    const std::vector<SummaryRow> rows = parsedSummary(run.out);
    ASSERT_EQ(rows.size(), inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE(inputs[i]);
        const SummaryRow expected = analysedDirectly(inputs[i]);
        // Without a track the shares would be NA and the row comparison could not work, so a video
        // with nothing to find is caught first.
        EXPECT_GT(expected.tracks, 0);
        expectSameRow(rows[i], expected);
    }

    // The JSON holds the same rows, read by an independent parser.
    const QJsonDocument json =
        QJsonDocument::fromJson(QByteArray::fromStdString(readFile(output.file("summary.json"))));
    ASSERT_TRUE(json.isArray());
    ASSERT_EQ(json.array().size(), static_cast<int>(inputs.size()));
    for (int i = 0; i < json.array().size(); ++i) {
        const QJsonObject row = json.array()[i].toObject();
        EXPECT_EQ(row["file"].toString().toStdString(), inputs[static_cast<std::size_t>(i)]);
        EXPECT_EQ(row["tracks"].toInt(), rows[static_cast<std::size_t>(i)].tracks);
        // The reference is the row read back from the table, already rounded, and the tolerance is
        // far below its last digit. The JSON must therefore hold the rounded numbers of the table,
        // not finer ones.
        EXPECT_NEAR(row["concentration_M_per_mL"].toDouble(),
                    rows[static_cast<std::size_t>(i)].concentration, 1e-9);
        EXPECT_NEAR(row["progressive_motility_pct"].toDouble(),
                    rows[static_cast<std::size_t>(i)].progressiveMotility, 1e-9);
        EXPECT_EQ(row["warnings"].toString().toStdString(),
                  rows[static_cast<std::size_t>(i)].warnings);
        EXPECT_EQ(row["immotile"].toInt(), rows[static_cast<std::size_t>(i)].immotileCount);
        EXPECT_NEAR(row["concentration_high_M_per_mL"].toDouble(),
                    rows[static_cast<std::size_t>(i)].concentrationHigh, 1e-9);
        EXPECT_EQ(row["version"].toString().toStdString(), KESTRIN_PROJECT_VERSION);
        EXPECT_EQ(row["roi"].toString(), "0,0,319,239");
    }
}

TEST(Batch, MissingAndCorruptVideosAreReportedAndTheOthersAnalysed) {
    TempDir videos, output;
    const std::string first = generatedVideo(videos, "first.avi", 6);
    const std::string missing = videos.file("missing.avi");
    const std::string corrupt = videos.file("corrupt.avi");
    // The length is given because the bytes contain zeros, at which a string built from the
    // literal alone would stop, after five characters. The 24 bytes begin like an AVI file and
    // then turn into garbage, so the file exists and fails only when it is opened or decoded.
    ASSERT_TRUE(writeFile(corrupt, std::string("RIFF\x10\0\0\0AVI LIST garbage", 24)));
    const std::string last = generatedVideo(videos, "last.avi", 7);

    // The two bad files stand between the good ones, so the last video shows that a failure does
    // not end the batch.
    const ToolRun run = runProgram(builtProgram("kestrin-track"),
                                   {"--jobs", "2", "--output", output.path(), "--summary",
                                    output.file("summary.csv"), first, missing, corrupt, last});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.err.find(missing + ": no such file"), std::string::npos) << run.err;
    // Only the path is checked here, not the reason, whereas the reason for the absent file is
    // fixed.
    EXPECT_NE(run.err.find(corrupt + ": "), std::string::npos) << run.err;
    EXPECT_EQ(withoutWarnings(run.err).find(first), std::string::npos) << run.err;

    // Failed videos have no row at all, and the remaining rows keep their input order. The exit
    // code is the sign that the table is incomplete.
    const std::vector<SummaryRow> rows = parsedSummary(readFile(output.file("summary.csv")));
    ASSERT_EQ(rows.size(), 2u);
    expectSameRow(rows[0], analysedDirectly(first));
    expectSameRow(rows[1], analysedDirectly(last));
    for (const char* suffix : kResultSuffixes) {
        EXPECT_TRUE(fileExists(output.file(std::string("last.avi") + suffix))) << suffix;
        EXPECT_FALSE(fileExists(output.file(std::string("corrupt.avi") + suffix))) << suffix;
    }
}

// A copy of kestrin-track without OpenCV's MJPEG reader module beside it: a video FFmpeg does
// not read cannot be tried with that reader, which the error says, and the other videos are
// analysed as before.
TEST(Batch, AMissingMjpegReaderModuleIsReportedForTheVideosThatNeedIt) {
    TempDir videos, output, program;
    const std::string sound = generatedVideo(videos, "sound.avi", 6);
    const std::string corrupt = videos.file("corrupt.avi");
    ASSERT_TRUE(writeFile(corrupt, std::string("RIFF\x10\0\0\0AVI LIST garbage", 24)));
    const std::string copy = program.file("kestrin-track");
    std::filesystem::copy_file(builtProgram("kestrin-track"), copy);

    const ToolRun run = runProgram(
        copy, {"--output", output.path(), "--summary", output.file("summary.csv"), sound, corrupt});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.err.find(corrupt + ": the MJPEG reader libkestrin_mjpeg_reader.so is found "
                                     "neither beside the program nor in"),
              std::string::npos)
        << run.err;
    // The video that FFmpeg reads gives its ordinary row, so the absent module costs only the file
    // that needed it.
    const std::vector<SummaryRow> rows = parsedSummary(readFile(output.file("summary.csv")));
    ASSERT_EQ(rows.size(), 1u);
    expectSameRow(rows[0], analysedDirectly(sound));
}

// Radius 12 expects blobs of 86 to 864 px^2; the generated heads are about 45 px^2, which
// radius 5 suits. The warning goes to standard error and into the summary.
TEST(Batch, MismatchedRadiusIsWarnedOfOnStandardErrorAndInTheSummary) {
    TempDir videos, output;
    const std::string video = generatedVideo(videos, "heads.avi", 10);
    const ToolRun run = runProgram(builtProgram("kestrin-track"),
                                   {"--radius", "12", "--output", output.path(), video});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // All blobs fall outside the expected range at this radius, hence 100%. Standard error also
    // names a fitting radius, which a user can act on directly.
    const std::string warning = video + ": warning: 100% of the ";
    EXPECT_NE(run.err.find(warning), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("radius 5 would fit the median blob"), std::string::npos) << run.err;
    const std::vector<SummaryRow> rows = parsedSummary(run.out);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NE(rows[0].warnings.find("below it: the blobs are smaller than radius 12 expects"),
              std::string::npos)
        << rows[0].warnings;
    // The search above looks for one phrase; equality with the direct analysis at radius 12 covers
    // the entire column.
    EXPECT_EQ(rows[0].warnings, analysedDirectlyWith(video, 12).warnings);
}

// The head area in square micrometres sets the precise method's area window at the grid: at
// 200 px per 0.1 mm 3.3-20.1 um^2 are 13-81 px^2, as the report says. The standard method
// refuses it, and so does a window whose smallest area is not below the largest.
TEST(Batch, HeadAreaSetsThePreciseAreaWindowAndIsRefusedOtherwise) {
    TempDir videos, output;
    const std::string video = generatedVideo(videos, "heads.avi", 11);
    // 200 pixels per 100 um are 2 pixels per um, so 4 px^2 per um^2. The lower bound 3.3 x 4 =
    // 13.2 becomes 13 and the upper bound 20.1 x 4 = 80.4 becomes 81: the window widens to whole
    // pixels at both ends.
    const ToolRun precise = runProgram(builtProgram("kestrin-track"),
                                       {"--method", "precise", "--grid", "200", "--head-area",
                                        "3.3,20.1", "--output", output.path(), video});
    ASSERT_EQ(precise.exitCode, 0) << precise.err;
    const std::string report = readFile(output.file("heads.aviMotilityResults.xls"));
    EXPECT_NE(report.find("Area mInima de los objetos detectados: 13 pixeles"), std::string::npos)
        << report;
    EXPECT_NE(report.find("Area mAxima de los objetos detectados: 81 pixeles"), std::string::npos);

    struct Refused {
        std::vector<std::string> options;
        const char* message;
    };
    // Options that contradict each other end with exit code 2, unlike the 1 of a video that is
    // refused for its memory need. The pair 20,20 shows that equal bounds are refused as well.
    for (const Refused& r :
         {Refused{{"--head-area", "3.3,20.1"}, "--head-area applies to --method precise only"},
          Refused{{"--method", "precise", "--head-area", "20,20"},
                  "--head-area needs MIN below MAX"}}) {
        std::vector<std::string> args = r.options;
        args.insert(args.end(), {"--output", output.path(), video});
        const ToolRun refused = runProgram(builtProgram("kestrin-track"), args);
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_NE(refused.err.find(r.message), std::string::npos) << refused.err;
    }
}

// The toolkit's own MJPEG writer keeps odd sides, which the FFmpeg writer would round down.
TEST(Batch, OddSizedVideoIsSavedWholeAndSummarised) {
    TempDir videos, output;
    kestrin::synth::SampleOptions options;
    options.width = 321;
    options.height = 241;
    options.frameCount = 30;
    options.cellCount = 6;
    options.seed = 11;
    const std::vector<cv::Mat> frames =
        kestrin::synth::renderFrames(kestrin::synth::generateSample(options));
    const std::string video = videos.file("odd.avi");
    {
        // The block ends the writer's life before the file is read: the AVI index and the frame
        // count are completed only when the writer is released.
        cv::VideoWriter writer(video, cv::CAP_OPENCV_MJPEG,
                               cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), options.fps,
                               cv::Size(321, 241), true);
        ASSERT_TRUE(writer.isOpened());
        for (const cv::Mat& frame : frames)
            writer.write(frame);
    }
    // Checks the premise first: a writer that had rounded the width to 320 would turn this into a
    // test of an even-sized video.
    ASSERT_EQ(cv::VideoCapture(video).get(cv::CAP_PROP_FRAME_WIDTH), 321);

    const ToolRun run =
        runProgram(builtProgram("kestrin-track"), {"--output", output.path(), video});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<SummaryRow> rows = parsedSummary(run.out);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].file, video);
    EXPECT_GT(rows[0].tracks, 0);
    for (const char* suffix : kResultSuffixes)
        EXPECT_TRUE(fileExists(output.file(std::string("odd.avi") + suffix))) << suffix;
    // The annotated video has even sides, rounded up from 321 x 241 to 322 x 242, so no column or
    // row of the picture is lost. All 30 frames must be there too.
    cv::VideoCapture annotated(output.file("odd.aviTracking.avi"));
    EXPECT_EQ(annotated.get(cv::CAP_PROP_FRAME_COUNT), 30);
    EXPECT_EQ(annotated.get(cv::CAP_PROP_FRAME_WIDTH), 322);
    EXPECT_EQ(annotated.get(cv::CAP_PROP_FRAME_HEIGHT), 242);
}

TEST(Batch, AFolderStandsForItsVideosInNameOrder) {
    TempDir videos, output;
    generatedVideo(videos, "b.avi", 8);
    // Created second, yet expected first, so the order comes from the names and not from creation.
    // The upper-case extension must count as a video, while the text file beside it is passed over
    // without an error.
    generatedVideo(videos, "a.AVI", 9);
    ASSERT_TRUE(writeFile(videos.file("notes.txt"), "not a video"));
    const ToolRun run =
        runProgram(builtProgram("kestrin-track"), {"--output", output.path(), videos.path()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<SummaryRow> rows = parsedSummary(run.out);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(fs::path(rows[0].file).filename(), "a.AVI");
    EXPECT_EQ(fs::path(rows[1].file).filename(), "b.avi");
}

TEST(Batch, MergeJoinsTheSummariesOfSeveralTasksAndRefusesOtherFiles) {
    TempDir dir;
    SummaryRow a;
    a.file = "/data/day 1, field 2.avi"; // a comma, so the name is quoted
    a.frames = 100;
    a.tracks = 4;
    a.staticCount = 1;
    a.rapidCount = 3;
    a.staticPercent = 25;
    a.rapidPercent = 75;
    a.concentration = 1.2345;
    a.warnings = "Only 4 cells, \"few\" | The frame rate"; // quoted as well
    SummaryRow b = a;
    b.file = "/data/b.avi";
    // A row without tracks goes through the merge too.
    b.tracks = 0;
    // Each task's file is written by the library's own formatter. The merged output must be byte
    // for byte what that formatter gives for both rows at once, with the quoted comma and
    // quotation marks intact.
    ASSERT_TRUE(writeFile(dir.file("task1.csv"), kestrin::batch::formatSummaryCsv({a})));
    ASSERT_TRUE(writeFile(dir.file("task2.csv"), kestrin::batch::formatSummaryCsv({b})));

    const ToolRun merged = runProgram(builtProgram("kestrin-track"),
                                      {"--merge", dir.file("task1.csv"), dir.file("task2.csv")});
    ASSERT_EQ(merged.exitCode, 0) << merged.err;
    EXPECT_EQ(merged.out, kestrin::batch::formatSummaryCsv({a, b}));
    const std::vector<SummaryRow> rows = parsedSummary(merged.out);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].file, a.file);
    EXPECT_EQ(rows[0].warnings, a.warnings);

    ASSERT_TRUE(writeFile(dir.file("other.csv"), "name,value\nx,1\n"));
    const ToolRun refused = runProgram(builtProgram("kestrin-track"),
                                       {"--merge", dir.file("task1.csv"), dir.file("other.csv")});
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_NE(refused.err.find("other.csv"), std::string::npos) << refused.err;
    // The first file is valid, yet nothing of it is printed: the merge has to accept each file
    // before it writes, so a refused merge leaves no partial table behind.
    EXPECT_EQ(refused.out, "");
}

// Keeps empty fields, also at the end: "a,,b," gives a, an empty field, b and another empty field,
// and an empty text gives one empty field. It knows nothing of quoting, so it suits only lines
// whose fields hold no separator.
std::vector<std::string> splitAt(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t end; (end = line.find(separator, start)) != std::string::npos; start = end + 1)
        fields.push_back(line.substr(start, end - start));
    fields.push_back(line.substr(start));
    return fields;
}

// The lines of a text, without their CR LF or LF ends.
std::vector<std::string> linesOf(const std::string& text) {
    // "a\r\nb\r\n" splits into "a\r", "b\r" and an empty rest; the carriage returns are cut and
    // that rest is dropped. Only one empty line is removed at the end, so blank lines inside the
    // text survive, and reportTrackLines needs them as its stop mark.
    std::vector<std::string> lines = splitAt(text, '\n');
    for (std::string& line : lines)
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
    if (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

// The report's track lines as fields: "=5231/100" cells, then the class name.
std::vector<std::vector<std::string>> reportTrackLines(const std::string& report) {
    std::vector<std::vector<std::string>> rows;
    const std::vector<std::string> lines = linesOf(report);
    for (std::size_t i = 1; i < lines.size() && !lines[i].empty(); ++i)
        rows.push_back(splitAt(lines[i], '\t'));
    return rows;
}

// The report writes a value as a spreadsheet formula. For "=5231/100" stoi starts after the equals
// sign and stops at the slash, giving 5231, so values are compared as whole hundredths without any
// rounding of fractions.
int reportHundredths(const std::string& cell) {
    EXPECT_EQ(cell.substr(0, 1), "=");
    EXPECT_EQ(cell.substr(cell.size() - 4), "/100");
    return std::stoi(cell.substr(1));
}

TEST(TrackTable, HoldsTheValuesTheReportShowsForTheSampleInFull) {
    TempDir videos, output;
    const ToolRun run = runProgram(builtProgram("kestrin-track"),
                                   {"--output", output.path(), copyOfSample(videos)});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto report = reportTrackLines(readFile(output.file("sample.aviMotilityResults.xls")));
    const std::vector<std::string> table = linesOf(readFile(output.file("sample.aviTracks.csv")));
    ASSERT_FALSE(report.empty());
    ASSERT_EQ(table.size(), report.size() + 1);
    EXPECT_EQ(table[0], "track,first_frame,last_frame,positions,duration_s,VCL,VAP,VSL,LIN,STR,"
                        "WOB,ALH,BCF,class,who_category,progression_1s_um,movement_1s_um,"
                        "progression_windows");
    int finerThanTheReport = 0;
    for (std::size_t i = 0; i < report.size(); ++i) {
        SCOPED_TRACE(table[i + 1]);
        const std::vector<std::string> row = splitAt(table[i + 1], ',');
        const std::vector<std::string>& shown = report[i];
        ASSERT_EQ(row.size(), 18u);
        ASSERT_EQ(shown.size(), 12u);
        // These columns are whole numbers, which the report still writes in hundredths: label 7
        // appears as =700/100.
        for (int c = 0; c < 3; ++c) // label, first and last frame
            EXPECT_EQ(std::stoi(row[c]) * 100, reportHundredths(shown[c]));
        const int positions = std::stoi(row[3]);
        // A track's duration counts the steps between positions, not the positions: at the
        // sample's 25 frames per second, 76 positions last 75 / 25 = 3 s.
        EXPECT_DOUBLE_EQ(std::stod(row[4]), (positions - 1) / 25.0);
        for (int c = 0; c < 8; ++c) { // VCL .. BCF: the report cuts 100 v toward zero
            // Read and multiplied as float, then truncated by the cast, to follow the report's own
            // arithmetic: 52.319 gives 5231. In double precision a value close to a whole
            // hundredth could be cut to its neighbour.
            const float value = std::strtof(row[5 + c].c_str(), nullptr);
            EXPECT_EQ(static_cast<int>(100 * value), reportHundredths(shown[3 + c])) << c;
            // Adds one for each value with digits beyond the second decimal. The check after the
            // loop needs at least one, or the table would prove no more precise than the report.
            finerThanTheReport += 100 * value != std::floor(100 * value);
        }
        EXPECT_EQ(row[13], shown[11]);
        // The category by the progression in its own row; a track of 4 s has 76 windows.
        const kestrin::Progression progression{std::stod(row[15]), std::stod(row[16]),
                                               std::stoi(row[17])};
        EXPECT_EQ(row[14],
                  kestrin::whoCategoryName(kestrin::whoCategory(progression, 100.0 / 120)));
        // A window spans 25 steps, one second at this frame rate, and starts at each position that
        // has that many steps after it. With 30 positions there are 29 steps and 5 windows; with
        // 26 there is one; with 25 or fewer the maximum keeps the count at zero.
        EXPECT_EQ(progression.windows, std::max(positions - 1 - 25 + 1, 0));
    }
    EXPECT_GT(finerThanTheReport, 0) << "every value had at most two decimals";
}

TEST(Batch, AVideoWithoutTracksHasNAForEveryShareAndTheExactLimitOfNoCells) {
    TempDir videos, output;
    kestrin::synth::SampleOptions options;
    options.width = 160;
    options.height = 120;
    options.frameCount = 20;
    options.cellCount = 0;
    const std::string path = videos.file("empty.avi");
    // FFV1 is lossless, so no compression artefact can appear as a blob in the empty picture.
    ASSERT_TRUE(kestrin::synth::writeVideo(
        path, kestrin::synth::renderFrames(kestrin::synth::generateSample(options)), options.fps,
        kestrin::synth::Codec::FFV1));
    const ToolRun run =
        runProgram(builtProgram("kestrin-track"),
                   {"--output", output.path(), "--json", output.file("s.json"), path});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<SummaryRow> rows = parsedSummary(run.out);
    ASSERT_EQ(rows.size(), 1u);
    const SummaryRow& r = rows[0];
    EXPECT_EQ(r.tracks, 0);
    EXPECT_EQ(r.immotileCount, 0);
    // A share of zero tracks has no value, so the table says NA, which the parser turns into NaN.
    // The counts above stay plain zeros.
    for (const double value : {r.staticPercent, r.lowPercent, r.midPercent, r.rapidPercent,
                               r.totalMotility, r.progressiveMotility, r.rapidProgressivePercent,
                               r.slowProgressivePercent, r.nonProgressivePercent, r.immotilePercent,
                               r.whoProgressivePercent, r.whoTotalMotilityPercent})
        EXPECT_TRUE(std::isnan(value)) << run.out;
    // Checks the raw text as well: four counts of zero followed directly by six NA shares, since
    // the parsed row would not show how the gap was written.
    EXPECT_NE(run.out.find(",0,0,0,0,NA,NA,NA,NA,NA,NA,"), std::string::npos) << run.out;
    // No cell in 160 x 120 pixels of 100/120 um and 10 um deep, 0.13333 nl: at most
    // 3.6889 cells (the exact one-sided 97.5 % limit of a count of 0), 27.6666 M/mL.
    const double volume =
        (160 * (100.0f / 120) / 10.0f) * (120 * (100.0f / 120) / 10.0f) * 10.0f / 10000.0f;
    EXPECT_EQ(r.concentrationLow, 0.0);
    // The limit solves exp(-x) = 0.025, the Poisson chance of counting nothing when x cells are
    // expected, so x = -ln 0.025 = 3.6889. Cells per nl equal millions per mL, which makes the
    // division by the volume enough.
    EXPECT_NEAR(r.concentrationHigh, 3.6888794541139363 / volume, 1e-4);

    const QJsonObject json =
        QJsonDocument::fromJson(QByteArray::fromStdString(readFile(output.file("s.json"))))
            .array()[0]
            .toObject();
    // JSON has no NaN, so an undefined share is written as null.
    EXPECT_TRUE(json["static_pct"].isNull());
    EXPECT_TRUE(json["immotile_pct"].isNull());
    // The default of -1 tells a real zero from an absent or non-numeric member, which would
    // otherwise also read as 0.
    EXPECT_EQ(json["concentration_low_M_per_mL"].toDouble(-1), 0.0);
    EXPECT_EQ(json["tracks"].toInt(-1), 0);
    const QJsonObject record =
        QJsonDocument::fromJson(
            QByteArray::fromStdString(readFile(output.file("empty.aviAnalysis.json"))))
            .object();
    EXPECT_NEAR(record["calibration"].toObject()["field_volume_nl"].toDouble(), volume, 1e-6);
    const QJsonObject whole = record["results"].toObject()["concentration_whole_frame"].toObject();
    EXPECT_EQ(whole["cells_per_frame"].toDouble(-1), 0.0);
    EXPECT_EQ(whole["low_m_per_ml"].toDouble(-1), 0.0);
    EXPECT_NEAR(whole["high_m_per_ml"].toDouble(), 3.6888794541139363 / volume, 1e-6);
    // The table of tracks is its header alone; the report keeps its own 0.00 %.
    EXPECT_EQ(linesOf(readFile(output.file("empty.aviTracks.csv"))).size(), 1u);
    EXPECT_NE(readFile(output.file("empty.aviMotilityResults.xls")).find("STATIC:   0.00 %"),
              std::string::npos);
}

// With a region of interest the concentration still counts the cells of the whole frame, and
// so does its interval: that of the mean cells per frame over the whole frame's volume, not of
// the tracks kept in the region. The region's own concentration is in Analysis.json.
TEST(Batch, TheConcentrationsIntervalIsThatOfTheCellsItCounts) {
    TempDir videos, output;
    const std::string video = generatedVideo(videos, "roi.avi", 11);
    // The region covers x from 0 to 159 and y from 0 to 119, both inclusive: 160 x 120 pixels, a
    // quarter of the frame. Counting over the wrong area would thus shift the results by a clear
    // factor.
    const ToolRun run = runProgram(builtProgram("kestrin-track"),
                                   {"--output", output.path(), "--roi", "0,0,159,119", video});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<SummaryRow> rows = parsedSummary(run.out);
    ASSERT_EQ(rows.size(), 1u);
    const SummaryRow& r = rows[0];
    // 320 x 240 pixels of 100/120 um, 10 um deep.
    const double volume =
        (320 * (100.0f / 120) / 10.0f) * (240 * (100.0f / 120) / 10.0f) * 10.0f / 10000.0f;
    // The mean is rounded to two decimals, so it is off by up to 0.005 cells. Divided by the
    // volume of 0.5333 nl this allows about 0.009 M/mL, and the tolerance is scaled in the same
    // way.
    EXPECT_NEAR(r.concentration, r.meanCellsPerFrame / volume, 0.005 / volume);
    const kestrin::CountInterval cells = kestrin::poissonCountInterval(r.meanCellsPerFrame);
    // The mean is written with two decimals: its bounds move by less than 0.005 cells.
    EXPECT_NEAR(r.concentrationLow, cells.lower / volume, 0.006 / volume);
    EXPECT_NEAR(r.concentrationHigh, cells.upper / volume, 0.006 / volume);

    const QJsonObject results =
        QJsonDocument::fromJson(
            QByteArray::fromStdString(readFile(output.file("roi.aviAnalysis.json"))))
            .object()["results"]
            .toObject();
    const QJsonObject region = results["concentration_region"].toObject();
    const QJsonObject whole = results["concentration_whole_frame"].toObject();
    EXPECT_NEAR(whole["high_m_per_ml"].toDouble(), r.concentrationHigh, 5e-5);
    // A quarter of the pixels at the same depth is a quarter of the volume. The region's
    // concentration must come from its own cells over this smaller volume.
    EXPECT_NEAR(region["field_volume_nl"].toDouble(), volume / 4, 1e-6);
    EXPECT_LE(region["cells_per_frame"].toDouble(), whole["cells_per_frame"].toDouble());
    EXPECT_NEAR(region["m_per_ml"].toDouble(),
                region["cells_per_frame"].toDouble() / region["field_volume_nl"].toDouble(), 1e-5);
}

TEST(AnalysisRecord, ReadsBackAsTheSettingsAndTheChecksumOfTheInput) {
    TempDir videos, output;
    const std::string video = copyOfSample(videos);
    // The video is the last argument, which the check on the recorded command line relies on. The
    // values differ from those of a plain run so that a setting lost on its way into the record is
    // noticed.
    const ToolRun run = runProgram(builtProgram("kestrin-track"),
                                   {"--output",    output.path(),  "--radius",        "4",
                                    "--threshold", "25",           "--grid",          "100",
                                    "--depth",     "12.5",         "--objective",     "40",
                                    "--roi",       "20,0,639,400", "--initial-frame", "3",
                                    "--info",      "bull 7",       "--method",        "precise",
                                    video});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const QJsonObject record = jsonObjectIn(output.file("sample.aviAnalysis.json"));
    EXPECT_EQ(record["program"].toString(), "kestrin-track");
    EXPECT_EQ(record["version"].toString(), KESTRIN_PROJECT_VERSION);
    EXPECT_FALSE(record["source_commit"].toString().isEmpty());
    EXPECT_TRUE(QDateTime::fromString(record["date"].toString(), Qt::ISODate).isValid());
    EXPECT_TRUE(record["date"].toString().endsWith("Z"));
    // What reproducing the numbers needs beyond the settings: the libraries and the command.
    const QJsonObject software = record["software"].toObject();
    EXPECT_EQ(software["opencv"].toString(), CV_VERSION);
    EXPECT_TRUE(
        software["ffmpeg_avformat"].toString().contains(QRegularExpression("^\\d+\\.\\d+\\.\\d+$")))
        << software["ffmpeg_avformat"].toString().toStdString();
    const QJsonArray commandLine = record["command_line"].toArray();
    ASSERT_GE(commandLine.size(), 2);
    EXPECT_TRUE(commandLine.first().toString().endsWith("kestrin-track"));
    EXPECT_EQ(commandLine.last().toString().toStdString(), video);
    EXPECT_EQ(record["action"].toString(), "command line (kestrin-track)");

    const QJsonObject input = record["input"].toObject();
    EXPECT_EQ(input["path"].toString().toStdString(), video);
    // JSON numbers are read as doubles, which hold file sizes exactly up to 2^53 bytes, so plain
    // equality works.
    EXPECT_EQ(input["size"].toDouble(), static_cast<double>(fs::file_size(video)));
    EXPECT_EQ(input["sha256"].toString().toStdString(), sha256sumOf(video));

    const QJsonObject videoInfo = record["video"].toObject();
    EXPECT_EQ(videoInfo["fps_read"].toDouble(), 25.0);
    EXPECT_EQ(videoInfo["fps_used"].toInt(), 25);
    EXPECT_EQ(videoInfo["width"].toInt(), 640);
    EXPECT_EQ(record["frames_analysed"].toInt(), 97); // 100 frames from the fourth on
    EXPECT_EQ(record["initial_frame"].toInt(), 3);
    EXPECT_EQ(record["method"].toString(), "precise");

    const QJsonObject calibration = record["calibration"].toObject();
    EXPECT_EQ(calibration["grid_pixels"].toInt(), 100);
    // 100 um over a grid of 100 pixels is exactly 1.0, so no tolerance is needed.
    EXPECT_EQ(calibration["microns_per_pixel"].toDouble(), 1.0);
    EXPECT_EQ(calibration["chamber_depth_um"].toDouble(), 12.5);
    const QJsonObject settings = record["settings"].toObject();
    EXPECT_EQ(settings["element_radius"].toInt(), 4);
    EXPECT_EQ(settings["threshold"].toInt(), 25);
    EXPECT_EQ(settings["objective"].toInt(), 40);
    // The values that follow from the radius, grid and method, as the tool derives them.
    kestrin::batch::TrackOptions chosen;
    chosen.elementRadius = 4;
    chosen.gridPixels = 100;
    chosen.method = kestrin::MeasurementMethod::Precise;
    std::string error;
    const auto derived =
        kestrin::batch::settingsFor(chosen, kestrin::VideoInfo{video, 640, 480, 25, 100}, &error);
    ASSERT_TRUE(derived) << error;
    EXPECT_EQ(settings["min_area"].toInt(), derived->minArea);
    EXPECT_EQ(settings["max_area"].toInt(), derived->maxArea);
    EXPECT_EQ(settings["search_radius"].toInt(), derived->searchRadius);
    // The default of true makes an absent member fail instead of passing as false.
    EXPECT_FALSE(settings["invert_contrast"].toBool(true));
    EXPECT_EQ(settings["sample_info"].toString(), "bull 7");
    const QJsonObject roi = settings["roi"].toObject();
    EXPECT_EQ(roi["xmin"].toInt(), 20);
    EXPECT_EQ(roi["ymax"].toInt(), 400);
    const std::vector<SummaryRow> rows = parsedSummary(run.out);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(record["results"].toObject()["tracks"].toInt(), rows[0].tracks);
}

TEST(Trajectories, OneLinePerTrackAndFrameInPixelsAndMicrometres) {
    kestrin::Track track;
    track.label = 3;
    track.firstFrame = 2;
    // A position's frame is firstFrame plus its index, so these two belong to frames 2 and 3.
    track.positions = {{12, 24}, {13, 30}};
    // A 4 x 4 square, area 16; the second frame's contour is a coasted three-point marker.
    track.contours = {{{10, 22}, {14, 22}, {14, 26}, {10, 26}}, {{13, 30}, {14, 30}, {13, 31}}};
    // 100 / 120 um per pixel: 12 px = 10 um, 24 px = 20 um, 13 px = 10.8333 um, 30 px = 25 um.
    EXPECT_EQ(kestrin::batch::formatTrajectories({track}, 100.0f / 120),
              "track,frame,x_px,y_px,x_um,y_um,area_px2\n"
              "3,2,12,24,10.0000,20.0000,16.0\n"
              "3,3,13,30,10.8333,25.0000,0.5\n");
}

// The precise method writes the sub-pixel points and flags those filled across missed frames.
TEST(Trajectories, ThePreciseMethodFlagsTheFilledPoints) {
    kestrin::Track track;
    track.label = 1;
    track.firstFrame = 0;
    track.positions = {{12, 24}, {13, 25}, {14, 26}};
    // Differs from the rounded positions in the fractions, which shows what is used: 13.25 x 0.5 =
    // 6.625 um, where the rounded 13 would give 6.5.
    track.exactPositions = {{12.0f, 24.0f}, {13.25f, 25.0f}, {14.5f, 26.0f}};
    // Each point has an entry, here an empty contour, whose area is written as 0.0.
    track.contours = {{}, {}, {}};
    track.filled = {false, true, false};
    EXPECT_EQ(
        kestrin::batch::formatTrajectories({track}, 0.5f, kestrin::MeasurementMethod::Precise),
        "track,frame,x_px,y_px,x_um,y_um,area_px2,filled\n"
        "1,0,12.000,24.000,6.0000,12.0000,0.0,0\n"
        "1,1,13.250,25.000,6.6250,12.5000,0.0,1\n"
        "1,2,14.500,26.000,7.2500,13.0000,0.0,0\n");
}

TEST(TrackOptions, ARegionOrInitialFrameOutsideTheVideoIsRefused) {
    kestrin::VideoInfo video;
    video.width = 640;
    video.height = 480;
    video.frameCount = 100;
    struct Case {
        const char* name;
        kestrin::batch::TrackOptions options;
        bool accepted;
    };
    kestrin::batch::TrackOptions lastFrame;
    lastFrame.initialFrame = 95; // 100 frames - 5 positions of the shortest track
    kestrin::batch::TrackOptions pastLast;
    // Starting at 96 leaves frames 96 to 99, four positions, one fewer than the shortest track
    // needs.
    pastLast.initialFrame = 96;
    kestrin::batch::TrackOptions wide;
    // The right bound is inclusive, so 640 is one past the last column of a 640 pixel wide frame,
    // while 479 is the last valid row.
    wide.roi = kestrin::RegionOfInterest{0, 0, 640, 479};
    kestrin::batch::TrackOptions inverted;
    // Equal left and right bounds are enough for a refusal; they need not be reversed.
    inverted.roi = kestrin::RegionOfInterest{100, 0, 100, 479};
    const Case cases[] = {{"defaults", {}, true},
                          {"last initial frame", lastFrame, true},
                          {"past the last initial frame", pastLast, false},
                          {"region wider than the frame", wide, false},
                          {"empty region", inverted, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const auto settings = kestrin::batch::settingsFor(c.options, video, &error);
        EXPECT_EQ(settings.has_value(), c.accepted) << error;
        // The error text and the result go together: text on refusal, none on success. Each case
        // has a string of its own, so an earlier message cannot leak into the next.
        EXPECT_EQ(error.empty(), c.accepted);
    }
    std::string error;
    // With no region given the settings cover the whole frame. The 11 rows show that the
    // structuring element is already built when the settings are returned, as an unfilled matrix
    // has none, and the sample note defaults to a single space.
    const auto defaults = kestrin::batch::settingsFor({}, video, &error);
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->roi.xmax, 639);
    EXPECT_EQ(defaults->roi.ymax, 479);
    EXPECT_EQ(defaults->grayElement.rows, 11);
    EXPECT_EQ(defaults->sampleInfo, " ");
}

} // namespace
