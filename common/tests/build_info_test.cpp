#include "build_info.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace kestrin::common {
namespace {

std::string outputOf(const std::string& command) {
    std::string output;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        pclose(pipe);
    }
    while (!output.empty() && output.back() == '\n')
        output.pop_back();
    return output;
}

// The hash `git archive` wrote into the tree, or "unknown" where it wrote none.
std::string archivedCommit(const std::string& source) {
    std::ifstream in(source + "/cmake/source_commit.txt");
    std::string line;
    std::getline(in, line);
    return std::regex_match(line, std::regex("[0-9a-f]{40}")) ? line : "unknown";
}

TEST(BuildInfo, VersionOfTheProjectAndTheCommitOfTheSourcesBuilt) {
    EXPECT_STREQ(programVersion(), KESTRIN_PROJECT_VERSION);
    const std::string commit = sourceCommit();
    ASSERT_TRUE(std::regex_match(commit, std::regex("[0-9a-f]{40}(-dirty)?|unknown"))) << commit;
    // In a git checkout (the sources at its top) the commit is the one checked out when the build
    // ran.
    const std::string source = KESTRIN_SOURCE_FOLDER;
    const std::string top =
        outputOf("git -C '" + source + "' rev-parse --show-toplevel 2>/dev/null");
    namespace fs = std::filesystem;
    if (top.empty() || fs::canonical(top) != fs::canonical(source))
        EXPECT_EQ(commit, archivedCommit(source));
    else
        EXPECT_EQ(commit.substr(0, 40),
                  outputOf("git -C '" + source + "' rev-parse HEAD 2>/dev/null"));
}

} // namespace
} // namespace kestrin::common
