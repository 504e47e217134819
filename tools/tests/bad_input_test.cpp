// Hostile and broken input given to the command-line tools: every case ends with its message
// and exit status within a time limit, writes what it should, and leaves every file that was
// there before exactly as it was.
#include "avi_header.h"
#include "ffmpeg_videos.h"
#include "stalling_video.h"
#include "tool_fixtures.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace kestrin::testing;

// A tool that waits forever fails the case instead of the whole test program.
const char* const kTimeLimit = "timeout -k 5 120";
// For a permission that root would pass by.
const char* const kAsNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups";
// The status GNU timeout returns when the 120 seconds run out and the tool ends on the first
// signal. A tool that has to be killed after the further 5 seconds gives 137 instead, so it fails
// at the status comparison. No case may expect 124 as the tool's own status, because the test
// takes it for a hang.
constexpr int kTimedOut = 124;

// The folder of one case: a video and two data files that the tools accept, a file of
// another user's that no run may touch, and an empty output folder.
struct Scene {
    TempDir dir;
    std::string video, reference, secondReference, victim, out;

    // Every case gets fresh copies, so one may spoil its files without the next one noticing. The
    // checks are EXPECT because GoogleTest's ASSERT macros return from the function and cannot be
    // used in a constructor.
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
    // The search resumes where the replacement was put, so a text may hold the key several times,
    // as "{dir}/s.csv and {dir}/./s.csv" does. The folder's own path must not contain "{dir}", or
    // the loop would find it again without end. An empty text comes back empty.
    const std::string key = "{dir}";
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at))
        text.replace(at, key.size(), scene.dir.path());
    return text;
}

// The bytes of every regular file under the folder; links and pipes are not followed.
std::map<std::string, std::string> regularFiles(const std::string& folder) {
    // symlink_status looks at the entry itself, so a link to a regular file is left out and a pipe
    // is not opened; reading a pipe without a writer would block the test. The keys are the full
    // paths, which lets the caller read the same files again after the run.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (fs::is_regular_file(entry.symlink_status()))
            files[entry.path().string()] = readFile(entry.path().string());
    return files;
}

// lstat does not follow a link, so a link to a regular file gives false, as a missing path does.
// This is how the test tells that a run put a real file in the place of a link or pipe instead of
// writing through it.
bool isRegularFile(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// One run of one tool and what must hold after it. The cases are aggregates filled by position, so
// a new member belongs at the end with a default, or the existing rows shift.
struct BadInput {
    const char* name;
    const char* tool;
    // May be nullptr when the scene is enough as it stands. It runs before the snapshots, so what
    // it creates counts as having been there earlier.
    std::function<void(const Scene&)> prepare; // makes the hostile things
    std::vector<std::string> args;
    int exitCode;
    // An empty text is found at position 0 of any output, so a case with "" here leaves the
    // standard error unchecked.
    std::string message;              // a part of the standard error
    // An empty list asks for more than nothing: the output folder's entries must then be the same
    // after the run as before it.
    std::vector<std::string> written; // regular files the run must leave, relative to {dir}
    // Needed where root's rights would hide the effect, such as a file mode that forbids reading
    // or a limit on processes.
    bool asNobody = false;            // run as the unprivileged user
    std::string out = {};             // a part of the standard output
    // Empty means no check. The test has to ask for that explicitly, since an empty text would be
    // found in any output and fail every case.
    std::string notInOut = {};        // what the standard output must not hold
    // Stands last in the command prefix, after timeout and setpriv, so it binds the tool and not
    // the programs that watch it.
    std::string limit = {};           // a command that runs the tool under a resource limit
};

// ASSERT leaves this helper alone, not the test: a failure is recorded, but the caller and the
// case go on.
void makeFifo(const std::string& path) {
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
}

// The target is stored as text and need not exist. Giving one path as both target and link makes a
// link to itself, which is how the loop case gets its endless chain.
void makeLink(const std::string& target, const std::string& path) {
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0) << path;
}

// Result names are the video's whole name with a suffix appended, so this plus "Tracking.avi" is
// "out/good.aviTracking.avi", relative to the case's folder.
const std::string kTrackOut = "out/good.avi";

