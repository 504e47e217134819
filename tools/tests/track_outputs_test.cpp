// kestrin-track --outputs: the files a run writes for each video, and what it says of them.
#include "small_video.h"
#include "summary_table.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using namespace kestrin::testing;

// Every file a run may write for v.avi, by its --outputs name ("input" is always written).
const std::pair<const char*, const char*> kFiles[] = {{"report", "v.aviMotilityResults.xls"},
                                                      {"data", "v.aviMotilityData.dat"},
                                                      {"map", "v.aviTrajectoriesMap.bmp"},
                                                      {"video", "v.aviTracking.avi"},
                                                      {"tracks", "v.aviTracks.csv"},
                                                      {"analysis", "v.aviAnalysis.json"},
                                                      {"trajectories", "v.aviTrajectories.csv"}};

// Puts "--jobs 2" in front of what the caller gives, so a test lists just the options it is about,
// and hands back the exit code and both output streams in one ToolRun.
ToolRun track(std::vector<std::string> args) {
    args.insert(args.begin(), {"--jobs", "2"});
    return runProgram(builtProgram("kestrin-track"), args);
}

// Expects a summary of exactly one row and returns its outputs field. A summary that does not
// parse also gives "", the same as a row without that field; the EXPECTs record the failure, so
// the two cannot be confused.
std::string summaryOutputs(const std::string& csv) {
    std::string error;
    const auto rows = kestrin::batch::parseSummaryCsv(csv, &error);
    EXPECT_TRUE(rows) << error << "\n" << csv;
    EXPECT_EQ(rows ? rows->size() : 0u, 1u);
    return rows && !rows->empty() ? rows->front().outputs : "";
}

