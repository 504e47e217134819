// Hostile and broken input given to the command-line tools: every case ends with its message
// and exit status within a time limit, writes what it should, and leaves every file that was
// there before exactly as it was.
#include "tool_fixtures.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace kestrin::testing;

// A tool that waits forever fails the case instead of the whole test program.
const char* const kTimeLimit = "timeout -k 5 120";
// For a permission that root would pass by.
const char* const kAsNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups";
constexpr int kTimedOut = 124;

// The folder of one case: a video and two data files that the tools accept, a file of
// another user's that no run may touch, and an empty output folder.
struct Scene {
    TempDir dir;
    std::string video, reference, secondReference, victim, out;

    Scene(const std::string& videoCopy, const std::string& referenceText,
          const std::string& secondText) {
        video = dir.file("good.avi");
        fs::copy_file(videoCopy, video);
        reference = dir.file("ref1.dat");
        secondReference = dir.file("ref2.dat");
        victim = dir.file("notes.txt");
        out = dir.file("out");
        EXPECT_TRUE(writeFile(reference, referenceText));
        EXPECT_TRUE(writeFile(secondReference, secondText));
        EXPECT_TRUE(writeFile(victim, "another user's notes\n"));
        fs::create_directory(out);
    }
    std::string at(const std::string& name) const { return dir.file(name); }
};

// "{dir}" in an argument or message stands for the case's folder.
std::string placed(std::string text, const Scene& scene) {
    const std::string key = "{dir}";
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at))
        text.replace(at, key.size(), scene.dir.path());
    return text;
}

// The bytes of every regular file under the folder; links and pipes are not followed.
std::map<std::string, std::string> regularFiles(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (fs::is_regular_file(entry.symlink_status()))
            files[entry.path().string()] = readFile(entry.path().string());
    return files;
}

bool isRegularFile(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

struct BadInput {
    const char* name;
    const char* tool;
    std::function<void(const Scene&)> prepare; // makes the hostile things
    std::vector<std::string> args;
    int exitCode;
    std::string message;              // a part of the standard error
    std::vector<std::string> written; // regular files the run must leave, relative to {dir}
    bool asNobody = false;            // run as the unprivileged user
};

void makeFifo(const std::string& path) {
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
}

void makeLink(const std::string& target, const std::string& path) {
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0) << path;
}

const std::string kTrackOut = "out/good.avi";

