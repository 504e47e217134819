// Data files that users edit by hand or that other tools wrote, broken ones among them:
// each is refused with the message meant for it (and leaves the window as it was) or
// loaded with exactly its numbers, and whatever is loaded never puts a NaN or an infinity
// into a table, a label or the saved report.
#include "analyser_window.h"
#include "sample.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <QString>

#include <cmath>
#include <cstdio>
#include <random>
#include <regex>
#include <string>
#include <vector>

namespace subpop {
namespace {

using kestrin::testing::readFile;
using kestrin::testing::TempDir;
using kestrin::testing::writeFile;
using reliability::AnalyserWindow;

const char* const kCannotOpen = "Selected file cannot be read";
const char* const kBadCount = "Selected file does not contain a valid number of cells";
const char* const kIncomplete = "Invalid format or incomplete data";

// One row as the tracker writes it: "%d\t", eight "%.2f\t", CR LF.
std::string row(long long label, const std::vector<double>& values) {
    std::string line = std::to_string(label) + "\t";
    char text[64];
    for (double v : values) {
        std::snprintf(text, sizeof text, "%.2f\t", v);
        line += text;
    }
    return line + "\r\n";
}

// A data file of `n` ordinary cells: VCL 10, 20, 30, ..., the others derived from it.
std::string ordinaryFile(int n, int announced = -1) {
    std::string text = std::to_string(announced < 0 ? n : announced) + "\r\n";
    for (int i = 0; i < n; ++i) {
        const double vcl = 10.0 * (i % 12 + 1);
        text += row(i + 1, {vcl, 0.8 * vcl, 0.6 * vcl, 60, 75, 80, 1.5 + i % 3, 4.0 + i % 5});
    }
    return text;
}

std::string garbage(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& b : bytes)
        b = static_cast<char>(random() & 0xff);
    bytes[0] = '\x89'; // not a digit, a sign or white space: no count can be read
    return bytes;
}

struct FileCase {
    const char* name;
    std::string content;
    const char* referenceMessage; // nullptr: loaded as a reference sample
    const char* testMessage;      // nullptr: loaded as a test sample
    int cells;                    // of a loaded file
};

std::vector<FileCase> fileCases() {
    const std::vector<double> ones(8, 1.0);
    return {
        // The reader cases of the engine, as the user meets them in the window.
        {"tracker file of 37 tracks", ordinaryFile(37), nullptr, nullptr, 37},
        {"empty file", "", kBadCount, kBadCount, 0},
        {"a word first", "Cells\r\n" + ordinaryFile(3), kBadCount, kBadCount, 0},
        {"count 0", "0\r\n", kBadCount, kBadCount, 0},
        {"2001 cells for a test sample", ordinaryFile(2001), nullptr, kBadCount, 2001},
        {"60001 announced", "60001\r\n" + row(1, ones), kBadCount, kBadCount, 0},
        {"10 announced, 9 present", ordinaryFile(9, 10), kIncomplete, kIncomplete, 0},
        {"10 announced, 12 present", ordinaryFile(12, 10), nullptr, nullptr, 10},
        {"no final line break", "1\r\n1 2 3 4 5 6 7 8 9", nullptr, nullptr, 1},
        {"LF line ends", "2\n1\t1\t2\t3\t4\t5\t6\t7\t8\n2\t2\t3\t4\t5\t6\t7\t8\t9\n", nullptr,
         nullptr, 2},
        {"a word among the values", "1\r\n1\t1\t2\tfast\t4\t5\t6\t7\t8\t\r\n", kIncomplete,
         kIncomplete, 0},
        {"nan among the values", "1\r\n1\t1\t2\tnan\t4\t5\t6\t7\t8\t\r\n", kIncomplete, kIncomplete,
         0},
        // What a hand, another tool or a broken disk can leave.
        {"100 MB of digits", std::string(100u << 20, '7'), kBadCount, kBadCount, 0},
        {"a count followed by nothing", "5", kIncomplete, kIncomplete, 0},
        {"a count and a line break", "5\r\n", kIncomplete, kIncomplete, 0},
        {"a count beyond int that wraps to 1", "4294967297\r\n" + row(1, ones), kBadCount,
         kBadCount, 0},
        {"negative count", "-3\r\n" + row(1, ones), kBadCount, kBadCount, 0},
        {"negative and extreme labels",
         "3\r\n" + row(-7, ones) + row(2147483647, ones) + row(-2147483648LL, ones), nullptr,
         nullptr, 3},
        {"label beyond int", "1\r\n" + row(2147483648LL, ones), kIncomplete, kIncomplete, 0},
        {"label of 25 digits", "1\r\n9999999999999999999999999\t1 2 3 4 5 6 7 8\r\n", kIncomplete,
         kIncomplete, 0},
        {"infinite value", "1\r\n1\t1\t2\t3\tinf\t5\t6\t7\t8\t\r\n", kIncomplete, kIncomplete, 0},
        {"value beyond float", "1\r\n1\t1e39\t2\t3\t4\t5\t6\t7\t8\t\r\n", kIncomplete, kIncomplete,
         0},
        {"binary garbage", garbage(4096, 1), kBadCount, kBadCount, 0},
        {"a count, then binary garbage", "3\r\n" + garbage(4096, 2), kIncomplete, kIncomplete, 0},
        {"a NUL byte inside a row", std::string("1\r\n1\t1\t2\0\t4\t5\t6\t7\t8\r\n", 22),
         kIncomplete, kIncomplete, 0},
    };
}

QString messageOrNothing(const char* message) {
    return message ? QString(message) : QString();
}

TEST(BadDataFiles, EachIsRefusedWithItsMessageOrLoadedWhole) {
    TempDir dir;
    const std::string reference = dir.file("reference.dat");
    ASSERT_TRUE(writeFile(reference, ordinaryFile(20)));
    for (const FileCase& c : fileCases()) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("case.dat");
        ASSERT_TRUE(writeFile(path, c.content));

        AnalyserWindow w;
        w.addReference(reference); // so that a refused file has state to leave alone
        ASSERT_EQ(w.window().analyserState().pool.totalCells, 20);
        w.messages().clear();

        w.addReference(path);
        const AnalyserState& state = w.window().analyserState();
        EXPECT_EQ(w.messages().value(0), messageOrNothing(c.referenceMessage));
        EXPECT_EQ(state.referenceCount, c.referenceMessage ? 1 : 2);
        EXPECT_EQ(state.pool.totalCells, c.referenceMessage ? 20 : 20 + c.cells);

        w.messages().clear();
        w.addTest(path);
        EXPECT_EQ(w.messages().value(0), messageOrNothing(c.testMessage));
        EXPECT_EQ(w.window().testSide().testCount, c.testMessage ? 0 : 1);
    }
}