// Ten frames of a disc as MJPG at 25 fps.
void writeMjpegVideo(const std::string& path, cv::Size size = {160, 120}) {
    // The writer is closed when the function returns, so callers may patch or join the finished
    // file straight away.
    cv::VideoWriter writer(path, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25, size);
    ASSERT_TRUE(writer.isOpened());
    // The centre moves from x = 20 to x = 56 at y = 60, so with its radius of 4 the disc stays
    // inside both the 160x120 and the 128x96 frames that the cases ask for.
    for (int k = 0; k < 10; ++k) {
        cv::Mat frame(size, CV_8UC3, cv::Scalar::all(10));
        cv::circle(frame, {20 + 4 * k, 60}, 4, cv::Scalar::all(220), -1);
        writer << frame;
    }
}

// Builds the table the first test walks through. Each case with status 0 names files that must
// appear, and each with status 2 names none, because such a run must leave the output folder as it
// was. Status 1 occurs in both forms: a bad video beside a good one still yields the good one's
// results, while a run with nothing usable writes nothing. The steps in `prepare` run after this
// function has returned, so they must not capture its locals by reference.
std::vector<BadInput> badInputs() {
    const std::vector<std::string> track = {"--jobs", "2", "--output", "{dir}/out"};
    // Puts a case's own arguments behind the common ones. Options and videos can be mixed in
    // `more`, and their order is kept.
    const auto withTrack = [&track](std::vector<std::string> more) {
        std::vector<std::string> args = track;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    // What a run leaves for good.avi. Cases that put a bad video first and expect these files show
    // that one refused input does not stop the ones after it.
    const std::vector<std::string> trackResults = {
        kTrackOut + "MotilityResults.xls", kTrackOut + "MotilityData.dat",
        kTrackOut + "Tracking.avi", kTrackOut + "TrajectoriesMap.bmp",
        kTrackOut + "Trajectories.csv"};
    // Takes the list by value, so the shared trackResults stays as it is for the other cases.
    const auto plus = [](std::vector<std::string> files, const std::string& file) {
        files.push_back(file);
        return files;
    };
    // A complete and valid command: the cases that use it differ just in what already stands at an
    // output name.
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
        // The window's opener, which never hands a file to GStreamer, opens the tool's videos.
        {"TrackHeaderOnWhichGStreamerWaits", "kestrin-track",
         [](const Scene& s) { ASSERT_TRUE(writeFile(s.at("stall.avi"), stallingAviHeader())); },
         withTrack({"{dir}/stall.avi", "{dir}/good.avi"}), 1,
         "{dir}/stall.avi: Unrecognized file format", trackResults},
        {"TrackUnreadableVideo", "kestrin-track",
         [](const Scene& s) {
             // The tool must fail at opening the file, before the content matters, so four bytes
             // are enough.
             ASSERT_TRUE(writeFile(s.at("private.avi"), "RIFF"));
             // The file belongs to the user running the tests, so mode 0600 shuts out the
             // unprivileged user the tool runs as. Root would read it despite the mode, hence the
             // `true` at the end of the case.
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
        {"SubpopReportPathOutsideTheFolder",
         "kestrin-subpop",
         nullptr,
         {"-r", "{dir}/ref1.dat", "--output", "{dir}/out", "--report", "../x.xls"},
         2,
         "kestrin-subpop: --report: '../x.xls' is not a file name",
         {}},
        {"SubpopOneCellFailsAndWritesNothing",
         "kestrin-subpop",
         [](const Scene& s) {
             // A single cell is accepted as input but is too little for a report, so the failure
             // comes after reading and must still leave the outputs alone.
             ASSERT_TRUE(writeFile(s.at("one.dat"), dataFile(1, 3)));
             // Every output name already holds a file. The snapshot taken after this step makes
             // the test compare their bytes, so a run that emptied or replaced one of them before
             // failing would be caught.
             for (const char* table : {"cells.csv", "clusters.csv", "sample_clusters.csv",
                                       "silhouette.csv", "SubpopulationReport.xls"})
                 ASSERT_TRUE(writeFile(s.at(std::string("out/") + table), "earlier results\n"));
         },
         {"-r", "{dir}/one.dat", "--output", "{dir}/out"},
         1,
         "a report needs at least two, so nothing was written",
         {}},
        {"TrackEmptyJsonName",
         "kestrin-track",
         nullptr,
         withTrack({"--json", "", "{dir}/good.avi"}),
         2,
         "--json: an empty file name",
         {}},
        {"TrackEmptySummaryName",
         "kestrin-track",
         nullptr,
         withTrack({"--summary", "", "{dir}/good.avi"}),
         2,
         "an empty file name",
         {}},
        {"TrackMergeOfOneFileTwice",
         "kestrin-track",
         [](const Scene& s) { ASSERT_TRUE(writeFile(s.at("s.csv"), "file,frames\n")); },
         {"--merge", "{dir}/s.csv", "{dir}/./s.csv"},
         1,
         "{dir}/s.csv and {dir}/./s.csv are the same file",
         {}},
        {"TrackHeaderOfAMillionFramesASecond", "kestrin-track",
         [](const Scene& s) {
             writeMjpegVideo(s.at("fast.avi"));
             // An AVI header gives the frame rate as a quotient, here 1000000 / 1, which is above
             // the limit of 1000 named in the message. The frames themselves stay readable, so the
             // rate alone is the reason for the refusal.
             ASSERT_TRUE(patchAviRate(s.at("fast.avi"), 1, 1000000));
         },
         withTrack({"{dir}/fast.avi", "{dir}/good.avi"}), 1,
         "{dir}/fast.avi: the video reports more than 1000 frames per second", trackResults},
        {"TrackSixteenBitGreyInAnUncompressedAvi", "kestrin-track",
         [](const Scene& s) {
             ASSERT_TRUE(transcode(s.video, s.at("grey16.avi"), kRawSixteenBitGrey));
         },
         withTrack({"{dir}/grey16.avi", "{dir}/good.avi"}), 1,
         "{dir}/grey16.avi: the video stores 16-bit pixels uncompressed, which its header cannot "
         "describe",
         trackResults},
        // The decoder scales the small frames up to the first ones' size; the run ends where
        // they begin.
        {"TrackFramesThatChangeSize",
         "kestrin-track",
         [](const Scene& s) {
             // Ten frames of 160x120 followed by ten of 128x96. The expected output row has 10 in
             // its frames column, so the run counts the first part alone. The leading line break
             // in the expected text ties it to the start of a row.
             writeMjpegVideo(s.at("big.avi"));
             writeMjpegVideo(s.at("small.avi"), {128, 96});
             ASSERT_TRUE(
                 concatenateVideos({s.at("big.avi"), s.at("small.avi")}, s.at("sizes.avi")));
         },
         withTrack({"--allow-short", "{dir}/sizes.avi"}),
         0,
         "",
         {"out/sizes.aviMotilityResults.xls", "out/sizes.aviTracking.avi"},
         false,
         "\n{dir}/sizes.avi,10,"},
        // Without --allow-short, a run far short of the frames the video promises fails it.
        {"TrackVideoFarShortOfItsFrames",
         "kestrin-track",
         [](const Scene& s) {
             // The same file as in the case before, but without the option: 10 of 20 promised
             // frames are now a failure, and no result may be left.
             writeMjpegVideo(s.at("big.avi"));
             writeMjpegVideo(s.at("small.avi"), {128, 96});
             ASSERT_TRUE(
                 concatenateVideos({s.at("big.avi"), s.at("small.avi")}, s.at("sizes.avi")));
         },
         withTrack({"{dir}/sizes.avi"}),
         1,
         "sizes.avi: the video yields 10 of the 20 frames it promises (it is cut or damaged); "
         "--allow-short analyses it as it is",
         {}},
        // A folder analysed before holds its annotated video beside the sample.
        {"TrackFolderHoldingItsOwnAnnotatedVideo", "kestrin-track",
         [](const Scene& s) {
             // Both files are playable copies of the good video, so it can only be the name that
             // keeps the second one out. The comma after each expected name marks the end of the
             // file column: a row for "good.avi" must exist and none may end in "Tracking.avi".
             fs::create_directory(s.at("videos"));
             fs::copy_file(s.video, s.at("videos/good.avi"));
             fs::copy_file(s.video, s.at("videos/good.aviTracking.avi"));
         },
         withTrack({"{dir}/videos"}), 0, "", trackResults, false, "\n{dir}/videos/good.avi,",
         "Tracking.avi,"},
        {"SynthOddWidth",
         "kestrin-synth",
         nullptr,
         {"-o", "{dir}/out/odd.avi", "--width", "321", "--frames", "2"},
         2,
         "--width: an odd size (321): the video writer would drop its last column or row",
         {}},
        {"SynthOddHeight",
         "kestrin-synth",
         nullptr,
         {"-o", "{dir}/out/odd.avi", "--height", "241", "--frames", "2"},
         2,
         "--height: an odd size (241)",
         {}},
        {"TrackVideoLargerThanTheMemoryBudget",
         "kestrin-track",
         nullptr,
         withTrack({"--memory-budget", "1M", "{dir}/good.avi"}),
         1,
         "{dir}/good.avi: the video's frames need 7 MB of memory, more than the 1 MB this run "
         "may use (--memory-budget)",
         {}},
        {"TrackUnreadableMemoryBudget",
         "kestrin-track",
         nullptr,
         withTrack({"--memory-budget", "4X", "{dir}/good.avi"}),
         2,
         "kestrin-track: --memory-budget: '4X' is neither a byte count",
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
    // The usual limit for one name in a path is 255 bytes, so 300 is well past it.
    const std::string longName(300, 'x');
    // With ".csv" this makes 252 + 4 = 256 bytes, the first length that no longer fits.
    const std::string nameOf256(252, 's');
    // The video's own name has 240 + 4 = 244 bytes and can be created. Adding the 19 of
    // "MotilityResults.xls" gives 263, so the limit is passed by a name the tool derives and not
    // by one the user typed.
    const std::string videoName240 = std::string(240, 'v') + ".avi";
    const std::vector<BadInput> outputs = {
        // Names too long for the file system end the run before the analysis.
        {"TrackOutputFolderNameTooLong",
         "kestrin-track",
         nullptr,
         {"--output", "{dir}/" + longName, "{dir}/good.avi"},
         2,
         "longer than 255 bytes",
         {}},
        {"TrackSummaryNameOf256Bytes",
         "kestrin-track",
         nullptr,
         withTrack({"--summary", "{dir}/" + nameOf256 + ".csv", "{dir}/good.avi"}),
         2,
         "longer than 255 bytes",
         {}},
        {"TrackPathLongerThanTheSystemTakes",
         "kestrin-track",
         nullptr,
         withTrack({"--json", "{dir}/" + std::string(4200, 'j'), "{dir}/good.avi"}),
         2,
         "longer than",
         {}},
        {"TrackVideoWhoseResultNamesPassTheLimit",
         "kestrin-track",
         [videoName240](const Scene& s) { fs::copy_file(s.video, s.at(videoName240)); },
         withTrack({"{dir}/" + videoName240}),
         2,
         "MotilityResults.xls: a name in the path is longer",
         {}},
        // A pipe at the record the set is locked on never makes the run wait.
        {"TrackFifoAtTheInputRecord",
         "kestrin-track",
         [](const Scene& s) { makeFifo(s.at(kTrackOut + "Input.txt")); },
         withTrack({"{dir}/good.avi"}),
         1,
         "good.aviInput.txt is not a regular file",
         {}},
        // No output replaces an input or another output.
        {"TrackSummaryOverTheVideo",
         "kestrin-track",
         nullptr,
         withTrack({"--summary", "{dir}/good.avi", "{dir}/good.avi"}),
         2,
         "{dir}/good.avi would replace the input {dir}/good.avi",
         {}},
        {"TrackJsonOverTheVideo",
         "kestrin-track",
         nullptr,
         withTrack({"--json", "{dir}/./good.avi", "{dir}/good.avi"}),
         2,
         "would replace the input {dir}/good.avi",
         {}},
        {"TrackSummaryOverAResultFile",
         "kestrin-track",
         nullptr,
         withTrack({"--summary", "{dir}/out/good.aviTracks.csv", "{dir}/good.avi"}),
         2,
         "{dir}/out/good.aviTracks.csv is named twice: as the summary and as a result of "
         "{dir}/good.avi",
         {}},
        {"TrackSummaryAndJsonOneFile",
         "kestrin-track",
         nullptr,
         withTrack({"--summary", "{dir}/s.csv", "--json", "{dir}/s.csv", "{dir}/good.avi"}),
         2,
         "{dir}/s.csv is named twice: as the summary and as the JSON summary",
         {}},
        {"TrackOneInputsAnnotatedVideoIsAnother",
         "kestrin-track",
         [](const Scene& s) { fs::copy_file(s.video, s.at("good.aviTracking.avi")); },
         {"--jobs", "2", "{dir}/good.avi", "{dir}/good.aviTracking.avi"},
         2,
         "{dir}/good.aviTracking.avi would replace the input {dir}/good.aviTracking.avi",
         {}},
        {"TrackMergeIntoOneOfItsInputs",
         "kestrin-track",
         [](const Scene& s) { ASSERT_TRUE(writeFile(s.at("s.csv"), "file,frames\n")); },
         {"--merge", "--summary", "{dir}/s.csv", "{dir}/s.csv"},
         2,
         "{dir}/s.csv would replace the input {dir}/s.csv",
         {}},
        {"SubpopReportOverItsInput",
         "kestrin-subpop",
         nullptr,
         {"-r", "{dir}/ref1.dat", "-r", "{dir}/ref2.dat", "--output", "{dir}", "--report",
          "ref1.dat"},
         2,
         "would replace the input {dir}/ref1.dat",
         {}},
        {"SubpopInputNamedLikeATableOfTheOutput",
         "kestrin-subpop",
         [](const Scene& s) { fs::copy_file(s.reference, s.at("out/cells.csv")); },
         {"-r", "{dir}/out/cells.csv", "-r", "{dir}/ref2.dat", "--output", "{dir}/out"},
         2,
         "{dir}/out/cells.csv would replace the input {dir}/out/cells.csv",
         {}},
        {"SubpopReportNamedLikeATable",
         "kestrin-subpop",
         nullptr,
         {"-r", "{dir}/ref1.dat", "-r", "{dir}/ref2.dat", "--output", "{dir}/out", "--report",
          "Analysis.json"},
         2,
         "--report: Analysis.json is the name of another file the run writes",
         {}},
        {"SubpopReportNameTooLong",
         "kestrin-subpop",
         nullptr,
         {"-r", "{dir}/ref1.dat", "-r", "{dir}/ref2.dat", "--output", "{dir}/out", "--report",
          longName},
         2,
         "--report: the name is longer than 255 bytes",
         {}},
        // One target that cannot take its file keeps the whole set out.
        {"TrackFolderAtTheAnnotatedVideo",
         "kestrin-track",
         [](const Scene& s) { fs::create_directories(s.at(kTrackOut + "Tracking.avi/kept")); },
         withTrack({"{dir}/good.avi"}),
         1,
         "could not write",
         {}},
        {"TrackFrameRateBelowOne",
         "kestrin-track",
         [](const Scene& s) {
             writeMjpegVideo(s.at("slow.avi"));
             // The quotient is 9 / 10 = 0.9 frames per second, just below the limit of one.
             ASSERT_TRUE(patchAviRate(s.at("slow.avi"), 10, 9));
         },
         withTrack({"{dir}/slow.avi"}),
         1,
         "{dir}/slow.avi: the video reports less than one frame per second",
         {}},
        {"TrackMirroredTreeThroughALink",
         "kestrin-track",
         [](const Scene& s) {
             // Mirroring would place the results of tree/day1/a.avi under out/day1. That name is a
             // link to another folder, so following it would write outside the output folder.
             fs::create_directories(s.at("tree/day1"));
             fs::create_directories(s.at("elsewhere"));
             fs::copy_file(s.video, s.at("tree/day1/a.avi"));
             makeLink(s.at("elsewhere"), s.at("out/day1"));
         },
         withTrack({"--mirror-tree", "{dir}/tree", "{dir}/tree/day1/a.avi"}),
         2,
         "{dir}/out/day1 is a symbolic link",
         {}},
        // A device named as the summary takes it, also for a user who cannot write in /dev.
        {"TrackSummariesIntoDevNullAsAnOrdinaryUser", "kestrin-track", nullptr,
         withTrack({"--summary", "/dev/null", "--json", "/dev/null", "{dir}/good.avi"}), 0, "",
         trackResults, true},
        {"TrackSummaryToDevStdoutAsAnOrdinaryUser", "kestrin-track", nullptr,
         withTrack({"--summary", "/dev/stdout", "{dir}/good.avi"}), 0, "", trackResults, true,
         "file,frames,tracks"},
        // Short of memory, OpenCV's worker threads cannot start, on a thread no caller can
        // catch (what an address-space limit gives); here a limit of one process per user
        // gives the same failure, also in a sanitizer build. The run ends with a sentence, and
        // nothing of the set is published over the earlier one.
        {"SubpopThreadsThatCannotStart",
         "kestrin-subpop",
         [](const Scene& s) {
             // The case runs as the unprivileged user because Linux does not hold root to the
             // limit on processes.
             ASSERT_TRUE(writeFile(s.at("big.dat"), dataFile(3000, 1)));
             // The file stands for an earlier set: its bytes must survive the failed run, and no
             // other entry may appear beside it.
             ASSERT_TRUE(writeFile(s.at("out/cells.csv"), "earlier results\n"));
         },
         {"-r", "{dir}/big.dat", "--no-plots", "--output", "{dir}/out"},
         1,
         "; nothing was written",
         {},
         true,
         "",
         "",
         "env ASAN_OPTIONS=detect_leaks=0 prlimit --nproc=1"},
        {"SynthLinkAtTheVideoName",
         "kestrin-synth",
         [](const Scene& s) { makeLink(s.victim, s.at("out/link.avi")); },
         {"-o", "{dir}/out/link.avi", "--frames", "2"},
         0,
         "",
         {"out/link.avi"}},
        {"SynthNoiseNotANumber",
         "kestrin-synth",
         nullptr,
         {"-o", "{dir}/out/n.avi", "--noise", "nan", "--frames", "2"},
         2,
         "not a finite number: nan",
         {}},
        {"SynthNegativeSeed",
         "kestrin-synth",
         nullptr,
         {"-o", "{dir}/out/n.avi", "--seed", "-1", "--frames", "2"},
         2,
         "not a number from 0 up: -1",
         {}},
        {"SynthVideoAndTruthOneFile",
         "kestrin-synth",
         nullptr,
         {"-o", "{dir}/out/n.avi", "-t", "{dir}/out/./n.avi", "--frames", "2"},
         2,
         "the video and the ground truth are both",
         {}},
    };
    cases.insert(cases.end(), outputs.begin(), outputs.end());
    // CLI::Range lets NaN through, and the text of an infinity reads as one.
    for (const char* value : {"nan", "NaN", "inf", "-inf", "1e999"})
        cases.push_back({"",
                         "kestrin-track",
                         nullptr,
                         withTrack({"--depth", value, "{dir}/good.avi"}),
                         2,
                         std::string("not a finite number: ") + value,
                         {}});
    // The option takes a pair, so each half is tried with a bad number once. These cases have no
    // name of their own; the test labels them with the second to last argument, so the value must
    // stay directly before the video.
    for (const char* value : {"nan,200", "20,inf"})
        cases.push_back({"",
                         "kestrin-track",
                         nullptr,
                         withTrack({"--method", "precise", "--head-area", value, "{dir}/good.avi"}),
                         2,
                         "not a finite number",
                         {}});
    return cases;
}

// Holds one generated video for the whole suite. The tests copy it and must not change it, since
// the next case starts from the same file.
class BadInputs : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Held by pointer so that the folder is made and removed at the suite's start and end, not
        // during static initialisation and destruction. videoCopy is a path in this folder and is
        // of no use once it is deleted.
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

// Each case runs in its own scene: prepare, take the snapshots, run the tool, compare. All cases
// share one test, so most checks are EXPECT and let the later cases run; an ASSERT in this body
// would end them all.
TEST_F(BadInputs, EachEndsWithItsMessageAndStatusAndLeavesEarlierFilesAlone) {
    for (const BadInput& c : badInputs()) {
        // A case with an empty name is one of the numbers that are not finite, and gets its label
        // from the value, such as "NotFinite 1e999".
        const std::string name = c.name[0] ? c.name : "NotFinite " + c.args[c.args.size() - 2];
        SCOPED_TRACE(name);
        const Scene scene(videoCopy, dataFile(40, 1), dataFile(30, 2));
        if (c.prepare)
            c.prepare(scene);
        // Taken after `prepare`, so the hostile files and earlier results are covered as well, and
        // before the tool is copied into the folder.
        const std::map<std::string, std::string> before = regularFiles(scene.dir.path());
        const std::vector<std::string> outBefore = folderEntries(scene.out);

        std::vector<std::string> args;
        for (const std::string& arg : c.args)
            args.push_back(placed(arg, scene));
        std::string program = builtProgram(c.tool);
        if (c.asNobody) {
            // The build folder may be closed to other users: the tool runs from a copy.
            ASSERT_EQ(::chmod(scene.dir.path().c_str(), 0755), 0);
            // The output folder is open to everyone so that the unprivileged user can create
            // results there, while 0755 on the folder above lets that user enter it but not add to
            // it.
            ASSERT_EQ(::chmod(scene.out.c_str(), 0777), 0);
            // The copy keeps the program's permissions and so stays executable. It goes beside the
            // output folder, not into it, where it would count as something the run wrote.
            fs::copy_file(program, scene.at(c.tool));
            program = scene.at(c.tool);
        }
        // timeout comes first, so it keeps its own rights and is not bound by the case's limit.
        // setpriv comes before the limit, so that the limit is already set for the unprivileged
        // user. Parts a case leaves empty add nothing but spaces to the command.
        const ToolRun run = runProgram(program, args,
                                       std::string(kTimeLimit) + " " +
                                           (c.asNobody ? kAsNobody : "") + " " + c.limit);

        // After a hang the remaining checks would just repeat the failure, so the loop goes on
        // with the next case.
        if (run.exitCode == kTimedOut) {
            ADD_FAILURE() << "the tool did not end";
            continue;
        }
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE(run.err.find(placed(c.message, scene)), std::string::npos) << run.err;
        EXPECT_NE(run.out.find(placed(c.out, scene)), std::string::npos) << run.out;
        if (!c.notInOut.empty()) {
            EXPECT_EQ(run.out.find(placed(c.notInOut, scene)), std::string::npos) << run.out;
        }
        // Compared with == inside EXPECT_TRUE so that a failure prints the path and not the bytes
        // of a whole video.
        for (const auto& [path, bytes] : before)
            EXPECT_TRUE(readFile(path) == bytes) << path << " changed";
        // The loop above reads through links, so equal bytes do not show that the file itself is
        // still there. This catches a victim that was replaced by a link or a pipe.
        EXPECT_TRUE(isRegularFile(scene.victim));
        // A link or pipe that stood at a result name must be gone by now, with a regular file in
        // its place.
        for (const std::string& file : c.written)
            EXPECT_TRUE(isRegularFile(scene.at(file))) << file;
        // For cases that must write nothing. An entry that `prepare` put there is in both lists
        // and does no harm.
        if (c.written.empty()) {
            EXPECT_EQ(folderEntries(scene.out), outBefore)
                << "a refused run wrote into the output folder";
        }
    }
}

// The cells of a tab-separated text: split at tabs and line ends.
std::vector<std::string> cellsOf(const std::string& text) {
    // Starts with one empty cell so that back() is valid from the first character on. The two
    // characters of a CRLF each end a cell, so "a\tb\r\n" gives "a", "b" and two empty cells,
    // which the caller skips.
    std::vector<std::string> cells(1);
    for (const char c : text) {
        if (c == '\t' || c == '\n' || c == '\r')
            cells.emplace_back();
        else
            cells.back() += c;
    }
    return cells;
}

// A spreadsheet cell that would run: the reports' own numbers (=4567/100) are computed
// by the programs and may; nothing from outside may.
void expectNoOutsideFormula(const std::string& text) {
    // Matched against the whole cell, so "=4567/100" passes but the same text with anything behind
    // it does not.
    const std::regex computed("=-?[0-9]+/(100|10000)");
    for (const std::string& cell : cellsOf(text)) {
        // A spreadsheet takes a cell for a formula by its first character. A cell that begins with
        // an apostrophe, as the tools write in front of outside text, therefore passes here.
        if (cell.empty() || std::string("=+-@").find(cell[0]) == std::string::npos)
            continue;
        // The second pattern lets plain negative numbers such as -3.5 through. A name like
        // "-2+3.dat" matches neither pattern, because of the plus sign and the letters.
        EXPECT_TRUE(std::regex_match(cell, computed) ||
                    std::regex_match(cell, std::regex("-?[0-9.]+")))
            << "a cell that runs: " << cell;
    }
}

// A command prefix for runs with relative names. The time limit follows the cd because cd belongs
// to the shell and timeout can start only programs; with && the tool does not run when the folder
// cannot be entered.
std::string inFolder(const TempDir& dir) {
    return "cd " + shellQuoted(dir.path()) + " && " + kTimeLimit;
}

// Names and information chosen to run in a spreadsheet, to open cells of their own or to be
// no UTF-8, given as relative names from the folder they are in.
TEST_F(BadInputs, OutsideTextCannotBecomeAFormulaOrBreakAFile) {
    TempDir dir;
    // Legal as a file name, since it has no slash, yet it begins like a formula and holds the
    // quotes and the comma that CSV and JSON must treat specially.
    const std::string hostile = "=HYPERLINK(\"x\",\"y\").avi";
    // The byte E9 is é in Latin-1, but followed by a dot it is not valid UTF-8.
    const std::string latin1 = "caf\xe9.avi";
    fs::copy_file(videoCopy, dir.file(hostile));
    fs::copy_file(videoCopy, dir.file(latin1));
    // The tab would open a new cell beginning with "=", the line break a new line beginning with
    // "@".
    const std::string info = "bull 7\t=HYPERLINK(\"http://x\")\n@SUM(A1)";
    const ToolRun run = runProgram(builtProgram("kestrin-track"),
                                   {"--jobs", "1", "--output", "out", "--info", info, "--json",
                                    "summary.json", hostile, latin1},
                                   inFolder(dir));
    // Ends the test on failure, since everything below reads files this run should have written.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The field is quoted because of its comma and quotes, the inner quotes are doubled, and an
    // apostrophe stands before the equals sign.
    EXPECT_NE(run.out.find("\n\"'=HYPERLINK(\"\"x\"\",\"\"y\"\").avi\","), std::string::npos)
        << run.out;
    const std::string json = readFile(dir.file("summary.json"));
    // JSON has to be valid Unicode, so the lone byte E9 appears as the escape for é.
    EXPECT_NE(json.find("\"file\": \"caf\\u00e9.avi\""), std::string::npos) << json;
    // The JSON keeps the name without the apostrophe and escapes just the quotes, so a program
    // reading it gets the real file name.
    EXPECT_NE(json.find("\"file\": \"=HYPERLINK(\\\"x\\\",\\\"y\\\").avi\""), std::string::npos)
        << json;
    // The file on disk keeps the hostile name unchanged; the protection applies to the text inside
    // the reports. In that text the tab has become a space, so "=HYPERLINK" no longer begins a
    // cell, while the line break is kept and the new line gets an apostrophe before its "@".
    const std::string report = readFile(dir.file("out/" + hostile + "MotilityResults.xls"));
    EXPECT_NE(
        report.find("INFORMACION ADICIONAL: bull 7 =HYPERLINK(\"http://x\")\r\n'@SUM(A1)\r\n"),
        std::string::npos)
        << report;
    expectNoOutsideFormula(report);

    // Data files whose names hold a tab and a line break, or begin like a formula.
    const std::string broken = "day 1\t=2+3\nfield.dat";
    // Begins with a minus sign, so it would be calculated, yet it has nothing that needs quoting
    // in CSV. It tests the apostrophe by itself.
    const std::string formula = "-2+3.dat";
    ASSERT_TRUE(writeFile(dir.file(broken), dataFile(40, 1)));
    ASSERT_TRUE(writeFile(dir.file(formula), dataFile(30, 2)));
    const ToolRun subpop =
        runProgram(builtProgram("kestrin-subpop"), {"-r", broken, "-r", formula, "--output", "out"},
                   inFolder(dir));
    ASSERT_EQ(subpop.exitCode, 0) << subpop.err;
    const std::string subpopReport = readFile(dir.file("out/SubpopulationReport.xls"));
    // The tab and the line break have each become a space, so the name fills one cell that begins
    // with "d" and needs no apostrophe.
    EXPECT_NE(subpopReport.find("\tday 1 =2+3 field.dat\r\n"), std::string::npos);
    EXPECT_NE(subpopReport.find("\t'-2+3.dat\r\n"), std::string::npos);
    expectNoOutsideFormula(subpopReport);
    const std::string cells = readFile(dir.file("out/cells.csv"));
    // Here the quotes keep the tab and the line break inside one field, so the name stays exactly
    // as given. The number before the name is the sample, counted from 1 in the order of the -r
    // options.
    EXPECT_NE(cells.find("\nreference,1,\"day 1\t=2+3\nfield.dat\",1,"), std::string::npos);
    EXPECT_NE(cells.find("\nreference,2,'-2+3.dat,1,"), std::string::npos);
}

} // namespace