std::vector<BadInput> badInputs() {
    const std::vector<std::string> track = {"--jobs", "2", "--output", "{dir}/out"};
    const auto withTrack = [&track](std::vector<std::string> more) {
        std::vector<std::string> args = track;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    const std::vector<std::string> trackResults = {
        kTrackOut + "MotilityResults.xls", kTrackOut + "MotilityData.dat",
        kTrackOut + "Tracking.avi", kTrackOut + "TrajectoriesMap.bmp",
        kTrackOut + "Trajectories.csv"};
    const auto plus = [](std::vector<std::string> files, const std::string& file) {
        files.push_back(file);
        return files;
    };
    const std::vector<std::string> subpop = {"-r",       "{dir}/ref1.dat", "-r", "{dir}/ref2.dat",
                                             "--output", "{dir}/out"};
    const std::vector<std::string> subpopResults = {"out/cells.csv", "out/clusters.csv",
                                                    "out/sample_clusters.csv", "out/silhouette.csv",
                                                    "out/SubpopulationReport.xls"};
    std::vector<BadInput> cases = {
        {"TrackEmptyName", "kestrin-track", nullptr, withTrack({"", "{dir}/good.avi"}), 1,
         "kestrin-track: an empty name was given in place of a video", trackResults},
        {"TrackFifoAsVideo", "kestrin-track", [](const Scene& s) { makeFifo(s.at("pipe.avi")); },
         withTrack({"{dir}/pipe.avi", "{dir}/good.avi"}), 1,
         "{dir}/pipe.avi: not a regular file (a pipe, a socket or a device)", trackResults},
        {"TrackSymlinkLoopAsVideo", "kestrin-track",
         [](const Scene& s) { makeLink(s.at("loop.avi"), s.at("loop.avi")); },
         withTrack({"{dir}/loop.avi", "{dir}/good.avi"}), 1,
         "{dir}/loop.avi: it cannot be read: its symbolic links form a loop", trackResults},
        {"TrackUnreadableVideo", "kestrin-track",
         [](const Scene& s) {
             ASSERT_TRUE(writeFile(s.at("private.avi"), "RIFF"));
             ASSERT_EQ(::chmod(s.at("private.avi").c_str(), 0600), 0);
         },
         withTrack({"{dir}/private.avi", "{dir}/good.avi"}), 1,
         "{dir}/private.avi: it cannot be read: permission denied", trackResults, true},
        {"TrackFifoAtAResultName", "kestrin-track",
         [](const Scene& s) { makeFifo(s.at(kTrackOut + "MotilityResults.xls")); },
         withTrack({"{dir}/good.avi"}), 0, "", trackResults},
        {"TrackFifoAtTheVideoResultName", "kestrin-track",
         [](const Scene& s) { makeFifo(s.at(kTrackOut + "Tracking.avi")); },
         withTrack({"{dir}/good.avi"}), 0, "", trackResults},
        {"TrackFifoAtTheSummary", "kestrin-track",
         [](const Scene& s) { makeFifo(s.at("summary.csv")); },
         withTrack({"--summary", "{dir}/summary.csv", "{dir}/good.avi"}), 0, "",
         plus(trackResults, "summary.csv")},
        {"TrackSymlinkAtAResultName", "kestrin-track",
         [](const Scene& s) { makeLink(s.victim, s.at(kTrackOut + "MotilityData.dat")); },
         withTrack({"{dir}/good.avi"}), 0, "", trackResults},
        {"SubpopFifoAsReference",
         "kestrin-subpop",
         [](const Scene& s) { makeFifo(s.at("pipe.dat")); },
         {"-r", "{dir}/pipe.dat", "-r", "{dir}/ref1.dat", "--output", "{dir}/out"},
         1,
         "{dir}/pipe.dat: Selected file is not a regular file",
         {}},
        {"SubpopFifoAsTest",
         "kestrin-subpop",
         [](const Scene& s) { makeFifo(s.at("pipe.dat")); },
         {"-r", "{dir}/ref1.dat", "-t", "{dir}/pipe.dat", "--output", "{dir}/out"},
         1,
         "{dir}/pipe.dat: Selected file is not a regular file",
         {}},
        {"SubpopFolderAsReference",
         "kestrin-subpop",
         nullptr,
         {"-r", "{dir}/out", "--output", "{dir}/out"},
         1,
         "{dir}/out: Selected file is not a regular file",
         {}},
        {"SubpopFifoAtTheCellTable", "kestrin-subpop",
         [](const Scene& s) { makeFifo(s.at("out/cells.csv")); }, subpop, 0, "", subpopResults},
        {"SubpopSymlinkAtTheReport", "kestrin-subpop",
         [](const Scene& s) { makeLink(s.victim, s.at("out/SubpopulationReport.xls")); }, subpop, 0,
         "", subpopResults},
        {"SubpopSymlinkAtTheCellTable", "kestrin-subpop",
         [](const Scene& s) { makeLink(s.victim, s.at("out/cells.csv")); }, subpop, 0, "",
         subpopResults},
    };
    // CLI::Range lets NaN through, and the text of an infinity reads as one.
    for (const char* value : {"nan", "NaN", "inf", "-inf", "1e999"})
        cases.push_back({"",
                         "kestrin-track",
                         nullptr,
                         withTrack({"--depth", value, "{dir}/good.avi"}),
                         105,
                         std::string("not a finite number: ") + value,
                         {}});
    return cases;
}

class BadInputs : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        fixtures = new TempDir;
        videoCopy = generatedVideo(*fixtures, "good.avi", 21);
    }
    static void TearDownTestSuite() {
        delete fixtures;
        fixtures = nullptr;
    }
    static TempDir* fixtures;
    static std::string videoCopy;
};

TempDir* BadInputs::fixtures = nullptr;
std::string BadInputs::videoCopy;

TEST_F(BadInputs, EachEndsWithItsMessageAndStatusAndLeavesEarlierFilesAlone) {
    for (const BadInput& c : badInputs()) {
        const std::string name = c.name[0] ? c.name : "NotFinite " + c.args[c.args.size() - 2];
        SCOPED_TRACE(name);
        const Scene scene(videoCopy, dataFile(40, 1), dataFile(30, 2));
        if (c.prepare)
            c.prepare(scene);
        const std::map<std::string, std::string> before = regularFiles(scene.dir.path());

        std::vector<std::string> args;
        for (const std::string& arg : c.args)
            args.push_back(placed(arg, scene));
        std::string program = builtProgram(c.tool);
        if (c.asNobody) {
            // The build folder may be closed to other users: the tool runs from a copy.
            ASSERT_EQ(::chmod(scene.dir.path().c_str(), 0755), 0);
            ASSERT_EQ(::chmod(scene.out.c_str(), 0777), 0);
            fs::copy_file(program, scene.at(c.tool));
            program = scene.at(c.tool);
        }
        const ToolRun run = runProgram(
            program, args, std::string(kTimeLimit) + " " + (c.asNobody ? kAsNobody : ""));

        if (run.exitCode == kTimedOut) {
            ADD_FAILURE() << "the tool did not end";
            continue;
        }
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE(run.err.find(placed(c.message, scene)), std::string::npos) << run.err;
        for (const auto& [path, bytes] : before)
            EXPECT_TRUE(readFile(path) == bytes) << path << " changed";
        EXPECT_TRUE(isRegularFile(scene.victim));
        for (const std::string& file : c.written)
            EXPECT_TRUE(isRegularFile(scene.at(file))) << file;
        if (c.written.empty()) {
            EXPECT_TRUE(fs::is_empty(scene.out)) << "a refused run wrote into the output folder";
        }
    }
}

} // namespace
