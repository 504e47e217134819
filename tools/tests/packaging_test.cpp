// scripts/run without a display, the installed tree, and how the programs find shipped files.
#include "batch.h"
#include "data_location.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace kestrin::testing;

// The tests append these to the video's file name, extension included, as in
// "sample.aviTracking.avi".
const char* const kResultSuffixes[] = {"MotilityResults.xls", "TrajectoriesMap.bmp", "Tracking.avi",
                                       "MotilityData.dat", "Trajectories.csv"};

// Kept apart from the other cluster files because more is asked of the scripts: they must be
// executable once installed, and the README shows them in `sh` blocks.
const char* const kClusterScripts[] = {"kestrin-array.sh", "kestrin-merge.sh",
                                       "kestrin-parallel.sh"};
const char* const kClusterFiles[] = {"README.md", "Snakefile"};

// The one summary row of the sample, read back from a summary file.
kestrin::batch::SummaryRow sampleRow(const std::string& summaryFile) {
    std::string error;
    const auto rows = kestrin::batch::parseSummaryCsv(readFile(summaryFile), &error);
    EXPECT_TRUE(rows) << error;
    // The conditional keeps a failed parse from being dereferenced; it counts as 0 rows and fails
    // here, after the parser's message was reported above.
    EXPECT_EQ(rows ? rows->size() : 0u, 1u);
    // A default row lets the caller go on after a failure. The ASSERT macros cannot be used here,
    // since they return without a value and this function has one to give.
    return rows && !rows->empty() ? rows->front() : kestrin::batch::SummaryRow{};
}

TEST(ScriptsRun, WithoutADisplayAnalysesTheSampleIntoAFreshFolder) {
    TempDir root;
    // `env -u` removes both variables from the child's environment only, so the run has no X11 or
    // Wayland display even when the tests are started from a desktop. The paths are quoted because
    // they become part of a shell command.
    const std::string environment =
        "env -u DISPLAY -u WAYLAND_DISPLAY KESTRIN_BUILD_DIR=" + shellQuoted(KESTRIN_BUILD_DIR) +
        " KESTRIN_OUTPUT_ROOT=" + shellQuoted(root.path());
    const ToolRun run = runProgram(std::string(KESTRIN_SOURCE) + "/scripts/run", {}, environment);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;

    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(root.path()))
        folders.push_back(entry.path());
    // The output root belongs to this test alone, so its single entry must be the folder the
    // script made; a second one would mean stray output.
    ASSERT_EQ(folders.size(), 1u);
    const fs::path out = folders.front();
    EXPECT_NE(run.out.find(out.string()), std::string::npos) << run.out;

    const kestrin::batch::SummaryRow row = sampleRow((out / "summary.csv").string());
    EXPECT_EQ(fs::path(row.file).filename(), "sample.avi");
    EXPECT_EQ(row.frames, 100);
    EXPECT_GT(row.tracks, 0);
    // The terminal gets the short table, the file every column.
    EXPECT_EQ(run.out.find("file,frames,"), std::string::npos) << run.out;
    // The line break in front and the space behind pin the match to the start of a table line, so
    // a path that merely contains sample.avi is not taken for the row.
    const std::size_t line = run.out.find("\nsample.avi ");
    ASSERT_NE(line, std::string::npos) << run.out;
    // Cuts out the one line without its line breaks. With `line` at 10 and the next break at 40,
    // it takes 40 - 10 - 1 = 29 characters from position 11 on.
    std::istringstream fields(run.out.substr(line + 1, run.out.find('\n', line + 1) - line - 1));
    std::string name, frames, tracks;
    fields >> name >> frames >> tracks;
    EXPECT_EQ(frames, "100");
    // The short table and the summary file must agree on the number of tracks, whatever that
    // number is.
    EXPECT_EQ(tracks, std::to_string(row.tracks));
    for (const char* suffix : kResultSuffixes)
        EXPECT_TRUE(fileExists((out / (std::string("sample.avi") + suffix)).string())) << suffix;
    for (const char* table : {"SubpopulationReport.xls", "cells.csv", "clusters.csv",
                              "sample_clusters.csv", "silhouette.csv", "Analysis.json"})
        EXPECT_TRUE(fileExists((out / "subpopulations" / table).string())) << table;
    EXPECT_NE(run.out.find("Written to " + (out / "subpopulations").string() + ": cells.csv"),
              std::string::npos)
        << run.out;
}

