/*
 * Writes sample results as CSV and JSON, both driven by one table of columns that holds each
 * column's name, description, kind and value function. sampleResult pools the fields of a sample
 * first and derives its figures from that pool; the formatters then print the pooled row and, in
 * the per-sample outputs, a row for each field pooled on its own. The header, the CSV lines and
 * the JSON rows walk the same table, so their columns agree in name and order. Columns that make
 * sense only for the pooled sample are blanked in field rows by the shared cell function, not by
 * their own value functions.
 */
#include "sample_table.h"

#include "csv_field.h"
#include "json_string.h"
#include "json_writer.h"
#include "outside_text.h"
#include "text_format.h"

#include <cmath>
#include <filesystem>

namespace kestrin::batch {
namespace {

using common::formatted;
using common::kMissingValue;
using Row = SampleRowView;

// NaN and infinity become the missing value, so a figure that could not be computed never prints
// as "nan". With 2 decimals 12.3456 gives "12.35".
std::string fixed(double value, int decimals) {
    return std::isfinite(value) ? formatted("%.*f", decimals, value) : kMissingValue;
}
// The denominator is the track count of the row's own pool, so a field row gives shares of that
// field and the pooled row shares of all tracks.
std::string pct(int count, const Row& r) {
    return fixed(shareOfTracks(count, r.pool.counts.tracks), 2);
}
// Unlike fixed, this pads no decimals: a value taken from the sheet is printed in its shortest
// form, and one that was not given as the missing value.
std::string given(const std::optional<double>& value) {
    return value ? common::shortestDecimal(*value) : kMissingValue;
}
// Judges the figures of the row at hand against the limits stored with the sample.
std::string flag(ReferenceMeasure m, const Row& r) {
    return referenceFlagText(referenceFlag(m, r.sample.data, r.figures, r.sample.limits));
}
const FieldAgreement& agreement(const Row& r) {
    return r.pool.agreement;
}
bool tested(const Row& r) {
    return agreement(r).test != AgreementTest::None;
}
// This and dispersion select the columns that belong to one kind of test. The columns of the test
// that was not run print the missing value instead of a leftover number.
bool twoReplicates(const Row& r) {
    return agreement(r).test == AgreementTest::TwoReplicates;
}
bool dispersion(const Row& r) {
    return agreement(r).test == AgreementTest::Dispersion;
}

// The kind decides the quoting: Text cells go through csvTextField or jsonString, Number cells are
// written bare. A Number column must therefore return a plain number or the missing value, or the
// JSON would be invalid.
constexpr ColumnKind T = ColumnKind::Text;
constexpr ColumnKind N = ColumnKind::Number;

// The order here is the order of the columns in the output. The boolean after the kind marks a
// column as pooled only; it is false up to concentration_high_M_per_mL and true from
// agreement_test on. A column added here appears in each CSV and JSON output without further
// changes. Value functions for pooled-only columns are not called for field rows.
const std::vector<SampleColumn> kColumns = {
    {"sample_id", "the sample's identity", T, false, [](const Row& r) { return r.sample.data.id; }},
    {"collected", "when the sample was collected (ISO 8601), as given", T, false,
     [](const Row& r) { return r.sample.data.collected; }},
    {"abstinence_days", "days of abstinence, as given", N, false,
     [](const Row& r) { return given(r.sample.data.abstinenceDays); }},
    {"operator", "who analysed the sample, as given", T, false,
     [](const Row& r) { return r.sample.data.operatorName; }},
    {"notes", "the lab's notes, as given", T, false,
     [](const Row& r) { return r.sample.data.notes; }},
    {"dilution", "the dilution factor, as given (1:2 as 2, 1 for a neat sample)", N, false,
     [](const Row& r) { return given(r.sample.data.dilution); }},
    {"semen_volume_ml", "the ejaculate's volume in mL, as given", N, false,
     [](const Row& r) { return given(r.sample.data.semenVolumeMl); }},
    {"chamber_depth_um", "the chamber depth in micrometres, as given", N, false,
     [](const Row& r) { return given(r.sample.data.chamberDepthUm); }},
    {"fields", "the number of fields (videos) pooled", N, false,
     [](const Row& r) { return std::to_string(r.pool.cellsPerField.size()); }},
    {"cells_per_field", "the tracks of each field, in order, joined with ';'", T, false,
     [](const Row& r) {
         // Three fields of 45, 50 and 48 tracks give "45;50;48". The column is Text because of the
         // separators, and for a field row the list has just one entry.
         std::string text;
         for (const int n : r.pool.cellsPerField)
             text += (text.empty() ? "" : ";") + std::to_string(n);
         return text;
     }},
    {"tracks", "the cells assessed: the tracks of all fields", N, false,
     [](const Row& r) { return std::to_string(r.pool.counts.tracks); }},
    {"static", "tracks of class Static, all fields", N, false,
     [](const Row& r) { return std::to_string(r.pool.counts.staticCount); }},
    {"low", "tracks of class Low, all fields", N, false,
     [](const Row& r) { return std::to_string(r.pool.counts.lowCount); }},
    {"mid", "tracks of class Mid, all fields", N, false,
     [](const Row& r) { return std::to_string(r.pool.counts.midCount); }},
    {"rapid", "tracks of class Rapid, all fields", N, false,
     [](const Row& r) { return std::to_string(r.pool.counts.rapidCount); }},
    {"static_pct", "static / tracks x 100", N, false,
     [](const Row& r) { return pct(r.pool.counts.staticCount, r); }},
    {"low_pct", "low / tracks x 100", N, false,
     [](const Row& r) { return pct(r.pool.counts.lowCount, r); }},
    {"mid_pct", "mid / tracks x 100", N, false,
     [](const Row& r) { return pct(r.pool.counts.midCount, r); }},
    {"rapid_pct", "rapid / tracks x 100", N, false,
     [](const Row& r) { return pct(r.pool.counts.rapidCount, r); }},
    {"class_motile_pct", "(low + mid + rapid) / tracks x 100: the tracker's total motility", N,
     false, [](const Row& r) { return pct(r.pool.counts.motileCount, r); }},
    {"str80_progressive_pct",
     "tracks with STR >= 80 / tracks x 100: the tracker's progressive motility", N, false,
     [](const Row& r) { return pct(r.pool.counts.progressiveCount, r); }},
    {"who_rapid_progressive", "tracks of WHO category rapid progressive, all fields", N, false,
     [](const Row& r) { return std::to_string(r.pool.counts.rapidProgressive); }},
    {"who_slow_progressive", "tracks of WHO category slow progressive, all fields", N, false,
     [](const Row& r) { return std::to_string(r.pool.counts.slowProgressive); }},
    {"who_non_progressive", "tracks of WHO category non-progressive, all fields", N, false,
     [](const Row& r) { return std::to_string(r.pool.counts.nonProgressive); }},
    {"who_immotile", "tracks of WHO category immotile, all fields", N, false,
     [](const Row& r) { return std::to_string(r.pool.counts.immotile); }},
    {"who_rapid_progressive_pct", "who_rapid_progressive / tracks x 100", N, false,
     [](const Row& r) { return pct(r.pool.counts.rapidProgressive, r); }},
    {"who_slow_progressive_pct", "who_slow_progressive / tracks x 100", N, false,
     [](const Row& r) { return pct(r.pool.counts.slowProgressive, r); }},
    {"who_non_progressive_pct", "who_non_progressive / tracks x 100", N, false,
     [](const Row& r) { return pct(r.pool.counts.nonProgressive, r); }},
    {"who_immotile_pct", "who_immotile / tracks x 100", N, false,
     [](const Row& r) { return pct(r.pool.counts.immotile, r); }},
    {"who_progressive_pct", "(rapid + slow progressive) / tracks x 100: PR", N, false,
     [](const Row& r) { return fixed(r.figures.whoProgressivePct, 2); }},
    {"who_total_motility_pct", "(rapid + slow + non-progressive) / tracks x 100: PR + NP", N, false,
     [](const Row& r) { return fixed(r.figures.whoTotalMotilityPct, 2); }},
    {"cells_counted", "the fields' mean cells per frame, summed", N, false,
     [](const Row& r) { return fixed(r.pool.cellsCounted, 4); }},
    {"volume_nl", "the fields' volumes (frame area x chamber depth), summed, nL", N, false,
     [](const Row& r) { return fixed(r.pool.volume, 4); }},
    {"concentration_M_per_mL", "cells_counted / volume_nl: million per mL in the chamber", N, false,
     [](const Row& r) { return fixed(r.pool.concentration, 4); }},
    {"concentration_low_M_per_mL",
     "lower exact (Garwood) 95 % Poisson bound of cells_counted, over volume_nl", N, false,
     [](const Row& r) { return fixed(r.pool.interval.lower, 4); }},
    {"concentration_high_M_per_mL",
     "upper exact (Garwood) 95 % Poisson bound of cells_counted, over volume_nl", N, false,
     [](const Row& r) { return fixed(r.pool.interval.upper, 4); }},
    {"agreement_test",
     "two_replicates (two fields of one volume), poisson_dispersion (more fields or other "
     "volumes) or not_tested",
     T, true, [](const Row& r) { return std::string(agreementTestName(agreement(r).test)); }},
    {"agreement_difference", "two_replicates: |n1 - n2| of the fields' tracks", N, true,
     [](const Row& r) {
         return twoReplicates(r) ? std::to_string(agreement(r).difference) : kMissingValue;
     }},
    {"agreement_acceptable_difference", "two_replicates: round(1.96 x sqrt(n1 + n2))", N, true,
     [](const Row& r) {
         // With 100 and 125 tracks the difference is 25 and the acceptable one is round(1.96 x
         // sqrt(225)) = round(29.4) = 29, so the fields agree.
         return twoReplicates(r) ? std::to_string(agreement(r).acceptableDifference)
                                 : kMissingValue;
     }},
    {"agreement_chi_square",
     "poisson_dispersion: sum of (n - e)^2 / e, e the tracks shared by field volume", N, true,
     [](const Row& r) { return dispersion(r) ? fixed(agreement(r).chiSquare, 4) : kMissingValue; }},
    {"agreement_df", "poisson_dispersion: fields - 1", N, true,
     [](const Row& r) {
         // Five fields give 4 degrees of freedom, which is what agreement_p is to be read with.
         return dispersion(r) ? std::to_string(agreement(r).degreesOfFreedom) : kMissingValue;
     }},
    {"agreement_p", "poisson_dispersion: chance of a chi-square at least as large", N, true,
     [](const Row& r) { return dispersion(r) ? fixed(agreement(r).pValue, 4) : kMissingValue; }},
    {"fields_agree",
     "yes, or no when the difference exceeds the acceptable one or agreement_p < 0.05", T, true,
     [](const Row& r) {
         // Without a test the cell is missing, not "yes", so fields that were never compared are
         // not reported as agreeing.
         return tested(r) ? std::string(agreement(r).disagree ? "no" : "yes") : kMissingValue;
     }},
    {"warnings", "the warning of fewer than 200 cells, judged on the pooled tracks", T, true,
     [](const Row& r) { return joinedWarnings(r.pool.warnings); }},
    {"undiluted_concentration_M_per_mL", "concentration_M_per_mL x dilution", N, true,
     [](const Row& r) { return fixed(r.figures.undilutedConcentration, 4); }},
    {"total_number_M", "undiluted_concentration_M_per_mL x semen_volume_ml: million per ejaculate",
     N, true, [](const Row& r) { return fixed(r.figures.totalNumber, 4); }},
    {"total_motile_M", "total_number_M x who_total_motility_pct / 100", N, true,
     [](const Row& r) { return fixed(r.figures.totalMotile, 4); }},
    {"total_progressive_M", "total_number_M x who_progressive_pct / 100", N, true,
     [](const Row& r) { return fixed(r.figures.totalProgressive, 4); }},
    {"semen_volume_vs_reference", "semen_volume_ml against its lower reference limit", T, true,
     [](const Row& r) { return flag(ReferenceMeasure::SemenVolume, r); }},
    {"concentration_vs_reference", "undiluted_concentration_M_per_mL against its limit", T, true,
     [](const Row& r) { return flag(ReferenceMeasure::Concentration, r); }},
    {"total_number_vs_reference", "total_number_M against its limit", T, true,
     [](const Row& r) { return flag(ReferenceMeasure::TotalNumber, r); }},
    {"total_motility_vs_reference", "who_total_motility_pct against its limit", T, true,
     [](const Row& r) { return flag(ReferenceMeasure::TotalMotility, r); }},
    {"progressive_motility_vs_reference", "who_progressive_pct against its limit", T, true,
     [](const Row& r) { return flag(ReferenceMeasure::ProgressiveMotility, r); }},
    {"reference_limits", "the source of the reference limits", T, true,
     [](const Row& r) { return r.sample.limits.source; }},
};

// The one place where the pooled-only rule is applied to the text of a cell. The check comes
// before the value function, which is then not called at all for a field row.
std::string cell(const SampleColumn& column, const Row& row) {
    if (column.pooledOnly && !row.pooled)
        return kMissingValue;
    return column.value(row);
}

// Text cells are escaped even when they hold the missing value, while numbers pass through
// unchanged.
std::string csvCell(const SampleColumn& column, const Row& row) {
    const std::string text = cell(column, row);
    return column.kind == ColumnKind::Text ? common::csvTextField(text) : text;
}

// Turns a cell into a finished JSON value: a quoted string, a bare number or null.
std::string jsonCell(const SampleColumn& column, const Row& row) {
    const std::string text = cell(column, row);
    // For Text, null is decided by the row and column, not by comparing with the missing value, so
    // a note that happens to hold that same text stays a string. A Text column that returns the
    // missing value itself, such as fields_agree without a test, is likewise written as a string.
    if (column.kind == ColumnKind::Text)
        return column.pooledOnly && !row.pooled ? "null" : common::jsonString(text);
    // A Number cell can equal the missing value only when there is no number, so here the
    // comparison is enough.
    return text == kMissingValue ? "null" : text;
}

std::string header() {
    std::string line;
    for (const SampleColumn& column : kColumns)
        line += (line.empty() ? "" : ",") + std::string(column.name);
    return line;
}

// The comma depends on the index and not, as in header, on whether the line is still empty: a
// first cell without text must still be followed by its comma or the later cells would shift.
std::string csvLine(const Row& row) {
    std::string line;
    for (std::size_t i = 0; i < kColumns.size(); ++i)
        line += (i == 0 ? "" : ",") + csvCell(kColumns[i], row);
    return line;
}

// Puts the field's name, or "all" for the pooled row, before the columns of the table. jsonCell
// returns values already encoded, so they go in through add.
std::string jsonRow(const Row& row, const std::string& field, int indent) {
    common::JsonWriter object;
    object.text("field", field);
    for (const SampleColumn& column : kColumns)
        object.add(column.name, jsonCell(column, row));
    return object.str(indent);
}

// Holds the pool and figures of a single field, which a row view needs besides the sample itself.
struct FieldRow {
    PooledSample pool;
    SampleFigures figures;
};

// Pools a list of one field, so field rows go through the same calculations as the pooled row. If
// one field has 20 rapid of 80 tracks and another 60 of 120, their rows show 25.00 and 50.00,
// while the pooled row shows 80 of 200, 40.00, and not the mean of the two shares.
FieldRow fieldRowOf(const SampleResult& sample, const FieldCounts& field) {
    FieldRow row;
    row.pool = poolFields({field});
    row.figures = sampleFigures(row.pool, sample.data);
    return row;
}

} // namespace

// The pool has to be made before the figures, which are derived from it and from the sample's
// data. The fields are kept as well, since the per-sample outputs pool each of them again, and the
// limits are kept for the reference columns.
SampleResult sampleResult(const SampleData& data, const std::vector<FieldCounts>& fields,
                          const ReferenceLimits& limits) {
    SampleResult sample;
    sample.data = data;
    sample.fields = fields;
    sample.pool = poolFields(fields);
    sample.figures = sampleFigures(sample.pool, data);
    sample.limits = limits;
    return sample;
}

const std::vector<SampleColumn>& sampleColumns() {
    return kColumns;
}

// One pooled line per sample, in the order given. No samples gives the header line alone.
std::string formatSamplesCsv(const std::vector<SampleResult>& samples) {
    std::string csv = header() + "\n";
    for (const SampleResult& s : samples)
        csv += csvLine({s, s.pool, s.figures, true}) + "\n";
    return csv;
}

// Field rows come first and the pooled row last, told apart by the leading "row" column. These two
// extra columns stand before those of the table, so each line built here has to add both.
std::string formatSampleCsv(const SampleResult& sample) {
    std::string csv = "row,field," + header() + "\n";
    for (const FieldCounts& field : sample.fields) {
        const FieldRow row = fieldRowOf(sample, field);
        // The field's name is free text and is escaped, unlike the fixed words "field", "pooled"
        // and "all".
        csv += "field," + common::csvTextField(field.name) + "," +
               csvLine({sample, row.pool, row.figures, false}) + "\n";
    }
    csv += "pooled,all," + csvLine({sample, sample.pool, sample.figures, true}) + "\n";
    return csv;
}

// Builds the fields array and the limits object first, then nests them as finished text in the
// outer object. The numbers passed to str are indents and follow the nesting: 0 for the outer
// object, 2 for its members and 4 for the rows inside the array.
std::string formatSampleJson(const SampleResult& sample) {
    common::JsonWriter fields(common::JsonWriter::Kind::Array);
    for (const FieldCounts& field : sample.fields) {
        const FieldRow row = fieldRowOf(sample, field);
        fields.element(jsonRow({sample, row.pool, row.figures, false}, field.name, 4));
    }
    common::JsonWriter limits;
    limits.text("source", sample.limits.source);
    // The index is used both for the array of limits and, through the cast, as the enum value, so
    // the measures must be numbered from 0 without gaps and in the order of that array. A measure
    // without a limit is written as null.
    for (std::size_t m = 0; m < kReferenceMeasures; ++m) {
        const std::optional<double>& lower = sample.limits.lower[m];
        limits.add(referenceMeasureName(static_cast<ReferenceMeasure>(m)),
                   lower ? common::jsonNumber(*lower) : std::string("null"));
    }
    common::JsonWriter json;
    json.text("sample_id", sample.data.id);
    json.add("fields", fields.str(2));
    json.add("pooled", jsonRow({sample, sample.pool, sample.figures, true}, "all", 2));
    json.add("reference_limits", limits.str(2));
    return json.str(0) + "\n";
}

// Folder "out" and id "S1" give "S1Sample.csv" inside "out". The id is not checked here and should
// already have passed usableSampleId: a '/' in it would change the folder, and a leading one would
// replace it.
std::string sampleCsvName(const std::string& folder, const std::string& id) {
    return (std::filesystem::path(folder) / (id + "Sample.csv")).string();
}

// Shares its stem with the CSV name, so both outputs of a sample lie side by side; the same
// condition on the id applies.
std::string sampleJsonName(const std::string& folder, const std::string& id) {
    return (std::filesystem::path(folder) / (id + "Sample.json")).string();
}

} // namespace kestrin::batch
