/*
 * Checks which command lines a program answers on the terminal and what it prints.
 * answerTerminalOption writes to the stream it is given and returns whether it answered, so the
 * tests read the text from a string stream. An unanswered command line must leave that stream
 * empty.
 */
#include "build_info.h"
#include "terminal_options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace kestrin::common {
namespace {

TEST(TerminalOptions, OnlyALoneHelpOrVersionIsAnswered) {
    struct Case {
        std::vector<const char*> argv;
        bool answered;
        std::string start; // what the answer begins with
    };
    const std::string version = std::string("Kestrin ") + programVersion() + "\n";
    for (const Case& c :
         {Case{{"Kestrin", "--version"}, true, version},
          Case{{"Kestrin", "--help"}, true, "Usage: Kestrin [--help | --version]\n"},
          Case{{"Kestrin"}, false, ""}, Case{{"Kestrin", "video.avi"}, false, ""},
          Case{{"Kestrin", "--help", "--version"}, false, ""},
          Case{{"Kestrin", "-platform"}, false, ""}}) {
        SCOPED_TRACE(c.argv.size() > 1 ? c.argv[1] : "(none)");
        std::ostringstream out;
        // Unlike the argv of main, this array has no null pointer at its end, so the count alone
        // marks where it stops.
        EXPECT_EQ(answerTerminalOption(static_cast<int>(c.argv.size()), c.argv.data(), "Kestrin",
                                       "Tracks cells.", out),
                  c.answered);
        // An empty expected start matches any output, so the next check is the one that catches
        // text printed without an answer.
        EXPECT_EQ(out.str().substr(0, c.start.size()), c.start);
        EXPECT_EQ(out.str().empty(), !c.answered);
    }
}

TEST(TerminalOptions, HelpHoldsTheDescription) {
    const char* argv[] = {"KestrinSubPopulations2", "--help"};
    std::ostringstream out;
    ASSERT_TRUE(answerTerminalOption(2, argv, "KestrinSubPopulations2", "Clusters cells.", out));
    EXPECT_NE(out.str().find("\nClusters cells.\n"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("--version"), std::string::npos);
}

} // namespace
} // namespace kestrin::common
