// Both tools write every file as they write it in the C locale when the user's locale has a
// decimal comma, also where they start the toolkit (the PDF report, the plots), which takes
// its numeric locale from the environment.
#include "comma_locale.h"
#include "folder_files.h"
#include "tool_fixtures.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using namespace kestrin::testing;

// The lines of `text` that do not hold `mark`.
std::string withoutLinesHolding(const std::string& text, const std::string& mark) {
    std::string kept;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        if (line.find(mark) == std::string::npos)
            kept += line + "\n";
        start = end + 1;
    }
    return kept;
}

// The files of both folders are the same, but for the lines that hold `ignored` (if given).
void expectSameFiles(const std::string& inC, const std::string& inComma,
                     const std::string& ignored = {}) {
    const auto expected = filesOf(inC);
    const auto got = filesOf(inComma);
    ASSERT_EQ(got.size(), expected.size());
    for (const auto& [name, bytes] : expected) {
        SCOPED_TRACE(name);
        ASSERT_EQ(got.count(name), 1u);
        EXPECT_FALSE(bytes.empty());
        if (ignored.empty()) {
            EXPECT_EQ(got.at(name), bytes);
        } else {
            EXPECT_EQ(withoutLinesHolding(got.at(name), ignored),
                      withoutLinesHolding(bytes, ignored));
        }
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

// Point files in the C locale, the same files in the comma locale, and the files with decimal
// commas (as earlier versions saved them in such a locale) in the C locale: the same results.
TEST(CommaLocale, TheAnalyserToolWritesEveryFileAsInTheCLocale) {
    const CommaLocale comma;
    ASSERT_TRUE(comma.compiled()) << "localedef cannot compile de_DE";
    TempDir inputs, c, de, commas;
    const std::string a = inputs.file("a.dat"), b = inputs.file("b.dat");
    const auto withCommas = [](std::string text) {
        std::replace(text.begin(), text.end(), '.', ',');
        return text;
    };
    for (const TempDir* dir : {&c, &de, &commas}) {
        const bool commaFiles = dir == &commas;
        ASSERT_TRUE(writeFile(a, commaFiles ? withCommas(dataFile(40, 1)) : dataFile(40, 1)));
        ASSERT_TRUE(writeFile(b, commaFiles ? withCommas(dataFile(30, 2)) : dataFile(30, 2)));
        const ToolRun run = runProgram(
            builtProgram("kestrin-subpop"), {"-r", a, "-t", b, "-k", "3", "--output", dir->path()},
            "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                (dir == &de ? comma.environment() : std::string("LC_ALL=C")));
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    expectSameFiles(c.path(), de.path());
    // The inputs' own bytes differ, and so do their checksums.
    expectSameFiles(c.path(), commas.path(), "\"sha256\"");
}

} // namespace
