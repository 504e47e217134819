// Merging the summaries of a batch against the list of its videos (kestrin-track --merge
// --expect), and the array script's tasks over such a list as Slurm would start them.
#include "merge_expect.h"
#include "small_video.h"
#include "tool_run.h"
#include "video_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <utility>

namespace {

namespace fs = std::filesystem;
using namespace kestrin::batch;
using namespace kestrin::testing;

// Pairs compare with one EXPECT_EQ and are printed when a case fails.
std::vector<std::pair<std::string, int>> pathsAndLines(const std::vector<ListedVideo>& listed) {
    std::vector<std::pair<std::string, int>> out;
    for (const ListedVideo& video : listed)
        out.emplace_back(video.path, video.line);
    return out;
}

TEST(VideoList, LineEndsOfEveryKindAndBlankLines) {
    using Lines = std::vector<std::pair<std::string, int>>;
    const struct {
        const char* name;
        std::string text;
        Lines expected;
    } cases[] = {
        {"LF", "a.avi\nb/c.avi\n", {{"a.avi", 1}, {"b/c.avi", 2}}},
        {"CR LF", "a.avi\r\nb/c.avi\r\n", {{"a.avi", 1}, {"b/c.avi", 2}}},
        {"the last line unended", "a.avi\nb.avi", {{"a.avi", 1}, {"b.avi", 2}}},
        {"the last line unended after CR LF", "a.avi\r\nb.avi", {{"a.avi", 1}, {"b.avi", 2}}},
        {"blank lines", "\n  \na.avi\n\t\r\n\r\nb.avi\n\n", {{"a.avi", 3}, {"b.avi", 6}}},
        {"spaces within and around a name", " a b.avi \n", {{" a b.avi ", 1}}},
        {"empty", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pathsAndLines(parseVideoList(c.text)), c.expected);
    }
}

// Sets only what these tests look at; a different `tracks` makes two rows of the same file
// distinguishable.
SummaryRow rowOf(const std::string& file, int tracks = 3) {
    SummaryRow row;
    row.file = file;
    row.tracks = tracks;
    return row;
}

// Keeps the order of the rows, so comparing the result checks the order of a merge as well as its
// content.
std::vector<std::string> filesOf(const std::vector<SummaryRow>& rows) {
    std::vector<std::string> files;
    for (const SummaryRow& row : rows)
        files.push_back(row.file);
    return files;
}

// A merge yields either the rows in the list's order or a message for each mismatch between list
// and summaries. Both results are compared in each case, so a merge with problems must also give
// no rows, not just the ones that did match.
TEST(MergeAsListed, EachListedVideoOnceOrTheProblemsNamingThem) {
    const std::vector<ListedVideo> abc = parseVideoList("v/a.avi\nv/b.avi\nv/c.avi\n");
    const struct {
        const char* name;
        std::vector<SummaryFile> summaries;
        std::vector<ListedVideo> listed;
        std::vector<std::string> rows;     // when whole
        std::vector<std::string> problems; // otherwise
    } cases[] = {
        {"whole, in the list's order whatever the files' order",
         {{"s/2.csv", {rowOf("v/c.avi")}}, {"s/1.csv", {rowOf("v/a.avi"), rowOf("v/b.avi")}}},
         abc,
         {"v/a.avi", "v/b.avi", "v/c.avi"},
         {}},
        {"a task that left no summary",
         {{"s/1.csv", {rowOf("v/a.avi")}}, {"s/3.csv", {rowOf("v/c.avi")}}},
         abc,
         {},
         {"v/b.avi (line 2 of list.txt) is in no summary"}},
        {"an earlier submission's summary beside this one's",
         {{"s/00001-00002.csv", {rowOf("v/a.avi"), rowOf("v/b.avi")}},
          {"s/00002-00002.csv", {rowOf("v/b.avi", 4)}},
          {"s/00003-00003.csv", {rowOf("v/c.avi")}}},
         abc,
         {},
         {"v/b.avi is in the summaries 2 times: s/00001-00002.csv, s/00002-00002.csv"}},
        {"a row of a video the list does not name",
         {{"s/1.csv", {rowOf("v/a.avi"), rowOf("v/b.avi"), rowOf("v/c.avi"), rowOf("w/d.avi")}}},
         abc,
         {},
         {"s/1.csv holds w/d.avi, which list.txt does not list"}},
        {"a list that names a video twice",
         {{"s/1.csv", {rowOf("v/a.avi")}}},
         parseVideoList("v/a.avi\n\nv/a.avi\n"),
         {},
         {"list.txt lists v/a.avi twice (lines 1 and 3)"}},
        {"the same path written another way, and a name guarded against formulas",
         {{"s/1.csv", {rowOf("v/a.avi"), rowOf("'=b.avi")}}},
         parseVideoList("./v//a.avi\r\n=b.avi"),
         {"v/a.avi", "'=b.avi"},
         {}},
        {"no summary row at all",
         {{"s/1.csv", {}}},
         parseVideoList("a.avi\nb.avi\n"),
         {},
         {"a.avi (line 1 of list.txt) is in no summary",
          "b.avi (line 2 of list.txt) is in no summary"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ListedMerge merge = mergeAsListed(c.summaries, c.listed, "list.txt");
        EXPECT_EQ(merge.problems, c.problems);
        EXPECT_EQ(filesOf(merge.rows), c.rows);
    }
}

ToolRun track(const std::vector<std::string>& args) {
    return runProgram(builtProgram("kestrin-track"), args);
}

// Runs the built tool on files, from a whole merge to a short one, a doubled one, a missing list
// and a list without --merge. Exit code 1 goes with a merge that cannot be done, 2 with arguments
// that do not belong together.
TEST(MergeExpect, TheToolRefusesAShortOrDoubledMergeAndWritesNothing) {
    TempDir dir;
    const SummaryRow a = rowOf("videos/a.avi"), b = rowOf("videos/b.avi"),
                     c = rowOf("videos/c.avi", 7);
    ASSERT_TRUE(writeFile(dir.file("1.csv"), formatSummaryCsv({a, b})));
    ASSERT_TRUE(writeFile(dir.file("2.csv"), formatSummaryCsv({c})));
    ASSERT_TRUE(writeFile(dir.file("3.csv"), formatSummaryCsv({b})));
    // The list's order c, a, b differs from the a, b, c of the summaries, so the output shows
    // which of the two the tool follows. The mixed line ends pass through the tool here too.
    ASSERT_TRUE(writeFile(dir.file("videos.txt"), "videos/c.avi\r\nvideos/a.avi\r\nvideos/b.avi"));

    const ToolRun whole = track({"--merge", dir.file("1.csv"), dir.file("2.csv"), "--expect",
                                 dir.file("videos.txt"), "--summary", dir.file("all.csv")});
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    EXPECT_EQ(readFile(dir.file("all.csv")), formatSummaryCsv({c, a, b}));

    // The whole merge has just written this file; unless it is removed, the checks below that a
    // refused merge writes nothing would find it and fail.
    fs::remove(dir.file("all.csv"));
    // 1.csv holds only a and b, so c, the list's first line, is the one reported.
    const ToolRun shortMerge = track({"--merge", dir.file("1.csv"), "--expect",
                                      dir.file("videos.txt"), "--summary", dir.file("all.csv")});
    EXPECT_EQ(shortMerge.exitCode, 1);
    EXPECT_NE(shortMerge.err.find("videos/c.avi (line 1 of " + dir.file("videos.txt") +
                                  ") is in no summary"),
              std::string::npos)
        << shortMerge.err;
    EXPECT_FALSE(fileExists(dir.file("all.csv")));

    // b is in both 1.csv and 3.csv; 2.csv has only c and so is not named in the message.
    const ToolRun doubled =
        track({"--merge", dir.file("1.csv"), dir.file("2.csv"), dir.file("3.csv"), "--expect",
               dir.file("videos.txt"), "--summary", dir.file("all.csv")});
    EXPECT_EQ(doubled.exitCode, 1);
    EXPECT_NE(doubled.err.find("videos/b.avi is in the summaries 2 times: " + dir.file("1.csv") +
                               ", " + dir.file("3.csv")),
              std::string::npos)
        << doubled.err;
    EXPECT_FALSE(fileExists(dir.file("all.csv")));

    // Without --summary the merged rows go to standard output, so that must stay empty when the
    // list cannot be read.
    const ToolRun noList =
        track({"--merge", dir.file("1.csv"), "--expect", dir.file("missing.txt")});
    EXPECT_EQ(noList.exitCode, 1);
    EXPECT_NE(noList.err.find(dir.file("missing.txt")), std::string::npos) << noList.err;
    EXPECT_EQ(noList.out, "");

    const ToolRun withoutMerge = track({"--expect", dir.file("videos.txt"), dir.file("1.csv")});
    EXPECT_EQ(withoutMerge.exitCode, 2) << withoutMerge.err;
    EXPECT_NE(withoutMerge.err.find("--merge"), std::string::npos) << withoutMerge.err;
}

// The array script's tasks, started as Slurm starts them (SLURM_ARRAY_TASK_ID in the folder
// of the list), with kestrin-track from this build.
ToolRun arrayTask(const std::string& folder, int task, int perTask) {
    // Made absolute because the command changes folder before PATH is searched; a relative path
    // would then be looked up from the list's folder.
    const std::string bin = fs::absolute(builtProgram("")).string();
    // The assignments stand before `bash`, so they hold for that one command, and putting the
    // build's folder first in PATH makes its kestrin-track win over an installed one. `&&` keeps
    // the script from starting in the wrong folder if `cd` fails.
    return runProgram("/bin/sh",
                      {"-c", "cd " + shellQuoted(folder) + " && PATH=" + shellQuoted(bin) +
                                 ":$PATH SLURM_ARRAY_TASK_ID=" + std::to_string(task) +
                                 " KESTRIN_PER_TASK=" + std::to_string(perTask) + " bash " +
                                 shellQuoted(std::string(KESTRIN_SOURCE) +
                                             "/packaging/cluster/kestrin-array.sh")});
}

// Sorted because a directory iterator gives the entries in no fixed order.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs the script with one video a task, then with two, into the same folder. Summaries are named
// by the range of videos they cover, and a task must clear away earlier ones within its range, or
// the merge would find the same video twice.
TEST(ArrayScript, AResubmissionInOtherChunksReplacesTheEarlierSummaries) {
    TempDir dir;
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(writeSmallVideo(dir.file("videos/v" + std::to_string(i) + ".avi"), 160, 120, 12,
                                    3, static_cast<std::uint64_t>(i)));
    // CR LF line ends, a blank line, and the last line without its end.
    ASSERT_TRUE(writeFile(dir.file("videos.txt"), "videos/v1.avi\r\n\r\nvideos/v2.avi\r\n"
                                                  "videos/v3.avi"));
    // Run from the list's folder, since the list and the pattern are relative. The shell expands
    // the pattern on each call, so the second merge sees the summaries present by then.
    const auto merged = [&] {
        return runProgram("/bin/sh", {"-c", "cd " + shellQuoted(dir.path()) + " && " +
                                                shellQuoted(builtProgram("kestrin-track")) +
                                                " --merge summaries/*.csv --expect videos.txt"});
    };
    for (int task = 1; task <= 3; ++task) {
        const ToolRun run = arrayTask(dir.path(), task, 1);
        ASSERT_EQ(run.exitCode, 0) << task << ": " << run.err;
    }
    EXPECT_EQ(namesIn(dir.file("summaries")),
              (std::vector<std::string>{"00001-00001.csv", "00002-00002.csv", "00003-00003.csv"}));
    const ToolRun once = merged();
    ASSERT_EQ(once.exitCode, 0) << once.err;
    std::string error;
    EXPECT_EQ(filesOf(*parseSummaryCsv(once.out, &error)),
              (std::vector<std::string>{"videos/v1.avi", "videos/v2.avi", "videos/v3.avi"}));

    // Two videos a task: the first task's summary replaces both of the one-a-video tasks'.
    ASSERT_EQ(arrayTask(dir.path(), 1, 2).exitCode, 0);
    // Task 1 now covers videos 1 and 2. Task 2 is not run again, so v3.avi keeps its summary from
    // the first round, which still makes the merge whole.
    EXPECT_EQ(namesIn(dir.file("summaries")),
              (std::vector<std::string>{"00001-00002.csv", "00003-00003.csv"}));
    const ToolRun again = merged();
    ASSERT_EQ(again.exitCode, 0) << again.err;
    // The new chunks must not show in the result: the merge gives the same bytes as before.
    EXPECT_EQ(again.out, once.out);

    // At two videos a task, task 3 would begin at (3 - 1) * 2 + 1 = 5, past the three listed, and
    // it must say so instead of ending as a success.
    const ToolRun past = arrayTask(dir.path(), 3, 2);
    EXPECT_EQ(past.exitCode, 2);
    EXPECT_NE(past.err.find("videos.txt lists 3 videos, none from number 5 on"), std::string::npos)
        << past.err;
}

} // namespace
