// Report saves that fail for real, even for root: the chosen folder removed or moved away
// between choosing the name and writing. Each tells the user, leaves an earlier report as
// it was and creates nothing anywhere.
#include "analyser_window.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace subpop {
namespace {

namespace fs = std::filesystem;
using kestrin::testing::readFile;
using kestrin::testing::TempDir;
using kestrin::testing::writeFile;
using reliability::AnalyserWindow;

QStringList notSaved(const std::string& path, const std::string& reason) {
    return {
        QString::fromStdString("Results could not be saved completely:\n" + path + ": " + reason)};
}

// Two samples of clearly apart cells, so that the default cut gives at least two clusters.
std::string sampleFile(double base) {
    std::string text = "6\r\n";
    for (int i = 0; i < 6; ++i) {
        const double vcl = base + (i < 3 ? 0.0 : 60.0) + i;
        char line[160];
        std::snprintf(line, sizeof line,
                      "%d\t%.2f\t%.2f\t%.2f\t60.00\t75.00\t80.00\t%.2f\t%.2f\t\r\n", i + 1, vcl,
                      0.8 * vcl, 0.6 * vcl, 1.0 + i % 3, 4.0 + i);
        text += line;
    }
    return text;
}

class FailedReportSave : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(folder);
        ASSERT_TRUE(writeFile(dir.file("a.dat"), sampleFile(10)));
        ASSERT_TRUE(writeFile(dir.file("b.dat"), sampleFile(20)));
        w.addReference(dir.file("a.dat"));
        w.apply();
        ASSERT_GE(w.window().analyserState().clustering.clusterCount, 2);
        w.save(report);
        ASSERT_EQ(w.messages(), QStringList{"Results were successfully saved"});
        earlier = readFile(report);
        ASSERT_FALSE(earlier.empty());
        // From here on the report would be another one: a second reference sample.
        w.addReference(dir.file("b.dat"));
        w.apply();
        w.messages().clear();
    }

    TempDir dir;
    std::string folder = dir.file("reports");
    std::string report = folder + "/analysis.xls";
    AnalyserWindow w;
    std::string earlier;
};

TEST_F(FailedReportSave, FolderRemovedAfterChoosingIsReportedAndNotRecreated) {
    w.save(report, [&] { fs::remove_all(folder); });
    EXPECT_EQ(w.messages(), notSaved(report, "the folder " + folder + " does not exist"));
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(FailedReportSave, FolderMovedAwayAfterChoosingKeepsTheEarlierReport) {
    const std::string moved = dir.file("moved");
    w.save(report, [&] { fs::rename(folder, moved); });
    EXPECT_EQ(w.messages(), notSaved(report, "the folder " + folder + " does not exist"));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(readFile(moved + "/analysis.xls"), earlier);
    EXPECT_EQ(std::distance(fs::directory_iterator(moved), fs::directory_iterator()), 1)
        << "a temporary file was left behind";
}

TEST_F(FailedReportSave, FolderReplacedByAFileAfterChoosingIsReported) {
    w.save(report, [&] {
        fs::rename(folder, dir.file("moved"));
        writeFile(folder, "a file where the folder was");
    });
    EXPECT_EQ(w.messages(), notSaved(report, folder + " is a file, not a folder"));
    EXPECT_EQ(readFile(folder), "a file where the folder was");
    EXPECT_EQ(readFile(dir.file("moved") + "/analysis.xls"), earlier);
}

TEST_F(FailedReportSave, SuccessfulSaveReplacesTheEarlierReport) {
    // The counterpart of the failures above: the same save without interference writes
    // a report that differs from the earlier one.
    w.save(report);
    EXPECT_EQ(w.messages(), QStringList{"Results were successfully saved"});
    EXPECT_NE(readFile(report), earlier);
    EXPECT_NE(readFile(report).find("\tSample:\t2\r\n"), std::string::npos);
}

TEST_F(FailedReportSave, PipeAtTheReportNameIsReplacedNotWrittenInto) {
    fs::remove(report);
    ASSERT_EQ(::mkfifo(report.c_str(), 0644), 0);
    w.save(report);
    EXPECT_EQ(w.messages(), QStringList{"Results were successfully saved"});
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(report)));
    EXPECT_NE(readFile(report).find("\tSample:\t2\r\n"), std::string::npos);
}

// Names at which no data file stands are refused before anything is read (a read from a
// pipe waits for a writer forever); the samples already added stay.
TEST_F(FailedReportSave, AddingANameThatIsNoFileKeepsTheSamples) {
    const std::string pipe = dir.file("pipe.dat");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    const std::string loop = dir.file("loop.dat");
    fs::create_symlink(loop, loop);
    const struct {
        std::string path;
        const char* message;
    } cases[] = {
        {pipe, "Selected file is not a regular file (a folder, a pipe, a socket or a device), "
               "so it is not read"},
        {folder, "Selected file is not a regular file (a folder, a pipe, a socket or a device), "
                 "so it is not read"},
        {loop, "Selected file cannot be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        w.messages().clear();
        w.addReference(c.path);
        EXPECT_EQ(w.messages(), QStringList{c.message});
        w.messages().clear();
        w.addTest(c.path);
        EXPECT_EQ(w.messages(), QStringList{c.message});
        EXPECT_EQ(w.window().analyserState().referenceCount, 2);
        EXPECT_EQ(w.window().testSide().testCount, 0);
    }
}

} // namespace
} // namespace subpop
