/*
 * Builds the whole report as one string in memory and chooses the path it is saved under.
 * subpopulationReport derives the checked parameter indices once and hands them to each section
 * writer, so headings and values follow the same column order. The writers append to a single
 * ReportText, and fractions pass through percentageHundredths or truncatedScaled to become integer
 * formulas. The state must be complete beforehand: the writers index the per-sample and per-cell
 * vectors directly.
 */
#include "subpopulation_report.h"

#include "outside_text.h"
#include "text_format.h"

#include <cmath>
#include <cstdarg>
#include <filesystem>
#include <limits>

namespace subpop {

namespace {

// Appends printf-formatted text, turning each "\n" of the format into CR LF.
class ReportText {
public:
    // The attribute counts the implicit this as argument 1, hence format at 2 and the values from
    // 3.
    void print(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        va_list arguments;
        va_start(arguments, format);
        kestrin::common::appendFormattedCrLf(bytes_, format, arguments);
        va_end(arguments);
    }
    // The same without the format: text as it is, "%d" of a number, and the CR LF of "\n".
    ReportText& put(const char* text) {
        // No line break is translated here, so a row built with put has to finish with lineEnd,
        // not with "\n".
        bytes_ += text;
        return *this;
    }
    ReportText& number(int value) {
        kestrin::common::appendInteger(bytes_, value);
        return *this;
    }
    ReportText& lineEnd() { return put("\r\n"); }
    // Text fields (parameter names) are copied as they are.
    void text(const std::string& field) { bytes_ += field; }
    // A file name is outside text: it may neither open a cell nor start a formula.
    void outsideText(const std::string& field) {
        bytes_ += kestrin::common::tabSeparatedText(field);
    }
    // Moves the bytes out, so it is the last call on the object.
    std::string take() { return std::move(bytes_); }

private:
    std::string bytes_;
};

// Percentage of `count` out of `total` as the integer of "=%d/100": trunc(count*10000/total).
int percentageHundredths(int count, int total) {
    if (total <= 0)
        return 0;
    // Widened first because 300000 cells times 10000 already exceeds an int. 1 of 3 gives 3333,
    // written as =3333/100.
    return static_cast<int>(static_cast<long long>(count) * 10000 / total);
}

// Ascending parameter numbers of the set flags: with flags 0 and 3 set the result is {0, 3}. The
// numbers index the columns of a sample's values, whereas a position in this list matches a column
// of the cluster statistics.
std::vector<int> checkedIndices(const ParameterMask& mask) {
    std::vector<int> indices;
    for (int j = 0; j < kParameterCount; ++j)
        if (mask[static_cast<size_t>(j)])
            indices.push_back(j);
    return indices;
}

const std::string& nameOf(int parameter) {
    return parameterNames()[static_cast<size_t>(parameter)];
}

void writeReferenceSample(ReportText& out, const AnalyserState& state, size_t i,
                          const std::vector<int>& checked) {
    const Sample& sample = state.referenceSamples[i];
    const ClusteringResult& clustering = state.clustering;
    const int s = static_cast<int>(i) + 1;
    const int cells = sample.values.rows;
    out.print("\tSample:\t%d\n", s);
    out.print("\t");
    out.outsideText(sample.path);
    out.print("\n");
    out.print("\n");
    out.print("\tCluster\tTracks\tPercentage\n");
    const std::vector<int>& counts = clustering.sampleClusterCounts[i];
    for (int k = 0; k < clustering.clusterCount && k < static_cast<int>(counts.size()); ++k) {
        const int count = counts[static_cast<size_t>(k)];
        out.print("\t%d\t%d\t=%d/100\n", k, count, percentageHundredths(count, cells));
    }
    out.print("\n");
    out.print("\tSample\tCell\tPartition\t");
    for (int j : checked) {
        out.text(nameOf(j));
        out.print("\t");
    }
    out.print("Cluster\t\n");
    // Cell l of this sample is entry start + l of the pooled vectors: with a start of 120, cell 5
    // is entry 125. Track, prototype and label are read with p, the parameter values with l from
    // the sample itself.
    const size_t start = static_cast<size_t>(state.pool.sampleStart[i]);
    for (int l = 0; l < cells; ++l) {
        const size_t p = start + static_cast<size_t>(l);
        out.put("\t").number(s).put("\t").number(state.pool.cellTrackId[p]).put("\t");
        // Without prototypes the field is left empty, but its tab is still written so that the
        // later columns stay under their headings.
        if (state.normalisation.usesPrototypes)
            out.put("P").number(state.normalisation.cellObject[p]);
        out.put("\t");
        for (int j : checked)
            out.put("=")
                .number(truncatedScaled(sample.values.at<float>(l, j), 100.0))
                .put("/100\t");
        out.number(clustering.cellLabel[p]).put("\t").lineEnd();
    }
    out.print("\n");
}

void writeClusterSummary(ReportText& out, const AnalyserState& state,
                         const std::vector<int>& checked) {
    const ClusteringResult& clustering = state.clustering;
    out.print("\tCLUSTERING SUMMARY:\n");
    out.print("\n");
    out.print("\tCLUSTER\tCOUNT\tPERCENTAGE\t");
    for (int j : checked) {
        const char* name = nameOf(j).c_str();
        // The name goes in as an argument, so a percent sign in it is not read as a format. The
        // order of the four headings must match the order of the matrices in the loop below.
        out.print("Mean %s\tStd. Dev. %s\tMin %s\tMax %s\t", name, name, name, name);
    }
    out.print("\n");
    // Values run over selectedCount while headings run over checked; the two must be equal in
    // number for the columns to line up.
    const int m = clustering.selectedCount;
    for (int k = 0; k < clustering.clusterCount; ++k) {
        const int size = clustering.clusterSize[static_cast<size_t>(k)];
        out.print("\t%d\t%d\t=%d/100\t", k, size,
                  percentageHundredths(size, state.pool.totalCells));
        for (int j = 0; j < m; ++j) {
            for (const cv::Mat* statistic : {&clustering.clusterMean, &clustering.clusterStdDev,
                                             &clustering.clusterMin, &clustering.clusterMax})
                out.print("=%d/10000\t", truncatedScaled(statistic->at<float>(k, j), 10000.0));
        }
        out.print("\n");
    }
    out.print("\n\n");
    out.print("\tSilhouette Index for the current clustering:\n");
    // An index that is NaN comes out as =0/10000.
    out.print("\t=%d/10000\n\n", truncatedScaled(clustering.currentSilhouette, 10000.0));
}

void writeTestSample(ReportText& out, const AnalyserState& state, const TestSide& tests, size_t t,
                     const std::vector<int>& checked) {
    const Sample& sample = tests.testSamples[t];
    out.print("Sample:\t%d\n", static_cast<int>(t) + 1);
    out.print("File path:\t");
    out.outsideText(sample.path);
    out.print("\n\n");
    out.print("Summary:\n");
    out.print("Cluster\tTracks\tPercentage\n");
    const std::vector<TestSummaryRow>& summary = tests.testSummary[t];
    // Bounded by both sizes, so a summary shorter than the cluster count is written as far as it
    // goes.
    for (int l = 0; l < state.clustering.clusterCount && l < static_cast<int>(summary.size());
         ++l) {
        const TestSummaryRow& row = summary[static_cast<size_t>(l)];
        // This percentage is a stored fraction that gets cut, not a ratio of counts as in the
        // reference section, so a value just under a hundredth loses that hundredth.
        out.print("%d\t%d\t=%d/100\n", row.cluster, row.tracks,
                  truncatedScaled(row.percentage, 100.0));
    }
    out.print("\n");
    out.print("Classification:\n");
    out.print("Cell\tCluster\t");
    for (int j : checked) {
        out.text(nameOf(j));
        out.print("\t");
    }
    out.print("\n");
    const std::vector<int>& labels = tests.testCellLabel[t];
    // labels and trackIds run parallel to the rows of values and need an entry for each of them.
    // An unclassified cell is written with its label number like the others.
    for (int r = 0; r < sample.values.rows; ++r) {
        out.number(sample.trackIds[static_cast<size_t>(r)])
            .put("\t")
            .number(labels[static_cast<size_t>(r)])
            .put("\t");
        for (int j : checked)
            out.put("=")
                .number(truncatedScaled(sample.values.at<float>(r, j), 100.0))
                .put("/100\t");
        out.lineEnd();
    }
    out.print("\n");
    out.print("\n");
}

} // namespace

int truncatedScaled(double v, double scale) {
    // Cutting instead of rounding shows in values that binary cannot hold: 0.29 times 100 is
    // slightly below 29 and gives 28.
    const double scaled = std::trunc(scale * v);
    // Must come before the limits: a NaN fails both comparisons and would reach the cast, which is
    // undefined for it. Infinities are caught by the limits, as is 3e7 at scale 100, which gives
    // 2147483647.
    if (std::isnan(scaled))
        return 0;
    if (scaled >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (scaled <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(scaled);
}

std::string subpopulationReport(const AnalyserState& state, const TestSide& tests) {
    const std::vector<int> checked = checkedIndices(state.parameterMask);
    ReportText out;
    out.print("CLUSTERING OF CELLS IN THE REFERENCE SAMPLES\n\n");
    for (size_t i = 0; i < state.referenceSamples.size(); ++i)
        writeReferenceSample(out, state, i, checked);
    out.print("\n");
    writeClusterSummary(out, state, checked);
    // The heading depends on testCount but the loop on testSamples, so the two have to agree.
    if (tests.testCount > 0) {
        out.print("CLASSIFICATION OF THE CELLS IN TEST SAMPLES\n\n");
        for (size_t t = 0; t < tests.testSamples.size(); ++t)
            writeTestSample(out, state, tests, t, checked);
    }
    return out.take();
}

std::string reportPath(const std::string& chosen) {
    std::error_code error;
    // symlink_status does not follow links, so a link whose target is gone still counts as
    // existing. If the status cannot be determined the type is not not_found either, and the path
    // is returned as chosen.
    const auto existing = std::filesystem::symlink_status(chosen, error).type();
    // When there is no slash, npos + 1 wraps round to 0. A path ending in a slash, or an empty
    // one, has no file name and is returned unchanged below.
    const size_t nameStart = chosen.find_last_of('/') + 1; // 0 without a folder
    if (existing != std::filesystem::file_type::not_found || nameStart == chosen.size())
        return chosen;
    const size_t dot = chosen.find_last_of('.');
    // Dots in folder names and a dot that starts the name do not count: "run.1/report" has its dot
    // at 3 and its name at 6, so it becomes "run.1/report.xls".
    const bool dotInName = dot != std::string::npos && dot > nameStart;
    if (!dotInName)
        return chosen + ".xls";
    return dot + 1 == chosen.size() ? chosen + "xls" : chosen;
}

} // namespace subpop