// googletest builds a new fixture for each test, so each has its own video and its own full run in
// `whole` to compare with, at the price of one more run of the tool per test.
class TrackOutputs : public ::testing::Test {
protected:
    void SetUp() override {
        // The ASSERTs end SetUp and keep the test body from running, so no test compares with a
        // reference run that failed.
        ASSERT_TRUE(writeSmallVideo(videos.file("v.avi"), 240, 180, 20, 4, 3));
        const ToolRun run = track(
            {"--output", whole.path(), "--summary", whole.file("s.csv"), videos.file("v.avi")});
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    TempDir videos;
    TempDir whole; // a run with every file
};

// Without --outputs every file is written and the summary has no column of them; with
// "all" the same files, and the column names them.
TEST_F(TrackOutputs, TheDefaultWritesEveryFileAndAllSaysSo) {
    for (const auto& [name, file] : kFiles)
        EXPECT_TRUE(fs::exists(whole.file(file))) << file;
    const std::string summary = readFile(whole.file("s.csv"));
    // Only the header line is searched, because a path in the row below could hold the word
    // itself.
    EXPECT_EQ(summary.substr(0, summary.find('\n')).find("outputs"), std::string::npos);
    EXPECT_EQ(summaryOutputs(summary), "");
    TempDir all;
    const ToolRun run = track({"--outputs", "all", "--output", all.path(), "--summary",
                               all.file("s.csv"), videos.file("v.avi")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const auto& [name, file] : kFiles) {
        if (std::string(name) != "analysis") {
            // EXPECT_TRUE on the comparison, not EXPECT_EQ, so that a mismatch prints the file's
            // name and not the whole contents of a binary file.
            EXPECT_TRUE(readFile(all.file(file)) == readFile(whole.file(file))) << file;
        }
    }
    EXPECT_EQ(summaryOutputs(readFile(all.file("s.csv"))),
              "report data map video tracks analysis trajectories");
}

// Into a folder that holds every file of an earlier run with another threshold: the chosen files
// are those a run of every file writes, the others are gone, and the summary names the chosen.
TEST_F(TrackOutputs, OnlyTheChosenFilesAreWrittenAndTheOthersRemoved) {
    struct Case {
        std::string list;
        std::vector<std::string> written; // in the order of kFiles
    };
    // The names come back in the order of kFiles and once each: "tracks,data,tracks" must give
    // "data tracks". In "map,all" the "all" adds every other file to the one already named.
    const Case cases[] = {
        {"data,tracks", {"data", "tracks"}},
        {"tracks,data,tracks", {"data", "tracks"}},
        {"report,data,trajectories,analysis", {"report", "data", "analysis", "trajectories"}},
        {"video", {"video"}},
        {"map,all", {"report", "data", "map", "video", "tracks", "analysis", "trajectories"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        TempDir out;
        // This run fills the folder with every file first. One that the second run should have
        // replaced but left alone would differ from its counterpart in `whole` wherever the
        // threshold changes its contents.
        ToolRun run = track({"--threshold", "35", "--output", out.path(), "--summary",
                             out.file("s.csv"), videos.file("v.avi")});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // No --overwrite is needed here, since the results already in the folder belong to the
        // same video.
        run = track({"--outputs", c.list, "--output", out.path(), "--summary", out.file("s.csv"),
                     videos.file("v.avi")});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        std::string expectedList;
        // The summary and the input record are expected whatever the list says, as neither is a
        // name of kFiles.
        std::vector<std::string> expectedEntries = {"s.csv", "v.aviInput.txt"};
        for (const auto& [name, file] : kFiles) {
            const bool chosen =
                std::find(c.written.begin(), c.written.end(), name) != c.written.end();
            // Checked in both directions: a chosen file must be there, and one not chosen must be
            // gone although the first run wrote it.
            EXPECT_EQ(fs::exists(out.file(file)), chosen) << file;
            if (!chosen)
                continue;
            // Builds the text the summary should hold: for data and tracks it grows from "" to
            // "data" and then to "data tracks", with no space at either end.
            expectedList += (expectedList.empty() ? "" : " ") + std::string(name);
            expectedEntries.push_back(file);
            // The analysis record names the files of its own run, as checked further down, so its
            // text depends on the list and cannot equal that of the full run.
            if (std::string(name) != "analysis") {
                EXPECT_TRUE(readFile(out.file(file)) == readFile(whole.file(file))) << file;
            }
        }
        EXPECT_EQ(readFile(out.file("v.aviInput.txt")), readFile(whole.file("v.aviInput.txt")));
        EXPECT_EQ(summaryOutputs(readFile(out.file("s.csv"))), expectedList);
        // Names were added in the order of kFiles, which is not alphabetical, and the vectors are
        // compared element by element.
        std::sort(expectedEntries.begin(), expectedEntries.end());
        EXPECT_EQ(folderEntries(out.path()), expectedEntries); // no leftover of either run
        if (fs::exists(out.file("v.aviAnalysis.json"))) {
            const std::string record = readFile(out.file("v.aviAnalysis.json"));
            // Where the record was chosen it must name the files now on disk and no other of
            // kFiles. The quotes around the name make the match cover the whole JSON string.
            for (const auto& [name, file] : kFiles) {
                EXPECT_EQ(record.find("\"" + std::string(file) + "\"") != std::string::npos,
                          fs::exists(out.file(file)))
                    << file;
            }
        }
    }
}

TEST_F(TrackOutputs, AnUnknownNameIsRefusedBeforeAnyAnalysis) {
    // Among these are a shortened name, a file ending used as a name, the record that cannot be
    // chosen, and lists whose first name is valid, so accepting a list after its first good entry
    // would fail here.
    const std::string cases[] = {"dat", "", ",", "video,Tracking.avi", "input", "data,,x"};
    for (const std::string& list : cases) {
        SCOPED_TRACE(list);
        TempDir out;
        // The output folder does not exist yet, so the check for an empty folder also catches a
        // run that creates it before it has read the list.
        const ToolRun run = track({"--outputs", list, "--output", out.file("results"), "--summary",
                                   out.file("s.csv"), videos.file("v.avi")});
        // Exit code 2 stands for a command line that is refused; a run that starts and then fails
        // on a video gives 1.
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_NE(run.err.find("--outputs"), std::string::npos) << run.err;
        if (!list.empty()) {
            // The message also offers pdf, which kFiles leaves out: "all" stands for the seven
            // other names only, as the first test expects.
            EXPECT_NE(run.err.find("report, data, map, video, tracks, analysis, trajectories, pdf"),
                      std::string::npos)
                << run.err;
        }
        EXPECT_TRUE(folderEntries(out.path()).empty());
    }
    const ToolRun help = track({"--help"});
    for (const auto& [name, file] : kFiles) {
        // file + 5 skips the five characters of "v.avi", so the tracks entry is looked up as
        // "tracks (VIDEOTracks.csv)". An entry of kFiles with another video name would break this.
        EXPECT_NE(help.out.find(std::string(name) + " (VIDEO" + (file + 5) + ")"),
                  std::string::npos)
            << name;
    }
}

} // namespace
