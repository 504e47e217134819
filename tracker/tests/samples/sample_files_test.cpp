// What follows from a sample's data, the reference limits and the sample's files, on fields
// made by hand.
#include "csv_reader.h"
#include "sample_data.h"
#include "sample_fields.h"
#include "sample_pool.h"
#include "sample_table.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

namespace kestrin::batch {
namespace {

using common::CsvRecord;
using common::readCsvRecords;
using testing::field;
using testing::threeFields;

TEST(SampleData, TotalsFollowFromDilutionAndVolume) {
    SampleData data;
    data.dilution = 2;
    data.semenVolumeMl = 3.5;
    const PooledSample pool = poolFields(threeFields());
    const SampleFigures f = sampleFigures(pool, data);
    // The 45 comes from the WHO categories; the summaries' own progressive counts add up to 24 and
    // would give 40 percent.
    EXPECT_DOUBLE_EQ(f.whoProgressivePct, 100.0 * 45 / 60);
    EXPECT_DOUBLE_EQ(f.whoTotalMotilityPct, 100.0 * 51 / 60);
    EXPECT_DOUBLE_EQ(f.undilutedConcentration, 2 * 57.75 / 6.5);
    EXPECT_DOUBLE_EQ(f.totalNumber, 3.5 * 2 * 57.75 / 6.5);
    // The factors 0.85 and 0.75 are the shares 51/60 and 45/60 checked above.
    EXPECT_DOUBLE_EQ(f.totalMotile, 3.5 * 2 * 57.75 / 6.5 * 0.85);
    EXPECT_DOUBLE_EQ(f.totalProgressive, 3.5 * 2 * 57.75 / 6.5 * 0.75);
    // Without the dilution nothing undiluted is known; without the volume no total.
    SampleData noDilution;
    noDilution.semenVolumeMl = 3.5;
    EXPECT_TRUE(std::isnan(sampleFigures(pool, noDilution).undilutedConcentration));
    EXPECT_TRUE(std::isnan(sampleFigures(pool, noDilution).totalNumber));
    SampleData noVolume;
    // Dilution 1 means undiluted: the concentration stays as counted, while the totals still lack
    // a volume.
    noVolume.dilution = 1;
    EXPECT_DOUBLE_EQ(sampleFigures(pool, noVolume).undilutedConcentration, 57.75 / 6.5);
    EXPECT_TRUE(std::isnan(sampleFigures(pool, noVolume).totalMotile));
}

// The limit itself counts as within, so 1.4 mL passes and 1.39 is below. Volume is judged from the
// sample's data and motility from its figures, so each part sets only the one it needs.
TEST(SampleData, ReferenceFlagsAreBelowOnlyUnderTheLimit) {
    const ReferenceLimits who = whoSixthEditionLimits();
    EXPECT_EQ(who.lower[0], 1.4);
    EXPECT_EQ(who.lower[1], 16.0);
    EXPECT_EQ(who.lower[2], 39.0);
    EXPECT_EQ(who.lower[3], 42.0);
    EXPECT_EQ(who.lower[4], 30.0);
    SampleFigures f;
    SampleData data;
    struct Case {
        double volume;
        ReferenceFlag flag;
    };
    for (const Case c : {Case{1.39, ReferenceFlag::Below}, Case{1.4, ReferenceFlag::Within},
                         Case{6.0, ReferenceFlag::Within}}) {
        data.semenVolumeMl = c.volume;
        EXPECT_EQ(referenceFlag(ReferenceMeasure::SemenVolume, data, f, who), c.flag) << c.volume;
    }
    // A volume that was not given is not judged, rather than treated as zero and flagged below.
    data.semenVolumeMl.reset();
    EXPECT_EQ(referenceFlag(ReferenceMeasure::SemenVolume, data, f, who), ReferenceFlag::NotJudged);
    f.whoProgressivePct = 29.99;
    EXPECT_EQ(referenceFlag(ReferenceMeasure::ProgressiveMotility, data, f, who),
              ReferenceFlag::Below);
    EXPECT_EQ(referenceFlagText(ReferenceFlag::Below), "below the reference range");
    EXPECT_EQ(referenceFlagText(ReferenceFlag::Within), "within the reference range");
}

TEST(SampleData, OwnLimitsReplaceTheManualsAndBadFilesAreRefused) {
    std::string error;
    const auto own = parseReferenceLimits(
        "measure,lower_limit\nsemen_volume_ml,1.5\nprogressive_motility_pct,32\n", "lab.csv",
        &error);
    ASSERT_TRUE(own) << error;
    EXPECT_EQ(own->source, "lab.csv");
    EXPECT_EQ(own->lower[0], 1.5);
    EXPECT_FALSE(own->lower[1]); // left out: not judged
    EXPECT_EQ(own->lower[4], 32.0);
    struct Case {
        const char* text;
        const char* error;
    };
    // Rows are counted with the header as row 1, so the second total_number_M stands in row 3. The
    // text nan is refused like a word. Each expected error is only a part of the message.
    for (const Case c : {
             Case{"measure,limit\n", "header"},
             Case{"measure,lower_limit\nsperm_volume,1\n", "row 2, column measure: unknown"},
             Case{"measure,lower_limit\ntotal_number_M,39\ntotal_number_M,40\n",
                  "row 3, column measure: total_number_M is given twice"},
             Case{"measure,lower_limit\ntotal_number_M,lots\n", "row 2, column lower_limit"},
             Case{"measure,lower_limit\ntotal_number_M,nan\n", "row 2, column lower_limit"},
             Case{"measure,lower_limit\ntotal_number_M\n", "row 2: has 1 fields"},
         }) {
        // Cleared so that a message left by the case before cannot satisfy this one.
        error.clear();
        EXPECT_FALSE(parseReferenceLimits(c.text, "lab.csv", &error)) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " gave " << error;
    }
}

// The values of the record `line` of a CSV text, by the header's names.
std::map<std::string, std::string> rowOf(const std::string& csv, std::size_t line) {
    const std::vector<CsvRecord> records = readCsvRecords(csv);
    std::map<std::string, std::string> row;
    // A mismatch fails the test but does not stop the helper, so the loop below is bounded by the
    // shorter record.
    EXPECT_EQ(records.at(0).fields.size(), records.at(line).fields.size());
    for (std::size_t i = 0; i < records[0].fields.size() && i < records[line].fields.size(); ++i)
        row[records[0].fields[i]] = records[line].fields[i];
    return row;
}

// The sample has a dilution but no semen volume: the undiluted concentration is known, while the
// totals and their flags are NA.
TEST(SampleTable, SamplesCsvHasNaWhereUndefinedAndTheFlags) {
    SampleData data;
    data.id = "S1";
    data.dilution = 2;
    const SampleResult sample = sampleResult(data, threeFields(), whoSixthEditionLimits());
    const auto row = rowOf(formatSamplesCsv({sample}), 1);
    EXPECT_EQ(row.at("sample_id"), "S1");
    EXPECT_EQ(row.at("fields"), "3");
    EXPECT_EQ(row.at("cells_per_field"), "18;22;20");
    EXPECT_EQ(row.at("tracks"), "60");
    EXPECT_EQ(row.at("who_progressive_pct"), "75.00");
    EXPECT_EQ(row.at("concentration_M_per_mL"), "8.8846"); // 57.75 / 6.5
    EXPECT_EQ(row.at("undiluted_concentration_M_per_mL"), "17.7692");
    EXPECT_EQ(row.at("semen_volume_ml"), "NA");
    EXPECT_EQ(row.at("total_number_M"), "NA");
    EXPECT_EQ(row.at("total_number_vs_reference"), "NA");
    // Judged on the undiluted 17.77 against the limit of 16; the 8.88 counted in the diluted
    // sample would be below.
    EXPECT_EQ(row.at("concentration_vs_reference"), "within the reference range");
    // Three fields get the dispersion test. The difference belongs to a pair of replicates, so it
    // stays NA.
    EXPECT_EQ(row.at("agreement_test"), "poisson_dispersion");
    EXPECT_EQ(row.at("agreement_difference"), "NA");
    EXPECT_EQ(row.at("fields_agree"), "yes");
    EXPECT_NE(row.at("warnings").find("Only 60 cells"), std::string::npos);
}

// Record 0 is the header, 1 to 3 are the fields in their given order and 4 is the pooled row.
TEST(SampleTable, SampleCsvHasAFieldRowEachAndThePooledRow) {
    SampleData data;
    data.id = "S1";
    const SampleResult sample = sampleResult(data, threeFields(), whoSixthEditionLimits());
    const std::string csv = formatSampleCsv(sample);
    const auto second = rowOf(csv, 2);
    EXPECT_EQ(second.at("row"), "field");
    EXPECT_EQ(second.at("field"), "b.avi");
    EXPECT_EQ(second.at("tracks"), "22");
    // Taken from the mean cells per frame; the 22 tracks would give 11.0000.
    EXPECT_EQ(second.at("concentration_M_per_mL"), "10.6250"); // 21.25 / 2
    // Agreement and warnings are judged on the sample as a whole, so a field's row has NA for
    // both.
    EXPECT_EQ(second.at("agreement_test"), "NA");
    EXPECT_EQ(second.at("warnings"), "NA");
    const auto pooled = rowOf(csv, 4);
    EXPECT_EQ(pooled.at("row"), "pooled");
    EXPECT_EQ(pooled.at("field"), "all");
    EXPECT_EQ(pooled.at("tracks"), "60");
}

TEST(SampleTable, ReadmeDocumentsEveryColumn) {
    // The full name is needed: inside kestrin::batch, a plain testing would find the namespace of
    // sample_fields.h, which has no readFile.
    const std::string readme =
        kestrin::testing::readFile(std::string(KESTRIN_SOURCE) + "/README.md");
    // The names come from the table's own column list, so a new column fails here until the README
    // has a table row that begins with its name in backticks.
    for (const SampleColumn& column : sampleColumns())
        EXPECT_NE(readme.find(std::string("| `") + column.name + "` |"), std::string::npos)
            << column.name;
}

} // namespace
} // namespace kestrin::batch
