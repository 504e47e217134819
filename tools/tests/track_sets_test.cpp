// kestrin-track where other runs write too: outputs checked before any analysis, result sets
// that name their input and refuse another's, and results in a mirror of the videos' tree.
#include "batch.h"
#include "result_set.h"
#include "sha256.h"
#include "small_video.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

namespace {

namespace fs = std::filesystem;
using namespace kestrin::testing;

// resultSet reads just these endings, and whole sets are compared byte for byte. An ending added
// here must belong to a file whose contents are the same on each run of the same video.
const char* const setSuffixes[] = {"MotilityResults.xls", "TrajectoriesMap.bmp", "Tracking.avi",
                                   "MotilityData.dat",    "Trajectories.csv",    "Input.txt"};

// The seed is what makes one video differ from another: size and length are the same for all, so
// tests that need two distinct inputs must pass two seeds. The path is returned so that a video
// can be made where it is first named.
std::string generatedVideo(const std::string& path, std::uint64_t seed) {
    EXPECT_TRUE(writeSmallVideo(path, 240, 180, 20, 4, seed));
    return path;
}

// Runs with two jobs unless a test builds its own command. Where no --summary is given, the
// summary is found in the `out` of the result.
ToolRun track(std::vector<std::string> args) {
    args.insert(args.begin(), {"--jobs", "2"});
    return runProgram(builtProgram("kestrin-track"), args);
}

// The files of the result set at `base`, by suffix.
std::map<std::string, std::string> resultSet(const std::string& base) {
    // Each suffix gets an entry whatever readFile returns, so at() on the map does not throw for a
    // suffix of the list.
    std::map<std::string, std::string> files;
    for (const char* suffix : setSuffixes)
        files[suffix] = readFile(base + suffix);
    return files;
}

// What a run of `video` alone into a fresh folder writes.
std::map<std::string, std::string> resultsAlone(const std::string& video) {
    // The folder lives only as long as this call, so the contents are read into memory before it
    // returns.
    TempDir fresh;
    const ToolRun run = track({"--output", fresh.path(), "--summary", fresh.file("s.csv"), video});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return resultSet(fresh.file(fs::path(video).filename().string()));
}

// Folders are not counted, only regular files. The iterator promises no order, so callers use the
// number of files and not their sequence.
std::vector<std::string> filesBelow(const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files.push_back(entry.path().string());
    return files;
}

TEST(OutputsChecked, WhatCannotBeWrittenIsRefusedBeforeAnyAnalysis) {
    TempDir videos;
    const std::string video = generatedVideo(videos.file("v.avi"), 1);
    struct Case {
        const char* name;
        std::vector<std::string> options; // "@" stands for the case's folder
        std::string named;                // what the message names
    };
    // Each case has one obstacle. The first three give an output folder that could be made, so the
    // refusal must come from the summary or the JSON; the last gives a usable summary and puts a
    // file where the output folder should be. A path below "plain" can never be made, as its
    // parent is a file.
    const Case cases[] = {
        {"summary below a file",
         {"--output", "@/out", "--summary", "@/plain/s.csv"},
         "@/plain/s.csv"},
        {"JSON below a file",
         {"--output", "@/out", "--summary", "@/s.csv", "--json", "@/plain/sub/s.json"},
         "@/plain/sub/s.json"},
        {"summary is a folder", {"--output", "@/out", "--summary", "@/folder"}, "@/folder"},
        {"output folder is a file", {"--output", "@/plain", "--summary", "@/s.csv"}, "@/plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // Both obstacles are set up for each case in a fresh folder, so what one case might leave
        // behind cannot affect the next.
        ASSERT_TRUE(writeFile(dir.file("plain"), "a file"));
        fs::create_directory(dir.file("folder"));
        std::vector<std::string> args;
        // Replaces a leading "@" by the case's folder: with /tmp/x, "@/plain/s.csv" becomes
        // "/tmp/x/plain/s.csv". Options such as "--summary" pass unchanged.
        for (const std::string& option : c.options)
            args.push_back(option[0] == '@' ? dir.path() + option.substr(1) : option);
        args.push_back(video);
        const ToolRun run = track(args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find("cannot write"), std::string::npos) << run.err;
        // The message must give the full path, built by the same replacement of "@".
        EXPECT_NE(run.err.find(dir.path() + c.named.substr(1)), std::string::npos) << run.err;
        // Nothing analysed, nothing written.
        EXPECT_EQ(filesBelow(dir.path()).size(), 1u) << run.err; // the plain file
    }
}

TEST(OutputsChecked, MissingFoldersOfTheSummariesAreMade) {
    TempDir videos, dir;
    const std::string video = generatedVideo(videos.file("v.avi"), 2);
    // Neither a/b nor c exists, and a/b needs two levels. A folder that is merely absent is
    // created; only one that cannot be made is an error, as in the test above.
    const ToolRun run = track({"--output", dir.file("out"), "--summary", dir.file("a/b/s.csv"),
                               "--json", dir.file("c/s.json"), video});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(readFile(dir.file("a/b/s.csv")).find("v.avi"), std::string::npos);
    EXPECT_NE(readFile(dir.file("c/s.json")).find("v.avi"), std::string::npos);
}

TEST(ResultSets, AnotherInputsResultsOfTheSameNameAreRefusedUntilOverwritten) {
    TempDir videos, out;
    const std::string first = generatedVideo(videos.file("a/v.avi"), 3);
    const std::string second = generatedVideo(videos.file("b/v.avi"), 4);
    const std::string base = out.file("v.avi");

    ASSERT_EQ(track({"--output", out.path(), first}).exitCode, 0);
    // Kept as the reference for the rest of the test: a refusal and a rerun must both leave
    // exactly these contents.
    const auto firstSet = resultSet(base);
    std::string error;
    // The expected record is put together from the library's own parts: identityOf looks at the
    // file, and the name and digest are then set by hand. The name is the path of the results
    // within the output folder, here just the file name.
    kestrin::batch::InputIdentity recorded = *kestrin::batch::identityOf(first, &error);
    recorded.name = "v.avi";
    recorded.sha256 = kestrin::common::sha256OfFile(first)->sha256;
    EXPECT_EQ(firstSet.at("Input.txt"), kestrin::batch::formatInputRecord(recorded));

    // The command line is valid and the conflict concerns one video, so the code is 1 and the
    // summary is still printed, without a row for it.
    const ToolRun refused = track({"--output", out.path(), second});
    EXPECT_EQ(refused.exitCode, 1);
    // Both videos are called v.avi, so only full paths tell them apart. canonical resolves links,
    // which a temporary folder may contain, to match the paths the tool prints.
    EXPECT_NE(refused.err.find(fs::canonical(first).string()), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find(fs::canonical(second).string()), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("--overwrite"), std::string::npos) << refused.err;
    EXPECT_EQ(refused.out, kestrin::batch::formatSummaryCsv({})); // the header, no row
    EXPECT_TRUE(resultSet(base) == firstSet);

    // The same input again replaces its own results.
    EXPECT_EQ(track({"--output", out.path(), first}).exitCode, 0);
    EXPECT_TRUE(resultSet(base) == firstSet);

    const ToolRun overwritten = track({"--output", out.path(), "--overwrite", second});
    EXPECT_EQ(overwritten.exitCode, 0) << overwritten.err;
    // Equal to a run into an empty folder, so none of the compared files is left from the first
    // video.
    EXPECT_TRUE(resultSet(base) == resultsAlone(second));
}

// Two processes write same-named results of different videos into one folder at once: one of
// them wins and its set is whole, the other is refused.
TEST(ResultSets, TwoProcessesAtOnceLeaveOneWholeSet) {
    TempDir videos, out;
    const std::string inputs[] = {generatedVideo(videos.file("a/v.avi"), 5),
                                  generatedVideo(videos.file("b/v.avi"), 6)};
    const std::string program = shellQuoted(builtProgram("kestrin-track"));
    // Each process runs in a background subshell and writes its messages and exit code to files of
    // its own, in the folder of the videos because the output folder is the one being fought over.
    // The shell's plain wait returns 0 once both have ended, so the check on the script says
    // nothing about the tools; their codes are read from rc0 and rc1.
    std::string script;
    for (int i = 0; i < 2; ++i)
        script += "(" + program + " --jobs 1 --output " + shellQuoted(out.path()) +
                  " --summary /dev/null " + shellQuoted(inputs[i]) + " 2>" +
                  shellQuoted(videos.file("err" + std::to_string(i))) + "; echo $? >" +
                  shellQuoted(videos.file("rc" + std::to_string(i))) + ") & ";
    script += "wait";
    ASSERT_EQ(runProgram("/bin/sh", {"-c", script}).exitCode, 0);

    const std::string codes = readFile(videos.file("rc0")) + readFile(videos.file("rc1"));
    // Fatal, because there is no winner to compare with if both succeed or both fail.
    ASSERT_TRUE(codes == "0\n1\n" || codes == "1\n0\n") << codes;
    // The codes stand in the order of the inputs: "0\n1\n" means that the first process won, and 1
    // - winner is then the loser's index.
    const int winner = codes == "0\n1\n" ? 0 : 1;
    const std::string loserErr = readFile(videos.file("err" + std::to_string(1 - winner)));
    EXPECT_NE(loserErr.find("--overwrite"), std::string::npos) << loserErr;
    // A mixture of the two sets would differ from the winner's own results in at least one file.
    EXPECT_TRUE(resultSet(out.file("v.avi")) == resultsAlone(inputs[winner]));
}

// The share that holds the videos mounted at another path (a copy of the same bytes, size and
// time stands for it here): a rerun from there is the same video, whatever its absolute path.
TEST(ResultSets, TheSameVideoThroughAnotherPathReplacesItsOwnResults) {
    struct Case {
        const char* name;
        // What differs in the second tree's copy of videos/v.avi.
        std::function<void(const std::string& copy)> change;
        // Whether the second run must be taken as the same video, and so replace the results, or
        // be refused.
        bool same;
    };
    const Case cases[] = {
        {"nothing: another mount of the same share", [](const std::string&) {}, true},
        {"a later modification time",
         [](const std::string& copy) {
             // The bytes are untouched, yet the run must be refused: the modification time is part
             // of what identifies a video. A whole second also shows on file systems that store no
             // finer times.
             fs::last_write_time(copy, fs::last_write_time(copy) + std::chrono::seconds(1));
         },
         false},
        {"one byte, at the same size and time",
         [](const std::string& copy) {
             // Writing to the file changes its time, so the old one is kept here and put back
             // after close, when nothing is left to be flushed. Size and time then match and only
             // the contents give the change away.
             const auto time = fs::last_write_time(copy);
             std::fstream file(copy, std::ios::in | std::ios::out | std::ios::binary);
             file.seekg(-1, std::ios::end);
             const char last = static_cast<char>(file.get());
             // Reading the byte moved the position past it, and a file stream needs a seek between
             // reading and writing in any case.
             file.seekp(-1, std::ios::end);
             // Flipping the lowest bit always gives another value, 0x41 becoming 0x40, so the
             // contents differ whatever the last byte was.
             file.put(static_cast<char>(last ^ 1));
             file.close();
             fs::last_write_time(copy, time);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string data = dir.file("data"), alias = dir.file("alias");
        const std::string video = generatedVideo(data + "/videos/v.avi", 12);
        fs::create_directories(alias + "/videos");
        fs::copy_file(video, alias + "/videos/v.avi");
        // A copy gets a modification time of its own. Without this line even the unchanged case
        // would count as another video.
        fs::last_write_time(alias + "/videos/v.avi", fs::last_write_time(video));
        c.change(alias + "/videos/v.avi");
        const std::string out = dir.file("results");
        // The root is both the tree to mirror and the start of the video's path, so data and alias
        // both lead to results/videos/v.avi, and the two runs meet in the same set under the same
        // relative name.
        const auto run = [&](const std::string& root) {
            return track({"--output", out, "--mirror-tree", root, "--summary", dir.file("s.csv"),
                          root + "/videos/v.avi"});
        };
        ASSERT_EQ(run(data).exitCode, 0);
        const auto first = resultSet(out + "/videos/v.avi");
        const ToolRun second = run(alias);
        const auto after = resultSet(out + "/videos/v.avi");
        if (c.same) {
            EXPECT_EQ(second.exitCode, 0) << second.err;
            for (const char* suffix : setSuffixes) {
                // The input record is the one file that must change, as it holds the path of the
                // latest run; it is checked by itself below.
                if (std::string(suffix) != "Input.txt") {
                    EXPECT_EQ(after.at(suffix), first.at(suffix)) << suffix;
                }
            }
            EXPECT_NE(after.at("Input.txt").find("input: " + fs::canonical(alias).string()),
                      std::string::npos)
                << after.at("Input.txt");
        } else {
            EXPECT_EQ(second.exitCode, 1);
            EXPECT_NE(second.err.find("--overwrite"), std::string::npos) << second.err;
            // A refusal leaves the record alone too, so the set still names the first video.
            EXPECT_TRUE(after == first);
        }
    }
}

// Results an older version recorded with the absolute path, size and time only.
TEST(ResultSets, AnOlderRecordIsTheSameVideoOnlyAtTheSamePath) {
    TempDir dir;
    const std::string video = generatedVideo(dir.file("data/v.avi"), 13);
    fs::create_directories(dir.file("alias"));
    fs::copy_file(video, dir.file("alias/v.avi"));
    // With bytes, size and time all equal, the path is the only thing left that differs.
    fs::last_write_time(dir.file("alias/v.avi"), fs::last_write_time(video));
    const std::string out = dir.file("results");
    ASSERT_EQ(track({"--output", out, video}).exitCode, 0);
    const std::string record = readFile(out + "/v.aviInput.txt");
    // Each pass moves `end` just past the next newline, so after three passes it is the length of
    // the first three lines: for "a\nb\nc\nd\n" it goes 2, 4, 6.
    std::size_t end = 0;
    for (int line = 0; line < 3; ++line)
        end = record.find('\n', end) + 1;
    const std::string older = record.substr(0, end); // input, size, modified
    ASSERT_TRUE(kestrin::batch::parseInputRecord(older)) << older;
    // Shows that the shortened record has no name, as a record of the older kind would; otherwise
    // the runs below would test the current kind again.
    ASSERT_TRUE(kestrin::batch::parseInputRecord(older)->name.empty());

    ASSERT_TRUE(writeFile(out + "/v.aviInput.txt", older));
    // The test above accepts such a copy, but there the record had more than path, size and time
    // to go by. Here the path has to decide, and it differs.
    const ToolRun elsewhere = track({"--output", out, dir.file("alias/v.avi")});
    EXPECT_EQ(elsewhere.exitCode, 1);
    EXPECT_NE(elsewhere.err.find("--overwrite"), std::string::npos) << elsewhere.err;
    // A refused run must not complete the old record either.
    EXPECT_EQ(readFile(out + "/v.aviInput.txt"), older);

    const ToolRun same = track({"--output", out, video});
    EXPECT_EQ(same.exitCode, 0) << same.err;
    // The accepted run writes the record in full again, so from then on the set can be recognised
    // by more than its path.
    EXPECT_EQ(readFile(out + "/v.aviInput.txt"), record);
}

// All three videos are named v.avi and would want the same results in a flat output folder. With
// the tree mirrored they go to a/, b/c/ and the top of the output folder in a single run.
TEST(MirrorTree, SameNamedVideosOfTwoFoldersGetTheirOwnFolders) {
    TempDir root, out;
    const std::vector<std::string> inputs = {generatedVideo(root.file("a/v.avi"), 7),
                                             generatedVideo(root.file("b/c/v.avi"), 8),
                                             generatedVideo(root.file("v.avi"), 9)};
    std::vector<std::string> args = {"--output",  out.path(),  "--mirror-tree",
                                     root.path(), "--summary", out.file("s.csv")};
    args.insert(args.end(), inputs.begin(), inputs.end());
    const ToolRun run = track(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char* relative : {"a/v.avi", "b/c/v.avi", "v.avi"}) {
        SCOPED_TRACE(relative);
        auto mirrored = resultSet(out.file(relative));
        auto alone = resultsAlone(root.file(relative));
        // The record names the results by their path in the tree, alone by the file name.
        EXPECT_NE(mirrored.at("Input.txt").find(std::string("\nname: ") + relative + "\n"),
                  std::string::npos)
            << mirrored.at("Input.txt");
        // The name line makes the records differ, so they are taken out and the other five files
        // of the set have to match.
        mirrored.erase("Input.txt");
        alone.erase("Input.txt");
        EXPECT_TRUE(mirrored == alone);
    }
    const std::string summary = readFile(out.file("s.csv"));
    // The rows keep the order of the arguments, although two jobs may finish the videos in
    // another.
    EXPECT_LT(summary.find(inputs[0]), summary.find(inputs[1]));
    EXPECT_LT(summary.find(inputs[1]), summary.find(inputs[2]));
}

TEST(MirrorTree, AVideoOutsideTheTreeOrNoOutputFolderIsRefusedAtOnce) {
    TempDir root, elsewhere, out;
    const std::string inside = generatedVideo(root.file("a/v.avi"), 10);
    const std::string outside = generatedVideo(elsewhere.file("w.avi"), 11);
    // The first video is acceptable and would be analysed on its own. One video outside the tree
    // refuses the whole command, and the empty output folder shows that the good one was not
    // started.
    const ToolRun run =
        track({"--output", out.path(), "--mirror-tree", root.path(), inside, outside});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find(outside), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(root.path()), std::string::npos) << run.err;
    EXPECT_TRUE(filesBelow(out.path()).empty());

    // A mirrored tree needs a folder to be built in; the usual place beside each video does not
    // stand in for it.
    const ToolRun noOutput = track({"--mirror-tree", root.path(), inside});
    EXPECT_EQ(noOutput.exitCode, 2);
    EXPECT_NE(noOutput.err.find("--output"), std::string::npos) << noOutput.err;
    // Beside the video is where results go when no --output is given, so that is where a run that
    // went ahead would have left its record.
    EXPECT_FALSE(fileExists(inside + "Input.txt"));
}

} // namespace