TEST(Install, TheInstalledToolAnalysesTheSample) {
    TempDir prefix, output;
    // `--prefix` overrides the prefix the build was configured with, so the install lands in the
    // temporary folder and needs no rights on the system.
    const ToolRun install =
        runProgram(KESTRIN_CMAKE, {"--install", KESTRIN_BUILD_DIR, "--prefix", prefix.path()});
    ASSERT_EQ(install.exitCode, 0) << install.out << install.err;
    for (const char* file :
         {"bin/Kestrin", "bin/KestrinSubPopulations2", "bin/kestrin-track", "bin/kestrin-subpop",
          "share/kestrin/about.pdf", "share/kestrin/Kestrinicon.png",
          "share/applications/kestrin.desktop", "share/applications/kestrin-subpopulations.desktop",
          "share/icons/hicolor/64x64/apps/kestrin.png", "share/man/man1/kestrin-subpop.1.gz",
          "share/man/man1/KestrinSubPopulations2.1.gz", "share/kestrin/samples/sample.avi",
          "lib/kestrin/modules/libkestrin_mjpeg_reader.so"})
        EXPECT_TRUE(fileExists(prefix.file(file))) << file;
    for (const char* script : kClusterScripts) {
        const fs::path installed = prefix.file(std::string("share/kestrin/cluster/") + script);
        EXPECT_EQ(readFile(installed.string()),
                  readFile(std::string(KESTRIN_SOURCE) + "/packaging/cluster/" + script));
        // CMake's install(FILES) drops the execute permission while install(PROGRAMS) sets it. The
        // byte comparison above cannot see the difference, so the owner's bit is checked
        // separately.
        EXPECT_NE(fs::status(installed).permissions() & fs::perms::owner_exec, fs::perms::none)
            << script;
    }
    for (const char* file : kClusterFiles)
        EXPECT_EQ(readFile(prefix.file(std::string("share/kestrin/cluster/") + file)),
                  readFile(std::string(KESTRIN_SOURCE) + "/packaging/cluster/" + file))
            << file;

    // The installed binary is run, not the one in the build tree; only the sample is taken from
    // the build folder.
    const ToolRun run =
        runProgram(prefix.file("bin/kestrin-track"),
                   {"--output", output.path(), "--summary", output.file("summary.csv"),
                    std::string(KESTRIN_BUILD_DIR) + "/samples/sample.avi"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_GT(sampleRow(output.file("summary.csv")).tracks, 0);
    for (const char* suffix : kResultSuffixes)
        EXPECT_TRUE(fileExists(output.file(std::string("sample.avi") + suffix))) << suffix;
    // A file FFmpeg does not read is tried with OpenCV's MJPEG reader, which the installed tool
    // finds in its module folder: the file is refused as unreadable, not for a missing reader.
    const std::string corrupt = output.file("corrupt.avi");
    // The length is given because the text holds zero bytes: without it the string would end after
    // the 5 bytes "RIFF\x10". The 24 bytes are 4 + 1 + 3 for the start, 4 for "AVI ", 5 for "LIST
    // " and 7 for "garbage".
    ASSERT_TRUE(writeFile(corrupt, std::string("RIFF\x10\0\0\0AVI LIST garbage", 24)));
    const ToolRun refused =
        runProgram(prefix.file("bin/kestrin-track"),
                   {"--output", output.path(), "--summary", output.file("refused.csv"), corrupt});
    EXPECT_NE(refused.exitCode, 0);
    // The message has to name the file, and the next check makes sure the missing reader is not
    // given as the reason.
    EXPECT_NE(refused.err.find(corrupt + ": "), std::string::npos) << refused.err;
    EXPECT_EQ(refused.err.find("MJPEG reader"), std::string::npos) << refused.err;
    // The installed programs find their documents through the installed data folder.
    EXPECT_EQ(shipped::locate(QString::fromStdString(prefix.file("bin")), "about.pdf"),
              QString::fromStdString(prefix.file("share/kestrin/about.pdf")));
}

// Builds the Debian package of the build into `folder`; the path of the .deb, or empty.
std::string debianPackage(const TempDir& folder) {
    const ToolRun cpack =
        runProgram(KESTRIN_CPACK,
                   {"-G", "DEB", "--config", std::string(KESTRIN_BUILD_DIR) + "/CPackConfig.cmake",
                    "-B", folder.path()});
    EXPECT_EQ(cpack.exitCode, 0) << cpack.out << cpack.err;
    // Only the top level of the folder is searched, so packages in CPack's working folders below
    // it are not considered.
    for (const auto& entry : fs::directory_iterator(folder.path()))
        if (entry.path().extension() == ".deb")
            return entry.path().string();
    // The failure is recorded here, and the empty path lets the callers stop at their own ASSERT
    // before they hand it to another program.
    ADD_FAILURE() << "no .deb made: " << cpack.out;
    return {};
}

// The package holds the installed tree under /usr and depends on the libraries the programs
// link, so that apt pulls them in.
TEST(DebianPackage, HoldsTheProgramsAndDependsOnTheirLibraries) {
    TempDir packages;
    const std::string deb = debianPackage(packages);
    ASSERT_FALSE(deb.empty());
    // rfind with position 0 can match only at the start, so this asks whether the name begins with
    // "kestrin_".
    EXPECT_EQ(fs::path(deb).filename().string().rfind("kestrin_", 0), 0u) << deb;

    const ToolRun depends = runProgram("dpkg-deb", {"-f", deb, "Depends"});
    ASSERT_EQ(depends.exitCode, 0) << depends.err;
    // The OpenCV and Qt package names carry a version, so a build against another release of
    // either library needs other names here.
    for (const char* library : {"libqt5widgets5", "libqt5gui5", "libopencv-core406",
                                "libopencv-videoio406", "libopencv-imgproc406"})
        EXPECT_NE(depends.out.find(library), std::string::npos) << depends.out;
    const ToolRun contents = runProgram("dpkg-deb", {"-c", deb});
    // The line break is searched along with the path, so the path must end its line. Otherwise
    // "./usr/bin/Kestrin" would also be found in "./usr/bin/KestrinSubPopulations2".
    for (const char* file :
         {"./usr/bin/Kestrin", "./usr/bin/KestrinSubPopulations2", "./usr/bin/kestrin-track",
          "./usr/bin/kestrin-subpop", "./usr/share/kestrin/about.pdf",
          "./usr/share/applications/kestrin.desktop", "./usr/share/doc/kestrin/copyright",
          "./usr/share/doc/kestrin/changelog.gz", "./usr/share/man/man1/Kestrin.1.gz",
          "./usr/share/man/man1/kestrin-track.1.gz", "./usr/share/kestrin/samples/sample.avi",
          "./usr/share/kestrin/samples/sample.truth.txt",
          "./usr/lib/kestrin/modules/libkestrin_mjpeg_reader.so"})
        EXPECT_NE(contents.out.find(std::string(file) + "\n"), std::string::npos) << file;
}

// Debian's own package checker finds nothing to report as an error or a warning: stripped
// programs, a changelog, manual pages, a real maintainer address, short description lines.
TEST(DebianPackage, LintianReportsNoErrorAndNoWarning) {
    TempDir packages;
    const std::string deb = debianPackage(packages);
    ASSERT_FALSE(deb.empty());
    // A limit of 0 lifts lintian's cap on how often it shows the same tag, so the complaints
    // gathered below are complete.
    const ToolRun lintian = runProgram("lintian", {"--tag-display-limit", "0", deb});
    // 127 is the shell's exit status for a command it cannot find. Checked first, it tells a
    // missing lintian from one that has complaints.
    ASSERT_NE(lintian.exitCode, 127) << "lintian is not installed: " << lintian.err;
    std::istringstream lines(lintian.out);
    std::string line, complaints;
    // Only errors and warnings are gathered. Comparing them with an empty string, rather than
    // counting them, puts the offending lines into the failure message.
    while (std::getline(lines, line))
        if (line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0)
            complaints += line + "\n";
    EXPECT_EQ(complaints, "");
    EXPECT_EQ(lintian.exitCode, 0) << lintian.out << lintian.err;
}

// The README shows each cluster script whole, as the block of a shell listing.
TEST(ClusterScripts, TheReadmeShowsEachShippedScriptWhole) {
    const std::string readme = readFile(std::string(KESTRIN_SOURCE) + "/README.md");
    for (const char* script : kClusterScripts) {
        const std::string text =
            readFile(std::string(KESTRIN_SOURCE) + "/packaging/cluster/" + script);
        ASSERT_FALSE(text.empty()) << script;
        // The closing fence follows the script's text directly, so the script must end in a line
        // break, and any difference inside the block, even in white space, makes the search fail.
        EXPECT_NE(readme.find("```sh\n" + text + "```\n"), std::string::npos)
            << "README.md does not hold packaging/cluster/" << script << " as it is";
    }
    const std::string snakefile =
        readFile(std::string(KESTRIN_SOURCE) + "/packaging/cluster/Snakefile");
    ASSERT_FALSE(snakefile.empty());
    EXPECT_NE(readme.find("```python\n" + snakefile + "```\n"), std::string::npos)
        << "README.md does not hold packaging/cluster/Snakefile as it is";
}

// The shell block after each "<!-- step: NAME -->" of a text, by name.
std::map<std::string, std::string> recipeSteps(const std::string& text) {
    std::map<std::string, std::string> steps;
    const std::string marker = "<!-- step: ", open = "```sh\n", close = "```\n";
    for (std::size_t at = text.find(marker); at != std::string::npos;
         at = text.find(marker, at + 1)) {
        const std::size_t nameEnd = text.find(" -->\n", at);
        // 5 is the length of " -->\n", so `block` is where the opening fence must stand: directly
        // below the marker, with no blank line between.
        const std::size_t block = nameEnd + 5;
        // The test for npos has to come first: npos + 5 wraps round to 4, and the comparison would
        // then look at an unrelated place near the start of the text.
        if (nameEnd == std::string::npos || text.compare(block, open.size(), open) != 0) {
            ADD_FAILURE() << "a step marker without its block at " << at;
            continue;
        }
        const std::size_t end = text.find(close, block + open.size());
        // The name is what lies between the marker and " -->". For "<!-- step: submit -->" at 0
        // the marker is 11 long and the name ends at 17, which leaves 6 characters, "submit". A
        // name used twice keeps its last block.
        steps[text.substr(at + marker.size(), nameEnd - at - marker.size())] =
            text.substr(block + open.size(), end - block - open.size());
    }
    return steps;
}

// The steps a Slurm user types, as scripts/test-cluster runs them from the cluster README: the
// README shows the same.
TEST(ClusterScripts, TheReadmeShowsTheStepsOfTheClusterReadme) {
    const auto shipped =
        recipeSteps(readFile(std::string(KESTRIN_SOURCE) + "/packaging/cluster/README.md"));
    // Six steps in all, together with the six names found below, leave no room for a step this
    // list does not know.
    EXPECT_EQ(shipped.size(), 6u);
    for (const char* step :
         {"submit", "submit-chunks", "check", "rerun-failed", "merge-without", "submit-samples"})
        EXPECT_EQ(shipped.count(step), 1u) << step;
    // Comparing the maps covers names and text in both directions, so a step that only one README
    // has fails as well. The order of the steps is not compared.
    EXPECT_EQ(recipeSteps(readFile(std::string(KESTRIN_SOURCE) + "/README.md")), shipped);
}

// The file is added step by step, first to the data folder and then beside the program, so the
// same call is seen with neither copy, with one and with both. Creating the one beside the program
// first would hide the fallback.
TEST(ShippedFiles, BesideTheProgramFirstThenTheInstalledDataFolder) {
    TempDir tree;
    fs::create_directories(tree.file("bin"));
    fs::create_directories(tree.file("share/kestrin"));
    const QString bin = QString::fromStdString(tree.file("bin"));
    // Neither: the place beside the program, for the message that names it.
    EXPECT_EQ(shipped::locate(bin, "about.pdf"),
              QString::fromStdString(tree.file("bin/about.pdf")));
    ASSERT_TRUE(writeFile(tree.file("share/kestrin/about.pdf"), "installed"));
    EXPECT_EQ(shipped::locate(bin, "about.pdf"),
              QString::fromStdString(tree.file("share/kestrin/about.pdf")));
    // Both copies exist from here on, so this last check is the one that shows which place takes
    // precedence.
    ASSERT_TRUE(writeFile(tree.file("bin/about.pdf"), "beside"));
    EXPECT_EQ(shipped::locate(bin, "about.pdf"),
              QString::fromStdString(tree.file("bin/about.pdf")));
}

} // namespace
