// Result sets of runs killed (kill -9) at random moments, and of runs into one folder at the
// same time: every set a reader finds is wholly the earlier or wholly the new one, and the next
// run into the folder leaves nothing of a killed one behind.
#include "small_video.h"
#include "tool_fixtures.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace kestrin::testing;

using FileSetBytes = std::map<std::string, std::string>; // name -> bytes, "" for missing

// The date of a run is in its record: it is left out of the comparison.
std::string withoutDate(const std::string& text) {
    return std::regex_replace(text, std::regex("\"date\": \"[^\"]*\""), "\"date\": \"\"");
}

FileSetBytes filesOf(const std::string& folder, const std::vector<std::string>& names) {
    FileSetBytes files;
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        files[name] = fs::exists(path) ? withoutDate(readFile(path)) : std::string();
    }
    return files;
}

// What a killed run may leave: the private folders of its sets.
std::vector<std::string> leftovers(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(".kestrin", 0) == 0)
            names.push_back(name);
    }
    return names;
}

// Whether a killed run's set was published and not yet finished: its manifest is there.
bool publishedButUnfinished(const std::string& folder) {
    for (const std::string& name : leftovers(folder))
        if (fs::exists(folder + "/" + name + "/manifest"))
            return true;
    return false;
}

pid_t start(const std::string& program, const std::vector<std::string>& args) {
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    return child;
}

int finish(pid_t child) {
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double secondsOf(const std::function<void()>& work) {
    const auto begin = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

const std::vector<std::string> kTrackSet = {"v.aviMotilityResults.xls", "v.aviTrajectoriesMap.bmp",
                                            "v.aviTracking.avi",        "v.aviMotilityData.dat",
                                            "v.aviTracks.csv",          "v.aviAnalysis.json",
                                            "v.aviTrajectories.csv",    "v.aviInput.txt"};

// Re-analyses with another threshold, killed at random moments of the run's later half (the
// save is at its end); after each kill the set is the earlier or the new one, or it was
// published and is finished by the next run into the folder (of another video), which leaves
// no private folder behind.
TEST(KilledSave, EveryTrackerSetIsWhollyOldOrWhollyNew) {
    TempDir dir;
    const std::string video = dir.file("v.avi");
    ASSERT_TRUE(writeSmallVideo(video, 320, 240, 40, 8, 3));
    const std::string other = dir.file("w.avi");
    ASSERT_TRUE(writeSmallVideo(other, 160, 120, 8, 2, 4));
    const std::string out = dir.file("out");
    const std::string program = builtProgram("kestrin-track");
    const auto args = [&](const std::string& threshold, const std::string& input) {
        return std::vector<std::string>{"--jobs",    "2",           "--output", out,  "--summary",
                                        "/dev/null", "--threshold", threshold,  input};
    };
    std::map<std::string, FileSetBytes> sets;
    double seconds = 0;
    for (const std::string threshold : {"12", "40"}) {
        seconds = secondsOf([&] { ASSERT_EQ(finish(start(program, args(threshold, video))), 0); });
        sets[threshold] = filesOf(out, kTrackSet);
    }
    ASSERT_NE(sets["12"], sets["40"]);

    std::mt19937 random(28);
    std::uniform_real_distribution<double> moment(0.5 * seconds, 1.1 * seconds);
    int unfinished = 0, mixedAfterNextRun = 0;
    for (int kill = 0; kill < 30; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        const pid_t child = start(program, args(kill % 2 == 0 ? "12" : "40", video));
        std::this_thread::sleep_for(std::chrono::duration<double>(moment(random)));
        ::kill(child, SIGKILL);
        finish(child);
        const FileSetBytes now = filesOf(out, kTrackSet);
        if (now != sets["12"] && now != sets["40"]) {
            EXPECT_TRUE(publishedButUnfinished(out)) << "a mixed set that nothing will finish";
            ++unfinished;
        }
        ASSERT_EQ(finish(start(program, args("20", other))), 0);
        const FileSetBytes after = filesOf(out, kTrackSet);
        if (after != sets["12"] && after != sets["40"])
            ++mixedAfterNextRun;
        EXPECT_EQ(leftovers(out), std::vector<std::string>{});
    }
    EXPECT_EQ(mixedAfterNextRun, 0);
    RecordProperty("unfinished_after_kill", unfinished);
}

const std::vector<std::string> kSubpopSet = {"cells.csv",
                                             "clusters.csv",
                                             "sample_clusters.csv",
                                             "silhouette.csv",
                                             "SubpopulationReport.xls",
                                             "Analysis.json"};

// Three kestrin-subpop runs into one folder at once take turns: the set is one run's whole.
// Runs killed at random moments leave the earlier or the new set (or one the next run
// finishes), and the next run leaves no private folder.
TEST(KilledSave, SubpopulationSetsOfRunsAtOnceOrKilledAreWhole) {
    TempDir dir;
    const std::string out = dir.file("out");
    fs::create_directory(out);
    std::vector<std::string> references;
    for (int i = 0; i < 3; ++i) {
        references.push_back(dir.file("r" + std::to_string(i) + ".dat"));
        ASSERT_TRUE(writeFile(references.back(), dataFile(4000 + 500 * i, i + 1)));
    }
    const std::string program = builtProgram("kestrin-subpop");
    const auto args = [&](int clusters) {
        return std::vector<std::string>{
            "-r",         references[0], "-r",         references[1],
            "-r",         references[2], "--clusters", std::to_string(clusters),
            "--no-plots", "--output",    out};
    };
    std::vector<FileSetBytes> sets;
    double seconds = 0;
    for (int clusters = 2; clusters <= 4; ++clusters) {
        seconds = secondsOf([&] { ASSERT_EQ(finish(start(program, args(clusters))), 0); });
        sets.push_back(filesOf(out, kSubpopSet));
    }
    const auto isOneSet = [&](const FileSetBytes& files) {
        return std::find(sets.begin(), sets.end(), files) != sets.end();
    };
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<pid_t> runs;
        for (int clusters = 2; clusters <= 4; ++clusters)
            runs.push_back(start(program, args(clusters)));
        for (const pid_t run : runs)
            EXPECT_EQ(finish(run), 0);
        EXPECT_TRUE(isOneSet(filesOf(out, kSubpopSet)));
        EXPECT_EQ(leftovers(out), std::vector<std::string>{});
    }
    std::mt19937 random(28);
    std::uniform_real_distribution<double> moment(0.3 * seconds, 1.1 * seconds);
    for (int kill = 0; kill < 20; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        const pid_t child = start(program, args(2 + kill % 3));
        std::this_thread::sleep_for(std::chrono::duration<double>(moment(random)));
        ::kill(child, SIGKILL);
        finish(child);
        if (!isOneSet(filesOf(out, kSubpopSet))) {
            EXPECT_TRUE(publishedButUnfinished(out)) << "a mixed set that nothing will finish";
        }
        ASSERT_EQ(finish(start(program, args(3))), 0);
        EXPECT_TRUE(filesOf(out, kSubpopSet) == sets[1]);
        EXPECT_EQ(leftovers(out), std::vector<std::string>{});
    }
}

} // namespace
