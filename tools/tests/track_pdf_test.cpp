// kestrin-track --pdf: the sample report beside the result files, read back with the poppler
// tools and compared with the summary of the same run.
#include "batch.h"
#include "pdf_pages.h"
#include "sample_report_pdf.h"
#include "summary_merge.h"
#include "tool_fixtures.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <opencv2/imgproc.hpp>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using namespace kestrin::testing;
using kestrin::batch::SummaryRow;

// Without --output the results are written beside the video, so the tests work on a copy and leave
// the sample's own folder alone. copy_file throws if the target exists, hence one copy per
// TempDir.
std::string copyOfSample(const TempDir& dir) {
    const std::string copy = dir.file("sample.avi");
    fs::copy_file(KESTRIN_SAMPLE_VIDEO, copy);
    return copy;
}

// Returns a default row when the text does not parse or has no rows, so the caller has a value to
// go on with; the failure is recorded by then.
SummaryRow onlyRowOf(const std::string& csv) {
    std::string error;
    const auto rows = kestrin::batch::parseSummaryCsv(csv, &error);
    EXPECT_TRUE(rows) << error;
    EXPECT_EQ(rows ? rows->size() : 0u, 1u);
    return rows && !rows->empty() ? rows->front() : SummaryRow{};
}

// Qt's JSON accessors do not throw: a record that does not parse, or has no such key, gives an
// empty string.
std::string inputDigestOf(const std::string& analysisJson) {
    const QJsonDocument record =
        QJsonDocument::fromJson(QByteArray::fromStdString(readFile(analysisJson)));
    return record.object()["input"].toObject()["sha256"].toString().toStdString();
}

