// Fuzzes the analyser's whole session as kestrin-subpop runs it.
//
// Input: a byte of choices (bit 0: a second reference sample, bit 1: a test sample, bit 2:
// the parameters are chosen, bit 3: the cut is chosen, bit 4: a number of clusters is asked
// for), the parameter mask, two bytes of cut slider, then the data files separated by NUL
// bytes: one or two reference samples and one test sample. Whatever the files hold, a
// session that succeeds must give tables, a run record and a report without NaN or
// infinity, in the text or in the numbers the report's formulas are made from.
#include "fuzz_input_file.h"
#include "json_check.h"
#include "session.h"
#include "subpopulation_report.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using subpop::cli::Session;

std::string writeSample(const std::string& text, const std::string& ending) {
    return fuzzing::writeInputFile(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                                   ending);
}

// Whether one of the fields (separated by commas, tabs, spaces, '=', '/' or line breaks) is
// a printed NaN or infinity.
bool printsNonFinite(const std::string& text) {
    std::string field;
    const auto nonFinite = [](std::string f) {
        std::transform(f.begin(), f.end(), f.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (!f.empty() && (f[0] == '-' || f[0] == '+'))
            f.erase(0, 1);
        return f == "nan" || f == "inf" || f == "infinity";
    };
    for (const char c : text + "\n") {
        if (c == ',' || c == '\t' || c == ' ' || c == '\n' || c == '\r' || c == '=' || c == '/' ||
            c == ':' || c == '[' || c == ']') {
            if (nonFinite(field))
                return true;
            field.clear();
        } else {
            field += c;
        }
    }
    return false;
}

bool allFinite(const cv::Mat& m) {
    if (m.empty())
        return true;
    cv::Mat values;
    m.convertTo(values, CV_64F);
    return cv::checkRange(values);
}

// Each column is divided by its pool maximum, or by 1 when that is 0. A negative maximum (a
// column without a positive value, which no tracker file has) is kept as it is: dividing a
// whole column by one number scales every distance between cells alike, so the partition and
// the classification are those of its magnitude.
void checkDivisors(const subpop::AnalyserState& state) {
    const cv::Mat& pooled = state.pool.pooledValues;
    const std::vector<float>& divisors = state.normalisation.columnMax;
    if (pooled.empty())
        return;
    if (divisors.size() != static_cast<size_t>(pooled.cols))
        fuzzing::fail("a column of the pool has no normalisation divisor");
    for (int j = 0; j < pooled.cols; ++j) {
        double maximum = 0;
        cv::minMaxLoc(pooled.col(j), nullptr, &maximum);
        const float expected = maximum == 0 ? 1.0f : static_cast<float>(maximum);
        const float divisor = divisors[static_cast<size_t>(j)];
        if (!std::isfinite(divisor) || divisor == 0 || divisor != expected)
            fuzzing::fail("a normalisation divisor is not the column's maximum (1 for 0)");
    }
}

// The numbers the report's formulas truncate: a NaN there would be written as 0.
void checkReportNumbers(const Session& s) {
    const subpop::AnalyserState& state = s.analysis.state();
    const subpop::ClusteringResult& c = state.clustering;
    for (const cv::Mat* m :
         {&c.clusterMean, &c.clusterStdDev, &c.clusterMin, &c.clusterMax, &c.selectedValues,
          &c.mergeLevels, &state.normalisation.clusterObjects})
        if (!allFinite(*m))
            fuzzing::fail("a cluster statistic, merge level or object is not finite");
    if (!std::isfinite(c.currentSilhouette) || !std::isfinite(c.cutLevel))
        fuzzing::fail("the silhouette or the cut level is not finite");
    for (const float v : c.silhouetteByCount)
        if (!std::isfinite(v))
            fuzzing::fail("a silhouette of the table is not finite");
    checkDivisors(state);
    for (const auto& summary : s.analysis.tests().testSummary)
        for (const subpop::TestSummaryRow& row : summary)
            if (!std::isfinite(row.percentage))
                fuzzing::fail("a test sample's percentage is not finite");
}

void checkText(const std::string& text, const char* what) {
    if (printsNonFinite(text))
        fuzzing::fail(what);
}

void checkSession(const Session& s, const subpop::cli::Choices& choices) {
    checkReportNumbers(s);
    checkText(subpop::cli::formatCellsCsv(s), "cells.csv holds NaN or infinity");
    checkText(subpop::cli::formatClustersCsv(s), "clusters.csv holds NaN or infinity");
    checkText(subpop::cli::formatSampleClustersCsv(s), "sample_clusters.csv holds NaN or infinity");
    checkText(subpop::cli::formatSilhouetteCsv(s), "silhouette.csv holds NaN or infinity");
    checkText(subpop::cli::formatSilhouetteTable(s), "the silhouette table holds NaN or infinity");
    const std::string record = subpop::cli::formatRunRecord(s, choices, "2026-01-01T00:00:00Z");
    checkText(record, "the run record holds NaN or infinity");
    if (!fuzzing::isValidJson(record))
        fuzzing::fail("the run record is not valid JSON");
    // The tool writes the report for a partition of two or more clusters only.
    if (s.analysis.state().clustering.clusterCount >= 2)
        checkText(subpop::subpopulationReport(s.analysis.state(), s.analysis.tests()),
                  "the report holds NaN or infinity");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4)
        return 0;
    const unsigned flags = data[0];
    subpop::cli::Choices choices;
    if (flags & 4) {
        subpop::ParameterMask mask{};
        for (std::size_t k = 0; k < mask.size(); ++k)
            mask[k] = (data[1] >> k & 1u) != 0;
        choices.parameters = mask;
    }
    const int cut = data[2] | data[3] << 8;
    if (flags & 8)
        choices.cutSlider = 1 + cut % subpop::cli::kSliderStart;
    if (flags & 16)
        choices.clusterCount = 1 + cut % 12;

    const std::vector<std::string> pieces = fuzzing::piecesOf(data + 4, size - 4);
    const std::size_t references = flags & 1 ? 2 : 1;
    std::size_t next = 0;
    for (std::size_t r = 0; r < references && next < pieces.size(); ++r, ++next)
        choices.references.push_back(
            writeSample(pieces[next], "-ref" + std::to_string(r) + ".dat"));
    if (flags & 2 && next < pieces.size())
        choices.tests.push_back(writeSample(pieces[next], "-test.dat"));

    const subpop::cli::SessionResult result = subpop::cli::runSession(choices);
    if (!result.error.empty())
        return 0;
    checkSession(result.session, choices);
    return 0;
}
