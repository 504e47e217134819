// The summary as one table of columns: the CSV, the JSON and the merge's reader all follow it,
// and the files are the bytes the summary has always had.
#include "summary_table.h"

#include "csv_field.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace kestrin::batch {
namespace {

// Rows that exercise every kind of field: counts, shares with and without a value, text that
// must be quoted or guarded, both methods and a depth with and without decimals.
std::vector<SummaryRow> fixtureRows() {
    SummaryRow a;
    a.file = "day 1/field, \"A\".avi";
    a.frames = 100;
    a.tracks = 20;
    a.staticCount = 5;
    a.lowCount = 6;
    a.midCount = 6;
    a.rapidCount = 3;
    a.staticPercent = 25.0;
    a.lowPercent = 30.0;
    a.midPercent = 30.0;
    a.rapidPercent = 15.0;
    a.totalMotility = 75.0;
    a.progressiveMotility = 45.0;
    a.concentration = 9.375002;
    a.meanCellsPerFrame = 19.996;
    a.warnings = "Only 20 cells were assessed | =frame rate";
    a.method = "standard";
    a.rapidProgressiveCount = 7;
    a.slowProgressiveCount = 8;
    a.nonProgressiveCount = 0;
    a.immotileCount = 5;
    a.rapidProgressivePercent = 35.0;
    a.slowProgressivePercent = 40.0;
    a.nonProgressivePercent = 0.0;
    a.immotilePercent = 25.0;
    a.concentrationLow = 5.72654;
    a.concentrationHigh = 14.47891;
    a.version = "2.0.0";
    a.fps = 25;
    a.grid = 120;
    a.depth = 10.0;
    a.radius = 5;
    a.threshold = 20;
    a.roi = "0,0,639,479";
    a.whoProgressivePercent = 75.0;
    a.whoTotalMotilityPercent = 75.0;

    SummaryRow b; // no tracks: the shares and bounds do not exist
    b.file = "-empty.avi";
    b.frames = 12;
    const double na = std::nan("");
    b.staticPercent = b.lowPercent = b.midPercent = b.rapidPercent = na;
    b.totalMotility = b.progressiveMotility = na;
    b.rapidProgressivePercent = b.slowProgressivePercent = na;
    b.nonProgressivePercent = b.immotilePercent = na;
    b.concentrationLow = b.concentrationHigh = na;
    b.whoProgressivePercent = b.whoTotalMotilityPercent = na;
    b.method = "precise";
    b.version = "2.0.0";
    b.fps = 60;
    b.grid = 95;
    b.depth = 20.5;
    b.radius = 4;
    b.threshold = 35;
    b.roi = "10,20,300,200";
    return {a, b};
}

// The summary CSV and JSON of these rows, as kestrin-track has always written them, with the
// WHO progressive and total motility columns that were added at the end.
const char* const kTodaysCsv =
    R"csv(file,frames,tracks,static,low,mid,rapid,static_pct,low_pct,mid_pct,rapid_pct,total_motility_pct,progressive_motility_pct,concentration_M_per_mL,mean_cells_per_frame,warnings,method,rapid_progressive,slow_progressive,non_progressive,immotile,rapid_progressive_pct,slow_progressive_pct,non_progressive_pct,immotile_pct,concentration_low_M_per_mL,concentration_high_M_per_mL,version,fps,grid,depth,radius,threshold,roi,who_progressive_pct,who_total_motility_pct
"day 1/field, ""A"".avi",100,20,5,6,6,3,25.00,30.00,30.00,15.00,75.00,45.00,9.3750,20.00,Only 20 cells were assessed | =frame rate,standard,7,8,0,5,35.00,40.00,0.00,25.00,5.7265,14.4789,2.0.0,25,120,10,5,20,"0,0,639,479",75.00,75.00
'-empty.avi,12,0,0,0,0,0,NA,NA,NA,NA,NA,NA,0.0000,0.00,,precise,0,0,0,0,NA,NA,NA,NA,NA,NA,2.0.0,60,95,20.5,4,35,"10,20,300,200",NA,NA
)csv";
const char* const kTodaysJson = R"json([
  {"file": "day 1/field, \"A\".avi", "frames": 100, "tracks": 20, "static": 5, "low": 6, "mid": 6, "rapid": 3, "static_pct": 25.00, "low_pct": 30.00, "mid_pct": 30.00, "rapid_pct": 15.00, "total_motility_pct": 75.00, "progressive_motility_pct": 45.00, "concentration_M_per_mL": 9.3750, "mean_cells_per_frame": 20.00, "warnings": "Only 20 cells were assessed | =frame rate", "method": "standard", "rapid_progressive": 7, "slow_progressive": 8, "non_progressive": 0, "immotile": 5, "rapid_progressive_pct": 35.00, "slow_progressive_pct": 40.00, "non_progressive_pct": 0.00, "immotile_pct": 25.00, "concentration_low_M_per_mL": 5.7265, "concentration_high_M_per_mL": 14.4789, "version": "2.0.0", "fps": 25, "grid": 120, "depth": 10, "radius": 5, "threshold": 20, "roi": "0,0,639,479", "who_progressive_pct": 75.00, "who_total_motility_pct": 75.00},
  {"file": "-empty.avi", "frames": 12, "tracks": 0, "static": 0, "low": 0, "mid": 0, "rapid": 0, "static_pct": null, "low_pct": null, "mid_pct": null, "rapid_pct": null, "total_motility_pct": null, "progressive_motility_pct": null, "concentration_M_per_mL": 0.0000, "mean_cells_per_frame": 0.00, "warnings": "", "method": "precise", "rapid_progressive": 0, "slow_progressive": 0, "non_progressive": 0, "immotile": 0, "rapid_progressive_pct": null, "slow_progressive_pct": null, "non_progressive_pct": null, "immotile_pct": null, "concentration_low_M_per_mL": null, "concentration_high_M_per_mL": null, "version": "2.0.0", "fps": 60, "grid": 95, "depth": 20.5, "radius": 4, "threshold": 35, "roi": "10,20,300,200", "who_progressive_pct": null, "who_total_motility_pct": null}
]
)json";

