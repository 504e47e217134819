// scripts/summary-table, the terminal table of scripts/run.
#include "tool_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

using namespace kestrin::testing;

namespace {

std::string summaryTableOf(const std::string& csv) {
    const char* source = std::getenv("KESTRIN_SOURCE_DIR");
    EXPECT_NE(source, nullptr);
    const ToolRun run =
        runProgram(std::string(source ? source : ".") + "/scripts/summary-table", {csv});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
}

} // namespace

// scripts/run shows the summary as a short table: each figure under its heading, found by the
// column's name, also after a quoted warning that holds commas and quotes.
TEST(SummaryTable, ShowsEachRowsFiguresUnderTheirHeadings) {
    TempDir dir;
    const std::string csv = dir.file("summary.csv");
    ASSERT_TRUE(writeFile(csv, "file,warnings,tracks,frames,concentration_M_per_mL,"
                               "concentration_low_M_per_mL,concentration_high_M_per_mL,"
                               "rapid_pct\r\n"
                               "/data/day1/a.avi,\"few cells, \"\"low\"\" count\",20,100,9.3750,"
                               "5.7265,14.4789,15.00\r\n"
                               "b.avi,,7,50,1.2500,0.5,2.5,0.00\r\n"));
    const std::string table = summaryTableOf(csv);
    std::stringstream lines(table);
    std::string heading, first, warning, second;
    std::getline(lines, heading);
    std::getline(lines, first);
    std::getline(lines, warning);
    std::getline(lines, second);
    EXPECT_NE(heading.find("tracks"), std::string::npos) << table;
    const auto fields = [](const std::string& line) {
        std::vector<std::string> words;
        std::stringstream stream(line);
        for (std::string word; stream >> word;)
            words.push_back(word);
        return words;
    };
    // video frames tracks static% low% mid% rapid% motile% progr% M/mL low ... high
    EXPECT_EQ(fields(first),
              (std::vector<std::string>{"a.avi", "100", "20", "-", "-", "-", "15.00", "-", "-",
                                        "9.3750", "5.7265", "...", "14.4789"}))
        << table;
    EXPECT_EQ(warning, "  warning: few cells, \"low\" count") << table;
    EXPECT_EQ(fields(second), (std::vector<std::string>{"b.avi", "50", "7", "-", "-", "-", "0.00",
                                                        "-", "-", "1.2500", "0.5", "...", "2.5"}))
        << table;
}
