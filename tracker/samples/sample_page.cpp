/*
 * Turns a pooled sample into the texts of its report: a title, a table of fields, blocks of lines
 * and a footer. The numbers are not formatted anew but taken from the samples.csv columns:
 * valuesOf builds a map from column name to text, and the helpers pick their values from it. Each
 * field is first pooled on its own, so that its row comes from the same columns as the pooled row.
 * The map of the whole sample then feeds the blocks below the table. The column names used here
 * must exist in sampleColumns, since map::at throws for an unknown one.
 */
#include "sample_page.h"

#include "csv_field.h"
#include "text_format.h"

#include <filesystem>
#include <map>

namespace kestrin::batch {
namespace {

using common::kMissingValue;

// A row's values by column name, as the sample's files hold them.
std::map<std::string, std::string> valuesOf(const SampleRowView& row) {
    std::map<std::string, std::string> values;
    // For a single field, a column that has meaning only for the pooled sample gets the missing
    // mark, and its value function is not called.
    for (const SampleColumn& column : sampleColumns())
        values[column.name] = column.pooledOnly && !row.pooled ? kMissingValue : column.value(row);
    return values;
}

// Both tests are needed: texts taken straight from SampleData are empty when not given, while
// column texts carry the missing mark. The unit is added only to a real value.
std::string given(const std::string& value, const std::string& unit = "") {
    if (value.empty() || value == kMissingValue)
        return "not given";
    return value + unit;
}

// Unlike given, this is for derived figures, so the text names the input that is lacking, as in
// "not known (no dilution given)".
std::string known(const std::string& value, const std::string& unit, const std::string& needs) {
    return value == kMissingValue ? "not known (" + needs + ")" : value + unit;
}

// The cells have to stay in the order of page.fieldHeader, eleven in both; nothing checks that
// they match.
std::vector<std::string> tableRow(const std::string& name,
                                  const std::map<std::string, std::string>& v) {
    return {name,
            v.at("tracks"),
            v.at("static_pct"),
            v.at("low_pct"),
            v.at("mid_pct"),
            v.at("rapid_pct"),
            v.at("who_progressive_pct"),
            v.at("who_non_progressive_pct"),
            v.at("who_immotile_pct"),
            v.at("concentration_M_per_mL"),
            v.at("concentration_low_M_per_mL") + " - " + v.at("concentration_high_M_per_mL")};
}

// The test names compared here are the ones agreementTestName returns, so a change there has to be
// made here too.
std::string agreementLine(const std::map<std::string, std::string>& v) {
    const std::string test = v.at("agreement_test");
    // Anything but "no" reads as agreement, which is why the untested case below returns its own
    // sentence without the verdict.
    const std::string verdict = v.at("fields_agree") == "no"
                                    ? "the fields disagree: count more fields or prepare anew"
                                    : "the fields agree";
    if (test == "two_replicates")
        return "Two replicates: difference " + v.at("agreement_difference") +
               ", acceptable difference " + v.at("agreement_acceptable_difference") +
               " for their sum; " + verdict;
    if (test == "poisson_dispersion")
        return "Poisson dispersion: chi-square " + v.at("agreement_chi_square") + " on " +
               v.at("agreement_df") + " degrees of freedom, p = " + v.at("agreement_p") + "; " +
               verdict;
    return "Not tested: fewer than two fields, or no cells";
}

} // namespace

SamplePage samplePage(const SampleResult& sample, const std::string& program,
                      const std::string& when) {
    SamplePage page;
    page.title =
        "Sample " + sample.data.id + ": " + std::to_string(sample.fields.size()) + " fields pooled";
    page.fieldHeader = {"Field", "Tracks", "Static %", "Low %", "Mid %",        "Rapid %",
                        "PR %",  "NP %",   "IM %",     "M/mL",  "95 % interval"};
    for (const FieldCounts& field : sample.fields) {
        // A pool of one field gives its concentration, interval and shares by the same steps as
        // the whole sample. The last argument, false, marks the row as not pooled.
        const PooledSample pool = poolFields({field});
        const SampleFigures figures = sampleFigures(pool, sample.data);
        // The folder is dropped to keep the cell short: "run1/f1.avi" becomes "f1.avi".
        page.fieldRows.push_back(tableRow(std::filesystem::path(field.name).filename().string(),
                                          valuesOf({sample, pool, figures, false})));
    }
    // Built with pooled set to true, so the columns reserved for the pooled row are filled; the
    // blocks below read from this map.
    const auto v = valuesOf({sample, sample.pool, sample.figures, true});
    page.fieldRows.push_back(tableRow("Pooled", v));

    const SampleData& d = sample.data;
    // Free texts come from the sample's data as written, numbers from the map so that they match
    // samples.csv.
    page.blocks.push_back(
        {"Sample",
         {"Identity: " + d.id, "Collected: " + given(d.collected),
          "Abstinence: " + given(v.at("abstinence_days"), " days"),
          "Operator: " + given(d.operatorName), "Dilution: " + given(v.at("dilution")),
          "Semen volume: " + given(v.at("semen_volume_ml"), " mL"),
          "Chamber depth: " + given(v.at("chamber_depth_um"), " um"), "Notes: " + given(d.notes)}});
    page.blocks.push_back(
        {"Pooled over all fields",
         {"Cells assessed: " + v.at("tracks") + " tracks (per field " + v.at("cells_per_field") +
              ")",
          "Concentration in the chamber: " + v.at("concentration_M_per_mL") + " M/mL (95 % " +
              v.at("concentration_low_M_per_mL") + " - " + v.at("concentration_high_M_per_mL") +
              "), " + v.at("cells_counted") + " cells over " + v.at("volume_nl") + " nL",
          "WHO categories: rapid progressive " + v.at("who_rapid_progressive_pct") +
              " %, slow progressive " + v.at("who_slow_progressive_pct") + " %, non-progressive " +
              v.at("who_non_progressive_pct") + " %, immotile " + v.at("who_immotile_pct") + " %",
          "Progressive motility (PR) " + v.at("who_progressive_pct") +
              " %, total motility (PR + NP) " + v.at("who_total_motility_pct") + " %"}});
    page.blocks.push_back({"Agreement of the fields", {agreementLine(v)}});
    page.blocks.push_back(
        {"From the sample's data",
         {"Undiluted concentration: " +
              known(v.at("undiluted_concentration_M_per_mL"), " M/mL", "no dilution given"),
          "Total number: " + known(v.at("total_number_M"), " M per ejaculate",
                                   "needs the dilution and the semen volume"),
          "Total motile (PR + NP): " +
              known(v.at("total_motile_M"), " M", "needs the total number"),
          "Total progressively motile (PR): " +
              known(v.at("total_progressive_M"), " M", "needs the total number")}});
    SamplePageBlock reference{"Against the lower reference limits", {}};
    // Ties a measure to its two columns: one holds the value, the other the outcome against the
    // limit. The unit serves both the value and the limit.
    struct Measure {
        ReferenceMeasure measure;
        const char* label;
        const char* value; // column
        const char* unit;
        const char* flag; // column
    };
    // Concentration uses the undiluted column, because the limit applies to the ejaculate and not
    // to the diluted fluid in the chamber.
    const Measure measures[] = {{ReferenceMeasure::SemenVolume, "Semen volume", "semen_volume_ml",
                                 " mL", "semen_volume_vs_reference"},
                                {ReferenceMeasure::Concentration, "Concentration (undiluted)",
                                 "undiluted_concentration_M_per_mL", " M/mL",
                                 "concentration_vs_reference"},
                                {ReferenceMeasure::TotalNumber, "Total number", "total_number_M",
                                 " M", "total_number_vs_reference"},
                                {ReferenceMeasure::TotalMotility, "Total motility (PR + NP)",
                                 "who_total_motility_pct", " %", "total_motility_vs_reference"},
                                {ReferenceMeasure::ProgressiveMotility, "Progressive motility (PR)",
                                 "who_progressive_pct", " %", "progressive_motility_vs_reference"}};
    for (const Measure& m : measures) {
        const std::optional<double>& limit =
            sample.limits.lower[static_cast<std::size_t>(m.measure)];
        const std::string flag = v.at(m.flag);
        const std::string value = v.at(m.value);
        // The value, the flag and the limit are each tested on their own. A missing volume with a
        // limit of 1.4 reads "Semen volume not known: not judged (lower limit 1.4 mL)"; a known
        // volume without a limit still shows its value and ends in "(no limit)".
        reference.lines.push_back(
            std::string(m.label) + " " + (value == kMissingValue ? "not known" : value + m.unit) +
            ": " + (flag == kMissingValue ? std::string("not judged") : flag) +
            (limit ? " (lower limit " + common::shortestDecimal(*limit) + m.unit + ")"
                   : std::string(" (no limit)")));
    }
    reference.lines.push_back("Source: " + sample.limits.source +
                              ". Reference limits describe a population; they do not decide "
                              "about a man's fertility.");
    page.blocks.push_back(reference);
    // The block is left out when the pooled tracks raised no warning; warnings of single fields
    // are not shown.
    if (!sample.pool.warnings.empty())
        page.blocks.push_back({"Warning", {v.at("warnings")}});
    page.footer = program + ", " + when;
    return page;
}

// The path operator adds a separator where the folder lacks one, and an empty folder gives the
// bare file name.
std::string sampleReportName(const std::string& folder, const std::string& id) {
    return (std::filesystem::path(folder) / (id + "SampleReport.pdf")).string();
}

} // namespace kestrin::batch