TEST(BadDataFiles, FileGoneAfterChoosingIsRefusedWithItsMessage) {
    // The dialog named a file that was removed (or renamed) before the window opened it.
    TempDir dir;
    AnalyserWindow w;
    w.addReference(dir.file("gone.dat"));
    w.addTest(dir.file("gone.dat"));
    EXPECT_EQ(w.messages(), (QStringList{kCannotOpen, kCannotOpen}));
    EXPECT_EQ(w.window().analyserState().referenceCount, 0);
    EXPECT_EQ(w.window().testSide().testCount, 0);
}

// inf and nan as printf and QString::number write them (any case and sign).
bool holdsNonFinite(const std::string& text) {
    static const std::regex nonFinite(R"((^|[^A-Za-z])[-+]?(nan|inf)([^A-Za-z]|$))",
                                      std::regex::icase);
    return std::regex_search(text, nonFinite);
}

// Cells whose values are as large as a float holds, of both signs, beside ordinary ones.
std::string extremeFile() {
    std::string text = "6\r\n";
    text += row(1, {1e38, 1e38, 1e38, 1e38, 1e38, 1e38, 1e38, 1e38});
    text += row(2, {-1e38, -1e38, -1e38, -1e38, -1e38, -1e38, -1e38, -1e38});
    text += row(3, {1e38, -1e38, 1e38, -1e38, 1e38, -1e38, 1e38, -1e38});
    text += row(4, {12.5, 10, 8, 64, 80, 80, 1.2, 4});
    text += row(5, {48, 40, 30, 62, 75, 83, 2.5, 7});
    text += row(6, {90, 80, 70, 77, 87, 88, 3.1, 11});
    return text;
}

// A huge negative value in a column whose maximum is small: value / maximum leaves the
// range of float (-1e38 / 0.05 = -2e39).
std::string hugeBelowSmallMaximumFile() {
    std::string text = "5\r\n";
    text += row(1, {12.5, 10, 8, 64, 80, 80, 0.05, 4});
    text += row(2, {48, 40, 30, 62, 75, 83, 0.02, 7});
    text += row(3, {90, 80, 70, 77, 87, 88, -1e38, 11});
    text += row(4, {30, 25, 20, 66, 80, 83, 0.03, 6});
    text += row(5, {70, 60, 50, 71, 83, 85, 0.04, 9});
    return text;
}

// Only static cells: every value 0, so every column maximum is 0.
std::string allStaticFile() {
    std::string text = "4\r\n";
    for (int label = 1; label <= 4; ++label)
        text += row(label, std::vector<double>(8, 0.0));
    return text;
}

TEST(BadDataFiles, ExtremeValuesGiveFiniteTablesAndReport) {
    const struct {
        const char* name;
        std::string content;
        int minClusters; // after Apply with all eight parameters
    } cases[] = {
        {"values of 1e38 and -1e38", extremeFile(), 2},
        {"-1e38 below a column maximum of 0.05", hugeBelowSmallMaximumFile(), 2},
        {"only static cells", allStaticFile(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("sample.dat");
        ASSERT_TRUE(writeFile(path, c.content));
        AnalyserWindow w;
        w.addReference(path);
        w.addTest(path);
        ASSERT_TRUE(w.messages().isEmpty()) << w.messages().join("|").toStdString();
        w.apply();
        const ClusteringResult& clustering = w.window().analyserState().clustering;
        EXPECT_GE(clustering.clusterCount, c.minClusters);
        for (const QString& text : w.shownTexts())
            EXPECT_FALSE(holdsNonFinite(text.toStdString())) << "shown: " << text.toStdString();
        if (clustering.clusterCount < 2)
            continue; // nothing to save

        const std::string report = dir.file("report.xls");
        w.save(report);
        EXPECT_EQ(w.messages(), QStringList{"Results were successfully saved"});
        const std::string saved = readFile(report);
        EXPECT_NE(saved.find("CLASSIFICATION OF THE CELLS IN TEST SAMPLES"), std::string::npos);
        EXPECT_FALSE(holdsNonFinite(saved)) << saved;
    }
}

} // namespace
} // namespace subpop