std::string fixed(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Run with no display and no platform chosen, as on a cluster node.
const char* const kHeadless = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM";

TEST(TrackPdf, OnePageBesideTheResultsWithTheSummaryTotalsAndTheInputDigest) {
    TempDir videos;
    const std::string video = copyOfSample(videos);
    // No --summary is given, so the summary arrives on standard output and is parsed from run.out
    // below.
    const ToolRun run = runProgram(builtProgram("kestrin-track"),
                                   {"--pdf", "--info", "donor 17, aliquot 2", video}, kHeadless);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const SummaryRow row = onlyRowOf(run.out);
    // With no tracks the totals on the page would have nothing to show, and the comparisons below
    // would prove little.
    ASSERT_GT(row.tracks, 0);
    const std::string pdf = video + "Report.pdf";
    ASSERT_EQ(pdfPageCount(pdf), 1);
    // rfind from position 0 is a test for a prefix: the size must begin with A4 in PDF points, and
    // whatever follows it is left open.
    EXPECT_EQ(pdfPageSize(pdf).rfind("595 x 842", 0), 0u) << pdfPageSize(pdf);

    const std::string text = pdfText(pdf);
    // The numbers come from the parsed summary and are not worked out again, so the page and the
    // CSV must agree to the digits printed. A change of wording, unit or precision in the report
    // has to be made here as well.
    const std::string expected[] = {
        "Tracks: " + std::to_string(row.tracks),
        "Total motility (VCL >= 10 \u00b5m/s): " + fixed("%.2f", row.totalMotility) + " %",
        "Progressive (STR >= 80 %): " + fixed("%.2f", row.progressiveMotility) + " %",
        "WHO progressive (PR = rapid + slow): " + fixed("%.2f", row.whoProgressivePercent) + " %",
        "WHO total motility (PR + NP): " + fixed("%.2f", row.whoTotalMotilityPercent) + " %",
        "moving beside its line, else immotile)",
        "Concentration: " + fixed("%.4f", row.concentration) + " M/mL",
        "95 % interval: " + fixed("%.4f", row.concentrationLow) + " to " +
            fixed("%.4f", row.concentrationHigh) + " M/mL",
        "Mean cells per frame: " + fixed("%.2f", row.meanCellsPerFrame),
        "Sample information: donor 17, aliquot 2",
        "Video: " + video,
        "Measurement method: " + row.method,
        "kestrin-track " + row.version,
        "input SHA-256 " + inputDigestOf(video + "Analysis.json"),
        fixed("%.2f %%", row.rapidProgressivePercent),
        fixed("%.2f %%", row.immotilePercent),
    };
    // Each piece is looked up on its own, so neither order nor position on the page matters, and
    // one run reports all that are absent.
    for (const std::string& line : expected)
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    // The sample has fewer than 200 cells: the summary's warning is on the page too.
    ASSERT_FALSE(row.warnings.empty());
    EXPECT_NE(text.find("Only " + std::to_string(row.tracks) + " cells were assessed"),
              std::string::npos)
        << text;

    // Every class the summary counts shows its bar colour; the path map is no blank area.
    const cv::Mat page = pdfPageImage(pdf, 72);
    ASSERT_FALSE(page.empty());
    const kestrin::SampleReportLayout& at = kestrin::sampleReportLayout();
    // At 72 dots per inch one PDF point is one pixel, so a box of the layout can index the image
    // without scaling. The intersection with the page's rectangle is needed because OpenCV throws
    // on a region that reaches outside the image.
    const auto area = [&](const kestrin::PageBox& b) {
        return page(cv::Rect(int(b.x), int(b.y), int(b.width), int(b.height)) &
                    cv::Rect(0, 0, page.cols, page.rows));
    };
    const struct {
        kestrin::MotilityClass c;
        int count;
    } classes[] = {{kestrin::MotilityClass::Static, row.staticCount},
                   {kestrin::MotilityClass::Low, row.lowCount},
                   {kestrin::MotilityClass::Mid, row.midCount},
                   {kestrin::MotilityClass::Rapid, row.rapidCount}};
    for (const auto& k : classes) {
        const kestrin::Rgb rgb = kestrin::classColour(k.c);
        // OpenCV keeps the channels as blue, green, red, so the colour is turned round before it
        // is compared with pixels.
        const cv::Scalar bgr(rgb.blue, rgb.green, rgb.red);
        cv::Mat mask;
        // Allows 3 steps either way in each channel for rounding when the page is drawn: a value
        // of 120 matches 117 to 123, both ends included.
        cv::inRange(area(at.classes), bgr - cv::Scalar::all(3), bgr + cv::Scalar::all(3), mask);
        // Works both ways: a class with cells must show more than 50 pixels of its colour, and one
        // without cells at most 50. A legend with patches of every class colour inside this box
        // would therefore break the test for an empty class.
        EXPECT_EQ(cv::countNonZero(mask) > 50, k.count > 0) << kestrin::displayName(k.c);
    }
    cv::Mat grey;
    cv::cvtColor(area(at.pathMap), grey, cv::COLOR_BGR2GRAY);
    cv::Scalar mean, deviation;
    cv::meanStdDev(grey, mean, deviation);
    EXPECT_LT(mean[0], 200.0); // the frame, not the white page
    // An area of one even grey would pass the limit on the mean, but its deviation is 0; only a
    // picture with contrast passes both.
    EXPECT_GT(deviation[0], 10.0);
}

// The two copies share a file name and differ only in their folder, so the report option is the
// one intended difference between the runs.
TEST(TrackPdf, TheOtherResultFilesAreTheSameWithAndWithoutTheReport) {
    TempDir plain, withPdf;
    const std::string a = copyOfSample(plain);
    const std::string b = copyOfSample(withPdf);
    ASSERT_EQ(runProgram(builtProgram("kestrin-track"), {a}).exitCode, 0);
    ASSERT_EQ(runProgram(builtProgram("kestrin-track"), {"--pdf", b}).exitCode, 0);
    EXPECT_FALSE(fileExists(a + "Report.pdf"));
    EXPECT_TRUE(fileExists(b + "Report.pdf"));
    // Input.txt is not in the list, as it holds the video's full path, which differs between the
    // two folders.
    for (const char* suffix : {"MotilityResults.xls", "MotilityData.dat", "TrajectoriesMap.bmp",
                               "Tracks.csv", "Trajectories.csv", "Tracking.avi"}) {
        const std::string first = readFile(a + suffix);
        // Without this, two empty results would count as equal.
        EXPECT_FALSE(first.empty()) << suffix;
        EXPECT_TRUE(first == readFile(b + suffix)) << suffix;
    }
}

// Three different videos with three jobs, so that reports are made side by side; a name or number
// taken from a neighbour's analysis would show up in the text of the wrong page.
TEST(TrackPdf, VideosAnalysedAtTheSameTimeEachGetTheirOwnReport) {
    TempDir videos;
    const std::vector<std::string> inputs = {generatedVideo(videos, "a.avi", 3),
                                             generatedVideo(videos, "b.avi", 4),
                                             generatedVideo(videos, "c.avi", 5)};
    std::vector<std::string> args = {"--pdf", "--jobs", "3"};
    args.insert(args.end(), inputs.begin(), inputs.end());
    const ToolRun run = runProgram(builtProgram("kestrin-track"), args, kHeadless);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::string error;
    const auto rows = kestrin::batch::parseSummaryCsv(run.out, &error);
    ASSERT_TRUE(rows) << error;
    // Must hold before rows are indexed by input below. The rows are expected in the order of the
    // arguments, whichever video finishes first.
    ASSERT_EQ(rows->size(), inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const std::string pdf = inputs[i] + "Report.pdf";
        ASSERT_EQ(pdfPageCount(pdf), 1) << pdf;
        const std::string text = pdfText(pdf);
        EXPECT_NE(text.find("Motility report: " + fs::path(inputs[i]).filename().string()),
                  std::string::npos)
            << text;
        // The space after the number ends it; without it "Tracks: 1" would also be found in
        // "Tracks: 12".
        EXPECT_NE(text.find("Tracks: " + std::to_string((*rows)[i].tracks) + " "),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("Concentration: " + fixed("%.4f", (*rows)[i].concentration)),
                  std::string::npos)
            << text;
    }
}

// The report is a file of the set: when it cannot take its place, none of the set does.
TEST(TrackPdf, AReportThatCannotBeWrittenFailsTheRunAndSaysWhere) {
    TempDir videos;
    const std::string video = copyOfSample(videos);
    // A folder that is not empty blocks the report's path: a file cannot be renamed onto it, and a
    // plain remove cannot clear it away.
    fs::create_directories(video + "Report.pdf/kept");
    const ToolRun run = runProgram(builtProgram("kestrin-track"), {"--pdf", video}, kHeadless);
    // The command line was fine and the writing failed, hence 1 and not the 2 of a refused option.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("could not write"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(video + "Report.pdf"), std::string::npos) << run.err;
    // What stood in the way must survive; the tool may not clear a folder to make room for its
    // report.
    EXPECT_TRUE(fs::is_directory(video + "Report.pdf/kept"));
    EXPECT_FALSE(fileExists(video + "MotilityResults.xls"));
    EXPECT_FALSE(fileExists(video + "Input.txt")) << "a record without results";
}

} // namespace