TEST(SummaryTable, CsvAndJsonAreTheBytesTheSummaryAlwaysHad) {
    EXPECT_EQ(formatSummaryCsv(fixtureRows()), kTodaysCsv);
    EXPECT_EQ(formatSummaryJson(fixtureRows()), kTodaysJson);
    EXPECT_EQ(formatSummaryCsv({}),
              std::string(kTodaysCsv).substr(0, std::string(kTodaysCsv).find('\n') + 1));
    EXPECT_EQ(formatSummaryJson({}), "[]\n");
}

TEST(SummaryTable, HeaderJsonKeysAndReaderFollowTheTable) {
    const std::vector<SummaryColumn>& table = summaryTable();
    ASSERT_EQ(summaryColumns().size(), table.size());
    std::string header;
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(summaryColumns()[i], table[i].name);
        header += (i == 0 ? "" : ",") + table[i].name;
    }
    EXPECT_EQ(formatSummaryCsv({}), header + "\n");

    std::string error;
    const auto rows = parseSummaryCsv(formatSummaryCsv(fixtureRows()), &error);
    ASSERT_TRUE(rows) << error;
    ASSERT_EQ(rows->size(), 2u);
    // Read back, every row writes the same fields again (the file name keeps its guard).
    EXPECT_EQ(formatSummaryCsv(*rows), kTodaysCsv);
    EXPECT_EQ((*rows)[0].file, fixtureRows()[0].file);
    EXPECT_TRUE(std::isnan((*rows)[1].staticPercent));
    EXPECT_EQ((*rows)[1].depth, 20.5);
}

// A row of a run with --outputs adds the column "outputs" after the table's, in the CSV and the
// JSON; rows of runs without it leave it empty, and the reader takes summaries with or without
// it, so that summaries of both kinds merge.
TEST(SummaryTable, TheOutputsColumnComesOnlyWithARowThatHasIt) {
    std::vector<SummaryRow> rows = fixtureRows();
    rows[1].outputs = "data tracks";
    const std::string csv = formatSummaryCsv(rows);
    const std::string today = kTodaysCsv;
    const std::size_t headerEnd = today.find('\n');
    EXPECT_EQ(csv.substr(0, csv.find('\n')), today.substr(0, headerEnd) + ",outputs");
    EXPECT_NE(csv.find(",\"10,20,300,200\",NA,NA,data tracks\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find(",\"0,0,639,479\",75.00,75.00,\n"), std::string::npos) << csv;
    const std::string json = formatSummaryJson(rows);
    EXPECT_NE(json.find("\"who_total_motility_pct\": null, \"outputs\": \"data tracks\"}"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"who_total_motility_pct\": 75.00, \"outputs\": \"\"}"),
              std::string::npos)
        << json;

    std::string error;
    const auto read = parseSummaryCsv(csv, &error);
    ASSERT_TRUE(read) << error;
    ASSERT_EQ(read->size(), 2u);
    EXPECT_EQ((*read)[0].outputs, "");
    EXPECT_EQ((*read)[1].outputs, "data tracks");
    EXPECT_EQ(formatSummaryCsv(*read), csv);
    // Without such a row the column goes again: the summary of every file is today's.
    std::vector<SummaryRow> without = *read;
    without[1].outputs.clear();
    EXPECT_EQ(formatSummaryCsv(without), today);
    // Another extra column, or a row short of the column, is not a summary.
    EXPECT_FALSE(parseSummaryCsv(today.substr(0, headerEnd) + ",files" + today.substr(headerEnd),
                                 &error));
    EXPECT_FALSE(parseSummaryCsv(today.substr(0, headerEnd) + ",outputs" +
                                     today.substr(headerEnd),
                                 &error));
}

// Every column that holds a number or a method refuses a field that is not one; text columns
// take anything.
TEST(SummaryTable, EachColumnReadsOnlyWhatItHolds) {
    const std::vector<SummaryColumn>& table = summaryTable();
    const std::string header = formatSummaryCsv({});
    for (std::size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(table[i].name);
        for (const char* bad : {"x", "", "1.5e", "2 ", "--1"}) {
            std::vector<std::string> fields;
            for (const SummaryColumn& c : table)
                fields.push_back(c.write(fixtureRows()[0]));
            fields[i] = bad;
            std::string line;
            for (std::size_t k = 0; k < fields.size(); ++k)
                line += (k == 0 ? "" : ",") + common::csvField(fields[k]);
            std::string error;
            const bool read = parseSummaryCsv(header + line + "\n", &error).has_value();
            EXPECT_EQ(read, table[i].kind == SummaryColumn::Kind::Text && table[i].name != "method")
                << "'" << bad << "'";
        }
    }
    // Integers are whole: a fraction or a number beyond int is no count.
    SummaryRow row;
    for (const char* bad : {"1.0", "2147483648", "+3"})
        EXPECT_FALSE(summaryTable()[1].read(bad, row)) << bad;
    EXPECT_TRUE(summaryTable()[1].read("-7", row));
    EXPECT_EQ(row.frames, -7);
}

} // namespace
} // namespace kestrin::batch
