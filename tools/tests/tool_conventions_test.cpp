// The conventions every command-line tool keeps: --version, --help with the exit codes, and
// exit status 0, 1 or 2.
#include "build_info.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace kestrin::testing;

// builtProgram looks each name up in the build's folder. A name added here gets the version and
// help checks below, but its exit statuses need rows of their own in the ExitCase table.
const char* const kTools[] = {"kestrin-track", "kestrin-subpop", "kestrin-synth"};

TEST(ToolConventions, VersionAndHelpOfEveryTool) {
    // The element becomes a std::string so that `tool + " "` below joins text; two C string
    // pointers cannot be added.
    for (const std::string tool : kTools) {
        SCOPED_TRACE(tool);
        const ToolRun version = runProgram(builtProgram(tool), {"--version"});
        EXPECT_EQ(version.exitCode, 0) << version.err;
        // The whole output is compared, with the version and commit linked into this test, so the
        // tools and the test must come from the same build.
        EXPECT_EQ(version.out, tool + " " + kestrin::common::programVersion() + " (commit " +
                                   kestrin::common::sourceCommit() + ")\n");
        const ToolRun help = runProgram(builtProgram(tool), {"--help"});
        EXPECT_EQ(help.exitCode, 0) << help.err;
        EXPECT_NE(help.out.find("--version"), std::string::npos);
        EXPECT_NE(help.out.find("Exit status:\n  0  success\n  1  the run failed"),
                  std::string::npos)
            << help.out;
    }
}

struct ExitCase {
    // A bare name for builtProgram, not a path.
    const char* tool;
    std::vector<std::string> args;
    int exitCode;
};

// Status 2 stands for a command line that is refused, status 1 for a run that started and failed.
// The two files exist but hold no usable content, so the runs on them get past the options and
// fail. a.dat is never made: its rows must be refused for their options alone.
TEST(ToolConventions, UsageErrorsExitTwoAndFailedRunsOne) {
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("notes.avi"), "not a video"));
    ASSERT_TRUE(writeFile(dir.file("bad.dat"), "not a data file\r\n"));
    const ExitCase cases[] = {
        {"kestrin-track", {"--no-such-option", dir.file("notes.avi")}, 2},
        {"kestrin-track", {}, 2}, // the inputs are required
        {"kestrin-track", {"--radius", "99", dir.file("notes.avi")}, 2},
        {"kestrin-track", {"--summary", dir.file("s.csv"), dir.file("notes.avi")}, 1},
        {"kestrin-subpop", {"--no-such-option"}, 2},
        {"kestrin-subpop", {"-r", dir.file("a.dat"), "--cut", "0"}, 2},
        {"kestrin-subpop", {"-r", dir.file("a.dat"), "--parameters", "XYZ"}, 2},
        {"kestrin-subpop", {"-r", dir.file("bad.dat"), "--output", dir.file("out")}, 1},
        {"kestrin-synth", {"--frames", "0"}, 2},
        {"kestrin-synth", {"--output", dir.file("no/such/folder/s.avi"), "--frames", "2"}, 1},
    };
    for (const ExitCase& c : cases) {
        std::string line = c.tool;
        for (const std::string& arg : c.args)
            line += " " + arg;
        // The trace shows the arguments joined by blanks for reading only; runProgram quotes each
        // one by itself.
        SCOPED_TRACE(line);
        const ToolRun run = runProgram(builtProgram(c.tool), c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_FALSE(run.err.empty()) << "a failure says why";
    }
}

// OpenCV's logger stays out of the tool's output unless --verbose asks for it; the tool's
// own line names the file.
TEST(ToolConventions, NoOpenCvLogLinesWithoutVerbose) {
    TempDir dir;
    const std::string video = dir.file("notes.mp4");
    ASSERT_TRUE(writeFile(video, "not a video"));
    // The status and the tool's own line are checked first, so that silence about the log marks
    // cannot come from a run that never reached the video.
    const ToolRun quiet =
        runProgram(builtProgram("kestrin-track"), {"--summary", dir.file("s.csv"), video});
    EXPECT_EQ(quiet.exitCode, 1);
    EXPECT_NE(quiet.err.find("kestrin-track: " + video + ": "), std::string::npos) << quiet.err;
    for (const char* mark : {"[ERROR:", "[ WARN:", "[ INFO:", "VIDEOIO"})
        EXPECT_EQ(quiet.err.find(mark), std::string::npos) << quiet.err;
}

} // namespace
