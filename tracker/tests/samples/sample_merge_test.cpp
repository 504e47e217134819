// The merge of samples.csv tables, one a cluster task, held against the sheet: on samples made
// by hand.
#include "sample_fields.h"
#include "sample_merge.h"
#include "sample_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrin::batch {
namespace {

using testing::threeFields;

SampleResult sampleNamed(const std::string& id, const std::string& notes = {}) {
    SampleData data;
    data.id = id;
    data.dilution = 2;
    data.notes = notes;
    return sampleResult(data, threeFields(), whoSixthEditionLimits());
}

// The sheet's samples; sample k's first row is k + 2.
std::vector<SheetSample> sheetOf(const std::vector<std::string>& ids) {
    std::vector<SheetSample> sheet;
    for (std::size_t k = 0; k < ids.size(); ++k) {
        SheetSample sample;
        sample.data.id = ids[k];
        SheetField field;
        field.row = static_cast<int>(k) + 2;
        sample.fields.push_back(field);
        sheet.push_back(sample);
    }
    return sheet;
}

SamplesTable tableOf(const std::string& name, const std::vector<SampleResult>& samples) {
    return {name, formatSamplesCsv(samples)};
}

TEST(SampleMerge, TheTasksTablesGiveTheSheetsTableByteForByte) {
    // Text a spreadsheet would read as a formula, and notes with a comma, quotes and a line
    // break, pass through as one run over the sheet writes them.
    const SampleResult s1 = sampleNamed("S1", "cloudy, \"viscous\"\nsecond line");
    const SampleResult s2 = sampleNamed("=S2");
    const SampleResult s3 = sampleNamed("S3");
    const std::string whole = formatSamplesCsv({s1, s2, s3});
    // A failed sample's task leaves a table without rows.
    const SampleMerge merge =
        mergeSamplesAsSheet({tableOf("rows/S3.csv", {s3}), tableOf("rows/S1.csv", {s1}),
                             tableOf("rows/x.csv", {}), tableOf("rows/S2.csv", {s2})},
                            sheetOf({"S1", "=S2", "S3"}), "sheet.csv");
    EXPECT_TRUE(merge.problems.empty()) << merge.problems.front();
    EXPECT_EQ(merge.csv, whole);
    // Without the sheet the rows come in the order of the tables.
    EXPECT_EQ(mergeSamplesTables({tableOf("a", {s1, s2}), tableOf("b", {s3})}).csv, whole);
}

TEST(SampleMerge, AMissingDoubledOrUnknownSampleIsRefusedByName) {
    const SampleResult s1 = sampleNamed("S1"), s2 = sampleNamed("S2"), s9 = sampleNamed("S9");
    // S2's row without its first field.
    std::string cut = formatSamplesCsv({s2});
    cut.erase(cut.find("\nS2,") + 1, 3);
    struct Case {
        const char* what;
        std::vector<SamplesTable> tables;
        std::vector<std::string> problems;
    };
    const Case cases[] = {
        {"a sample in no table",
         {tableOf("a.csv", {s1})},
         {"sample S2 (row 3 of sheet.csv) is in no samples table"}},
        {"a sample in two tables",
         {tableOf("a.csv", {s1, s2}), tableOf("old.csv", {s1})},
         {"sample S1 is in the samples tables 2 times: a.csv, old.csv"}},
        {"a sample twice in one table",
         {tableOf("a.csv", {s1, s2, s2})},
         {"sample S2 is in the samples tables 2 times: a.csv, a.csv"}},
        {"a sample the sheet does not hold",
         {tableOf("a.csv", {s1, s2}), tableOf("b.csv", {s9})},
         {"b.csv holds sample S9, which sheet.csv does not hold"}},
        {"a table that is no samples.csv",
         {tableOf("a.csv", {s1, s2}), {"summary.csv", "file,frames\nv.avi,30\n"}},
         {"summary.csv: does not start with the samples.csv header"}},
        {"a row cut short",
         {tableOf("a.csv", {s1}), {"b.csv", cut}},
         {"b.csv: line 2 is not a samples.csv row",
          "sample S2 (row 3 of sheet.csv) is in no samples table"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SampleMerge merge = mergeSamplesAsSheet(c.tables, sheetOf({"S1", "S2"}), "sheet.csv");
        EXPECT_EQ(merge.problems, c.problems);
        EXPECT_TRUE(merge.csv.empty());
    }
    EXPECT_EQ(mergeSamplesTables({{"s.csv", "file,frames\n"}}).problems,
              std::vector<std::string>{"s.csv: does not start with the samples.csv header"});
}

} // namespace
} // namespace kestrin::batch
