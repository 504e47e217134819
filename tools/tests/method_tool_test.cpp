// kestrin-track's --method: the default method's four files kept byte for byte, and the
// precise method's files saying which method made them.
#include "batch.h"
#include "sample.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <opencv2/videoio.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace kestrin::testing;

// FNV-1a, 64 bits.
std::uint64_t fingerprint(const unsigned char* data, std::size_t size,
                          std::uint64_t hash = 0xcbf29ce484222325ull) {
    for (std::size_t i = 0; i < size; ++i) {
        // The XOR comes before the multiplication, which is what sets FNV-1a apart from FNV-1. The
        // unsigned product wraps modulo 2^64 by design, and with a size of 0 the incoming hash is
        // returned unchanged.
        hash = (hash ^ data[i]) * 0x100000001b3ull;
    }
    return hash;
}

std::uint64_t fileFingerprint(const std::string& path) {
    const std::string bytes = readFile(path);
    return fingerprint(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// The pictures of the annotated video: its container carries the encoder's version, the
// frames do not.
std::uint64_t videoFramesFingerprint(const std::string& path) {
    // Naming the FFmpeg backend keeps OpenCV from picking another one, whose decoder could give
    // slightly different pixels and so another fingerprint.
    cv::VideoCapture capture(path, cv::CAP_FFMPEG);
    EXPECT_TRUE(capture.isOpened()) << path;
    std::uint64_t hash = 0xcbf29ce484222325ull;
    int frames = 0;
    cv::Mat frame;
    while (capture.read(frame)) {
        // The hash runs over one flat block of total * elemSize bytes. A clone has its rows packed
        // without gaps, so no padding between rows gets into the figure.
        const cv::Mat continuous = frame.clone();
        // The hash of the frames so far seeds the next one, so the result depends on the order of
        // the frames as well as on their pixels.
        hash = fingerprint(continuous.data, continuous.total() * continuous.elemSize(), hash);
        ++frames;
    }
    // Without a single frame the hash would still be its start value, and the mismatch would look
    // like changed pictures; this check names the real cause.
    EXPECT_GT(frames, 0) << path;
    return hash;
}

// The copy's name matters, because resultFile() builds the result names from it. copy_file throws
// when the target exists, so a folder serves for one call only.
std::string copyOfSample(const TempDir& dir) {
    const std::string copy = dir.file("sample.avi");
    fs::copy_file(KESTRIN_SAMPLE_VIDEO, copy);
    return copy;
}

// `args` is taken by value, so the caller's options stay as they were when the common ones are
// appended. The video goes last, as the positional argument. Since the sample is copied into
// `videoDir`, each call needs a fresh one.
ToolRun track(const TempDir& videoDir, const TempDir& output, std::vector<std::string> args) {
    args.insert(args.end(), {"--jobs", "1", "--output", output.path(), copyOfSample(videoDir)});
    return runProgram(builtProgram("kestrin-track"), args);
}

// The suffix follows the whole file name, extension included: "MotilityData.dat" gives
// "sample.aviMotilityData.dat".
std::string resultFile(const TempDir& output, const std::string& suffix) {
    return output.file("sample.avi" + suffix);
}

// One run's options and the four fingerprints expected of it. The values below are given by
// position, so report, data, map and video frames must stay in this order: the compiler would
// accept two swapped figures.
struct KeptFiles {
    const char* name;
    std::vector<std::string> options;
    std::uint64_t report, data, map, videoFrames;
};

// GoogleTest finds this overload through the argument's type and prints the case's name where it
// would otherwise dump the bytes of the struct.
void PrintTo(const KeptFiles& c, std::ostream* os) {
    *os << c.name;
}

class DefaultMethodFiles : public ::testing::TestWithParam<KeptFiles> {};

// The fingerprints were taken of the files the tracker wrote for the sample before the
// precise method existed. The sample is made by kestrin-synth with a fixed seed: a change of
// the generator changes the sample and with it these figures.
TEST_P(DefaultMethodFiles, AreTheBytesTheTrackerAlwaysWrote) {
    const KeptFiles& c = GetParam();
    // Both passes are held to the same four fingerprints, so naming the standard method must give
    // what leaving the option out gives.
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "--method standard" : "no --method");
        std::vector<std::string> options = c.options;
        if (named) {
            options.insert(options.end(), {"--method", "standard"});
        }
        // New folders for each pass: the sample can be copied into a folder only once, and files
        // left by the first pass could otherwise stand in for ones the second did not write.
        TempDir videoDir, output;
        const ToolRun run = track(videoDir, output, options);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(fileFingerprint(resultFile(output, "MotilityResults.xls")), c.report);
        EXPECT_EQ(fileFingerprint(resultFile(output, "MotilityData.dat")), c.data);
        EXPECT_EQ(fileFingerprint(resultFile(output, "TrajectoriesMap.bmp")), c.map);
        EXPECT_EQ(videoFramesFingerprint(resultFile(output, "Tracking.avi")), c.videoFrames);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sample, DefaultMethodFiles,
    ::testing::Values(KeptFiles{"Defaults",
                                {},
                                2362989094717379953ull,
                                4820018844073618334ull,
                                11308301915095567492ull,
                                17212723458235823236ull},
                      KeptFiles{"Changed",
                                {"--radius", "4", "--threshold", "25", "--grid", "100", "--depth",
                                 "12.5", "--objective", "40", "--info", "bull 7", "--roi",
                                 "20,0,639,400", "--initial-frame", "3"},
                                7231364516504079838ull,
                                1885672076752846740ull,
                                3797533157179627348ull,
                                12625374443435894454ull}),
    [](const auto& info) { return std::string(info.param.name); });

bool endsWith(const std::string& text, const std::string& tail) {
    // The size is compared first because the unsigned subtraction after it would wrap round for a
    // tail longer than the text.
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    // The search resumes one character after the last hit, so overlapping hits count too: "aa"
    // occurs twice in "aaa".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// The line break is part of the text, so endsWith() holds only if nothing, not even a blank line,
// comes after the method line.
const std::string methodLine =
    "MEtodo de mediciOn: preciso (posiciones subpIxel, asignaciOn global)\r\n";

TEST(PreciseMethod, TheReportDataFileAndSummarySayWhichMethodMadeThem) {
    TempDir videoDir, output, defaultVideoDir, defaultOutput;
    const ToolRun run = track(videoDir, output, {"--method", "precise", "--json", "-"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const ToolRun plain = track(defaultVideoDir, defaultOutput, {});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;

    const std::string report = readFile(resultFile(output, "MotilityResults.xls"));
    EXPECT_EQ(occurrences(report, methodLine), 1u);
    EXPECT_TRUE(endsWith(report, methodLine)) << "the line closes the settings";
    EXPECT_EQ(occurrences(readFile(resultFile(defaultOutput, "MotilityResults.xls")), "MEtodo"),
              0u);

    const std::string data = readFile(resultFile(output, "MotilityData.dat"));
    // The tab and line break in front tie the method line to the end of a preceding line, so it
    // must stand on a line of its own at the very end of the file.
    EXPECT_TRUE(endsWith(data, "\t\r\nmethod\tprecise\r\n"));
    EXPECT_EQ(occurrences(readFile(resultFile(defaultOutput, "MotilityData.dat")), "method"), 0u);

    // The summary went to standard output as JSON, after the CSV on the same stream.
    EXPECT_EQ(occurrences(run.out, ",precise,"), 1u) << run.out;
    // The two counts do not disturb each other: in the JSON the word stands between quotes, so
    // ",precise," matches only the CSV cell.
    EXPECT_EQ(occurrences(run.out, "\"method\": \"precise\","), 1u) << run.out;
    EXPECT_EQ(occurrences(plain.out, ",standard,"), 1u) << plain.out;

    // The trajectories carry the sub-pixel positions.
    const std::string trajectories = readFile(resultFile(output, "Trajectories.csv"));
    // The search starts after the first line break, so a point in the header line does not count
    // as a sub-pixel position.
    EXPECT_NE(trajectories.find('.', trajectories.find('\n') + 1), std::string::npos);
}

// The analyser reads the rows and stops there: the method line changes nothing it loads.
TEST(PreciseMethod, TheAnalyserLoadsThePreciseDataFile) {
    TempDir videoDir, output;
    const ToolRun run = track(videoDir, output, {"--method", "precise"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string path = resultFile(output, "MotilityData.dat");
    const std::string text = readFile(path);
    // The data file opens with its row count; stoi reads that number and stops at the first
    // character that is not part of it.
    const int rows = std::stoi(text);
    ASSERT_GT(rows, 0);

    const subpop::SampleRead read = subpop::readMotilityFile(path, subpop::kReferenceCellLimit);
    ASSERT_EQ(read.result, subpop::ReadResult::Ok);
    // Had the method line been taken for a row, these sizes would differ from the count the file
    // itself gives.
    EXPECT_EQ(static_cast<int>(read.sample.trackIds.size()), rows);
    EXPECT_EQ(read.sample.values.rows, rows);
}

TEST(PreciseMethod, AnUnknownMethodIsRefused) {
    for (const char* word : {"exact", "1", ""}) {
        SCOPED_TRACE(word);
        TempDir videoDir, output;
        const ToolRun run = track(videoDir, output, {"--method", word});
        EXPECT_NE(run.exitCode, 0);
        EXPECT_NE(run.err.find("--method"), std::string::npos) << run.err;
        // The refusal has to come before any result is written, so the data file must not exist.
        EXPECT_FALSE(fs::exists(resultFile(output, "MotilityData.dat")));
    }
}

} // namespace

namespace {

TEST(SummaryMethod, IsReadBackAndAnUnknownOneRefused) {
    kestrin::batch::SummaryRow precise, plain;
    precise.file = "a.avi";
    precise.method = "precise";
    // `plain` leaves its method unset, and the row is expected back as "standard".
    plain.file = "b.avi";
    const std::string csv = kestrin::batch::formatSummaryCsv({precise, plain});
    std::string error;
    const auto rows = kestrin::batch::parseSummaryCsv(csv, &error);
    ASSERT_TRUE(rows) << error;
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ((*rows)[0].method, "precise");
    EXPECT_EQ((*rows)[1].method, "standard");

    std::string changed = csv;
    // 9 is the length of ",precise,". The commas are put back with the new word, so the row keeps
    // its number of columns and only the method can be the reason for the refusal.
    changed.replace(changed.find(",precise,"), 9, ",exact,");
    EXPECT_FALSE(kestrin::batch::parseSummaryCsv(changed, &error));
    // The changed row was the first one passed in, so rows are counted from 1 and the header is
    // left out of the count.
    EXPECT_EQ(error, "row 1 is not a summary row");
}

} // namespace
