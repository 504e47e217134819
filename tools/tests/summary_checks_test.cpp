// The summary's text fields as UTF-8, and the values --merge refuses.
#include "batch.h"
#include "summary_merge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using namespace kestrin::batch;

SummaryRow rowOf(const std::string& file) {
    SummaryRow row;
    row.file = file;
    row.frames = 100;
    row.tracks = 4;
    row.rapidCount = 4;
    row.rapidPercent = 100;
    row.concentration = 1.5;
    row.concentrationLow = 0.4;
    row.concentrationHigh = 3.8;
    return row;
}

// The file name is the second line's first field.
std::string firstField(const std::string& csv) {
    const std::size_t start = csv.find('\n') + 1;
    return csv.substr(start, csv.find(',', start) - start);
}

// A byte that is not part of well-formed UTF-8 is written as the character of its own value,
// as the JSON's \u00XX says; well-formed UTF-8 stays as it is.
TEST(SummaryCsv, TextFieldsAreUtf8ByTheRuleOfTheJson) {
    const struct {
        std::string name, csv, json;
    } cases[] = {
        {"caf\xE9.avi", "caf\xC3\xA9.avi", "caf\\u00e9.avi"},      // Latin-1
        {"caf\xC3\xA9.avi", "caf\xC3\xA9.avi", "caf\xC3\xA9.avi"}, // UTF-8
        {"\xFF\xFE.avi", "\xC3\xBF\xC3\xBE.avi", "\\u00ff\\u00fe.avi"},
        {"\xC3.avi", "\xC3\x83.avi", "\\u00c3.avi"}, // a sequence cut short
        {"\xED\xA0\x80.avi", "\xC3\xAD\xC2\xA0\xC2\x80.avi",
         "\\u00ed\\u00a0\\u0080.avi"}, // a surrogate
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.csv);
        const std::string csv = formatSummaryCsv({rowOf(c.name)});
        EXPECT_EQ(firstField(csv), c.csv);
        EXPECT_NE(formatSummaryJson({rowOf(c.name)}).find("\"file\": \"" + c.json + "\""),
                  std::string::npos);
        std::string error;
        const auto back = parseSummaryCsv(csv, &error);
        ASSERT_TRUE(back) << error;
        EXPECT_EQ((*back)[0].file, c.csv);
    }
}

// Counts, concentrations and shares a run cannot give are refused with the column's name;
// NA (a share of no tracks) passes.
TEST(SummaryMerge, ImpossibleValuesAreRefused) {
    const struct {
        const char* column;
        std::function<void(SummaryRow&)> spoil;
    } cases[] = {
        {"tracks is negative", [](SummaryRow& r) { r.tracks = -1; }},
        {"rapid is negative", [](SummaryRow& r) { r.rapidCount = -3; }},
        {"immotile is negative", [](SummaryRow& r) { r.immotileCount = -1; }},
        {"concentration_M_per_mL is negative", [](SummaryRow& r) { r.concentration = -0.5; }},
        {"concentration_low_M_per_mL is negative", [](SummaryRow& r) { r.concentrationLow = -1; }},
        {"rapid_pct lies outside 0 ... 100", [](SummaryRow& r) { r.rapidPercent = 120; }},
        {"static_pct lies outside 0 ... 100", [](SummaryRow& r) { r.staticPercent = -2; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        SummaryRow row = rowOf("a.avi");
        c.spoil(row);
        std::string error;
        EXPECT_FALSE(
            mergeSummaryTexts({{"s.csv", formatSummaryCsv({rowOf("b.avi"), row})}}, &error));
        EXPECT_EQ(error, std::string("s.csv: row 2: ") + c.column);
    }
    SummaryRow none = rowOf("c.avi");
    none.tracks = 0;
    none.rapidCount = 0;
    none.rapidPercent = std::nan("");
    none.concentrationLow = std::nan("");
    std::string error;
    const auto merged = mergeSummaryTexts({{"s.csv", formatSummaryCsv({none})}}, &error);
    ASSERT_TRUE(merged) << error;
    EXPECT_EQ(merged->size(), 1u);
}

} // namespace
