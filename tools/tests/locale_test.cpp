// Both tools write every file as they write it in the C locale when the user's locale has a
// decimal comma, also where they start the toolkit (the PDF report, the plots), which takes
// its numeric locale from the environment.
#include "comma_locale.h"
#include "folder_files.h"
#include "tool_fixtures.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using namespace kestrin::testing;

void expectSameFiles(const std::string& inC, const std::string& inComma) {
    const auto expected = filesOf(inC);
    const auto got = filesOf(inComma);
    ASSERT_EQ(got.size(), expected.size());
    for (const auto& [name, bytes] : expected) {
        SCOPED_TRACE(name);
        ASSERT_EQ(got.count(name), 1u);
        EXPECT_FALSE(bytes.empty());
        EXPECT_EQ(got.at(name), bytes);
    }
}

TEST(CommaLocale, TheTrackerToolWritesEveryFileAsInTheCLocale) {
    const CommaLocale comma;
    ASSERT_TRUE(comma.compiled()) << "localedef cannot compile de_DE";
    TempDir c, de;
    for (const TempDir* dir : {&c, &de}) {
        const bool inComma = dir == &de;
        const std::string video = dir->file("sample.avi");
        fs::copy_file(KESTRIN_SAMPLE_VIDEO, video);
        const ToolRun run = runProgram(
            builtProgram("kestrin-track"),
            {"--pdf", "--json", dir->file("summary.json"), "-s", dir->file("summary.csv"), video},
            "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                (inComma ? comma.environment() : std::string("LC_ALL=C")));
        ASSERT_EQ(run.exitCode, 0) << run.err;
        fs::remove(video);
    }
    expectSameFiles(c.path(), de.path());
}

TEST(CommaLocale, TheAnalyserToolWritesEveryFileAsInTheCLocale) {
    const CommaLocale comma;
    ASSERT_TRUE(comma.compiled()) << "localedef cannot compile de_DE";
    TempDir inputs, c, de;
    const std::string a = inputs.file("a.dat"), b = inputs.file("b.dat");
    ASSERT_TRUE(writeFile(a, dataFile(40, 1)));
    ASSERT_TRUE(writeFile(b, dataFile(30, 2)));
    for (const TempDir* dir : {&c, &de}) {
        const bool inComma = dir == &de;
        const ToolRun run = runProgram(
            builtProgram("kestrin-subpop"), {"-r", a, "-t", b, "-k", "3", "--output", dir->path()},
            "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                (inComma ? comma.environment() : std::string("LC_ALL=C")));
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    expectSameFiles(c.path(), de.path());
}

} // namespace
