/*
 * Runs one analysis session and turns the finished session into the texts the tool prints or
 * saves. runSession is the entry: it reads and pools the references, reads the tests with the
 * column maxima of that pool, settles parameters and cut, clusters once and then classifies the
 * tests. The format functions only read the resulting Session and return strings, so the caller
 * decides where they go. Refused inputs and bad choices come back as an error text or an empty
 * optional. The run record and the provenance are built from a list of input digests, which
 * inputFiles makes by reading the files in full.
 */
#include "session.h"

#include "build_info.h"
#include "clustering.h"
#include "csv_field.h"
#include "json_writer.h"
#include "outside_text.h"
#include "report_figures.h"
#include "sha256.h"
#include "text_format.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace subpop::cli {
namespace {

using kestrin::common::formatted;

// Values in the CSV tables: printf's "%.6g".
std::string general(double value) {
    return kestrin::common::general(value, 6);
}

using kestrin::common::csvTextField;

// The lambda takes an unsigned char because std::toupper is undefined for negative values other
// than EOF, which a plain char outside ASCII can be.
std::string upperCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// Each value brings its own leading comma, so the field before it must end without one. The header
// has to name the parameters in this same column order, and the matrix must hold floats, since
// at<float> converts nothing.
void appendValuesOf(std::string& text, const cv::Mat& values, int row) {
    for (int k = 0; k < kParameterCount; ++k) {
        text += ',';
        appendSixDigits(text, values.at<float>(row, k));
    }
}

// Reads the files in order; the first that the window would refuse gives its name and the
// window's message.
std::string readAll(const std::vector<std::string>& paths, int maxCells,
                    const std::vector<float>* columnMax, std::vector<Sample>& samples) {
    // An empty return means that every file was read. After a refusal `samples` still holds the
    // files read before it, so a caller must look at the message before using them.
    for (const std::string& path : paths) {
        SampleRead read = readMotilityFile(path, maxCells, columnMax);
        if (read.result != ReadResult::Ok)
            return path + ": " + readResultMessage(read.result);
        samples.push_back(std::move(read.sample));
    }
    return {};
}

} // namespace

// A float is m 2^-s exactly (m < 2^24). Between 1e-4 and 1e6, v 10^k with k = 0 ... 9 is
// m 10^k / 2^s, whose whole part and remainder are exact in 64 bits: the k that puts the whole
// part in 100000 ... 999999 gives the exponent, and the remainder against half of 2^s rounds
// the six digits, half to even, as the C library does. Every other value goes through printf.
void appendSixDigits(std::string& text, float value) {
    const float magnitude = std::fabs(value);
    // Written as a negated range so that NaN, for which every comparison is false, also takes the
    // printf path, along with zero and infinity.
    if (!(magnitude >= 1e-4f && magnitude < 1e6f)) {
        kestrin::common::appendGeneral(text, value, 6);
        return;
    }
    std::uint32_t bits = 0;
    std::memcpy(&bits, &magnitude, sizeof bits);
    // Every value that gets here is a normal float, so the leading 1 that its bits leave out is
    // put back as bit 23.
    const std::uint64_t m = (bits & 0x7fffffu) | 0x800000u;
    // 150 is the exponent bias 127 plus the 23 fraction bits. For 2.5 the stored exponent is 128,
    // so m = 10485760 and shift = 22; the accepted range keeps shift between 4 and 37, so the
    // shifts below are all defined.
    const int shift = 150 - static_cast<int>(bits >> 23); // 2^-shift is the last bit's value
    std::uint64_t scaled = m;
    int k = 0;
    // 2.5 takes five rounds to reach 250000. The most is ten, for 1e-4f itself, which lies just
    // under 1e-4 and has a whole part of 99999 after nine; the product still stays below 2^58.
    while ((scaled >> shift) < 100000u) {
        scaled *= 10u;
        ++k;
    }
    std::uint64_t digits = scaled >> shift;
    const std::uint64_t rest = scaled & ((std::uint64_t{1} << shift) - 1u);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    // A tie goes to the even neighbour: 100000.5 stays 100000, while 100001.5 becomes 100002.
    if (rest > half || (rest == half && (digits & 1u)))
        ++digits;
    int exponent = 5 - k;
    // Rounding up 999999 gives a seventh digit. The float just below 10 comes here with exponent 0
    // and leaves as 100000 with exponent 1, which prints as 10.
    if (digits == 1000000u) {
        digits = 100000u;
        ++exponent;
    }
    // Reached only when rounding lifts a value to a million, from 999999.5 on; there "%.6g"
    // changes to the exponent form, 1e+06.
    if (exponent > 5) {
        kestrin::common::appendGeneral(text, value, 6);
        return;
    }
    char six[6];
    for (int i = 5; i >= 0; --i, digits /= 10u)
        six[i] = static_cast<char>('0' + digits % 10u);
    int count = 6;
    // "%.6g" drops trailing zeros, so 250000 keeps two digits, 25. Zeros that belong to the whole
    // part are put back further down.
    while (count > 1 && six[count - 1] == '0')
        --count;
    if (value < 0)
        text += '-';
    // 0.05 arrives as digits 500000 with exponent -2: one zero after the point, then the 5.
    if (exponent < 0) {
        text += "0.";
        text.append(static_cast<size_t>(-exponent - 1), '0');
        text.append(six, static_cast<size_t>(count));
        return;
    }
    // The number of digits before the point. 1500 has whole = 4 and two kept digits, so "15" is
    // filled up with two zeros and no point is written; 2.5 has whole = 1 and goes on to the point
    // and the "5".
    const int whole = exponent + 1;
    text.append(six, static_cast<size_t>(std::min(whole, count)));
    if (count <= whole) {
        text.append(static_cast<size_t>(whole - count), '0');
        return;
    }
    text += '.';
    text.append(six + whole, static_cast<size_t>(count - whole));
}

// The window clusters at every addition and again at "Apply changes"; each partition
// replaces the one before and depends only on the pool, its normalisation, the parameters
// and the cut, so the session is clustered once, with the parameters and the cut the
// window ends with. The test samples are classified against that partition.
SessionResult runSession(const Choices& choices, const std::function<void()>& onInputsRead) {
    SessionResult result;
    Session& s = result.session;
    std::vector<Sample> references;
    // The references are read without column maxima, since these exist only once the references
    // have been pooled.
    result.error = readAll(choices.references, kReferenceCellLimit, nullptr, references);
    if (!result.error.empty())
        return result;
    // Taken before the references are moved into the analysis, after which the vector's content
    // can no longer be relied on.
    const bool clustered = !references.empty();
    // The default choice, when there was one, now stands in the check boxes.
    s.checkBoxes = s.analysis.addReferencesUnclustered(std::move(references), s.checkBoxes);
    // The tests can be read only now: the reader is given the columnMax of the normalisation that
    // the pooled references produced.
    std::vector<Sample> tests;
    result.error =
        readAll(choices.tests, kTestCellLimit, &s.analysis.state().normalisation.columnMax, tests);
    if (!result.error.empty())
        return result;
    // Called only when every reference and test file was accepted and before the clustering
    // starts, so work begun here can run beside it. An empty function is allowed.
    if (onInputsRead)
        onInputsRead();
    const bool applied = choices.parameters || choices.cutSlider || choices.clusterCount;
    // The check boxes must be set before the cluster count is looked up, because the search counts
    // clusters for the parameters in s.checkBoxes.
    if (choices.parameters)
        s.checkBoxes = *choices.parameters;
    if (choices.cutSlider)
        s.slider = *choices.cutSlider;
    // A cluster count is settled last, so it would override a slider position given with it.
    if (choices.clusterCount) {
        const std::optional<int> slider = sliderForClusterCount(s, *choices.clusterCount);
        if (!slider) {
            // The counts are worked out again only to word the message. The wanted number may lie
            // inside the range it names and still be missing, when one slider step joins several
            // clusters.
            const AnalyserState& state = s.analysis.state();
            const CutClusterCounts counts(state.pool, state.normalisation, s.checkBoxes);
            result.error = formatted("no cut gives %d clusters: the cut slider gives %d (at 9999) "
                                     "to %d (at 1)",
                                     *choices.clusterCount, counts.at(kSliderStart), counts.at(1));
            return result;
        }
        s.slider = *slider;
    }
    // Without references and without an explicit choice there is nothing to apply, and the session
    // keeps its initial clustering state.
    if (clustered || applied)
        s.analysis.applyClustering(s.checkBoxes, s.slider);
    s.analysis.addTests(std::move(tests));
    return result;
}

// The count of clusters never grows as the slider rises, so a binary search finds the
// highest position that still gives at least `clusters`.
std::optional<int> sliderForClusterCount(const Session& session, int clusters) {
    const AnalyserState& state = session.analysis.state();
    const CutClusterCounts counts(state.pool, state.normalisation, session.checkBoxes);
    int low = 1;
    int high = kSliderStart;
    // Position 1 gives the most clusters, so if even that is too few no position can do. This also
    // sets up the loop's rule that `low` always gives at least `clusters`.
    if (counts.at(low) < clusters)
        return std::nullopt;
    while (low < high) {
        // Rounded up so that the range always shrinks: with low = 4 and high = 5 the middle is 5,
        // whereas rounding down would give 4 again and `low = middle` would never end.
        const int middle = low + (high - low + 1) / 2;
        if (counts.at(middle) >= clusters)
            low = middle;
        else
            high = middle - 1;
    }
    // The search finds "at least", not "exactly". If the count falls from 5 to 3 between two
    // neighbouring positions, asking for 4 ends on the 5, which is refused here.
    if (counts.at(low) != clusters)
        return std::nullopt;
    return low;
}

// The two optionals answer different questions. An empty outer one means the text was refused and
// *error says why, so `error` must not be null; an empty inner one means "default", which leaves
// the session's own check boxes in place; otherwise the mask is the user's choice.
std::optional<std::optional<ParameterMask>> parseParameters(const std::string& text,
                                                            std::string* error) {
    const std::string upper = upperCase(text);
    if (upper == "DEFAULT")
        return std::optional<ParameterMask>{};
    ParameterMask mask{};
    if (upper == "ALL") {
        mask.fill(true);
        return std::optional<ParameterMask>{mask};
    }
    std::stringstream list(upper);
    std::string name;
    bool any = false;
    // Names must match whole, and spaces are not trimmed. A comma at the end adds nothing, an
    // empty name between two commas is refused as unknown, and a repeated name just sets the same
    // flag again.
    while (std::getline(list, name, ',')) {
        const auto& names = parameterNames();
        const auto found = std::find(names.begin(), names.end(), name);
        if (found == names.end()) {
            *error = "unknown parameter '" + name + "' (VCL, VAP, VSL, LIN, STR, WOB, ALH, BCF)";
            return std::nullopt;
        }
        mask[static_cast<std::size_t>(found - names.begin())] = true;
        any = true;
    }
    // Only an empty text gets here, since the loop then never runs.
    if (!any) {
        *error = "no parameter given";
        return std::nullopt;
    }
    return std::optional<ParameterMask>{mask};
}

// One row per cell, the references first and then the tests, all with the same columns. Fields
// that do not apply or were never computed hold kMissingValue, so the columns stay aligned.
std::string formatCellsCsv(const Session& s) {
    using kestrin::common::appendInteger;
    std::string csv = "role,sample,file,track,prototype,cluster";
    for (const std::string& name : parameterNames())
        csv += "," + name;
    csv += "\n";
    const AnalyserState& state = s.analysis.state();
    const ClusteringResult& c = state.clustering;
    for (int i = 0; i < state.referenceCount; ++i) {
        const Sample& sample = state.referenceSamples[static_cast<std::size_t>(i)];
        const std::string start =
            formatted("reference,%d,", i + 1) + csvTextField(sample.path) + ",";
        for (int r = 0; r < sample.values.rows; ++r) {
            // The cell's index in the pool, where the samples lie one after another: if the second
            // sample starts at 120, its row 3 is cell 123. Track, prototype and label are looked
            // up by it, while the values come from the sample's own row, so both must keep the
            // same order.
            const std::size_t p =
                static_cast<std::size_t>(state.pool.sampleStart[static_cast<std::size_t>(i)] + r);
            csv += start;
            appendInteger(csv, state.pool.cellTrackId[p]);
            csv += ',';
            if (state.normalisation.usesPrototypes)
                appendInteger(csv, state.normalisation.cellObject[p]);
            else
                csv += kestrin::common::kMissingValue;
            csv += ',';
            // Before any clustering there are no labels to index, so both the size and the count
            // are checked.
            if (p < c.cellLabel.size() && c.clusterCount > 0)
                appendInteger(csv, c.cellLabel[p]);
            else
                csv += kestrin::common::kMissingValue;
            appendValuesOf(csv, sample.values, r);
            csv += '\n';
        }
    }
    const TestSide& tests = s.analysis.tests();
    for (int t = 0; t < tests.testCount; ++t) {
        const Sample& sample = tests.testSamples[static_cast<std::size_t>(t)];
        const std::vector<int>& labels = tests.testCellLabel[static_cast<std::size_t>(t)];
        const std::string start = formatted("test,%d,", t + 1) + csvTextField(sample.path) + ",";
        for (int r = 0; r < sample.values.rows; ++r) {
            // A sample with fewer labels than rows counts its remaining cells as unclassified.
            const int label = static_cast<std::size_t>(r) < labels.size()
                                  ? labels[static_cast<std::size_t>(r)]
                                  : kUnclassifiedCell;
            csv += start;
            appendInteger(csv, sample.trackIds[static_cast<std::size_t>(r)]);
            // Prototypes are looked up by position in the reference pool, which holds no test
            // cells.
            csv += std::string(",") + kestrin::common::kMissingValue + ",";
            if (label != kUnclassifiedCell)
                appendInteger(csv, label);
            else
                csv += kestrin::common::kMissingValue;
            appendValuesOf(csv, sample.values, r);
            csv += '\n';
        }
    }
    return csv;
}

// The header's four columns per parameter come from table.parameters and the cells from each row's
// mean, sd, min and max, so these must run in step. Only the parameters in the table appear,
// unlike in the cells table.
std::string formatClustersCsv(const Session& s) {
    const ClusterTable table = clusterTable(s.analysis.state());
    std::string csv = "cluster,cells,percentage";
    for (const std::string& name : table.parameters)
        csv += "," + name + "_mean," + name + "_sd," + name + "_min," + name + "_max";
    csv += "\n";
    for (const ClusterRow& row : table.rows) {
        csv += formatted("%d,%d,", row.cluster, row.cells) + general(row.percentage);
        for (std::size_t q = 0; q < row.mean.size(); ++q)
            csv += "," + general(row.mean[q]) + "," + general(row.sd[q]) + "," +
                   general(row.min[q]) + "," + general(row.max[q]);
        csv += "\n";
    }
    return csv;
}

std::string formatSampleClustersCsv(const Session& s) {
    std::string csv = "role,sample,file,cluster,cells,percentage\n";
    for (const SampleShares& sample : sampleShares(s.analysis.state(), s.analysis.tests())) {
        // The start is built once per sample and ends without a comma; the share's format supplies
        // it.
        const std::string start =
            formatted("%s,%d,", sample.test ? "test" : "reference", sample.number) +
            csvTextField(sample.path);
        for (const ClusterShare& share : sample.shares)
            csv += start + formatted(",%d,%d,", share.cluster, share.cells) +
                   general(share.percentage) + "\n";
    }
    return csv;
}

std::string formatSilhouetteCsv(const Session& s) {
    std::string csv = "clusters,silhouette\n";
    const ClusteringResult& c = s.analysis.state().clustering;
    const std::vector<float>& silhouettes = c.silhouetteByCount;
    // With fewer than two clusters the file still has its header but no rows.
    if (c.clusterCount < 2)
        return csv;
    // Entry 0 belongs to two clusters, the smallest number that has a silhouette, hence i + 2.
    for (std::size_t i = 0; i < silhouettes.size(); ++i)
        csv += formatted("%zu,", i + 2) + general(silhouettes[i]) + "\n";
    return csv;
}

std::string formatSilhouetteTable(const Session& s) {
    const ClusteringResult& c = s.analysis.state().clustering;
    std::string table = "Clusters  Mean silhouette\n";
    // The tool prints this table before it refuses a cut with fewer than two clusters, so the
    // heading may appear alone.
    if (c.clusterCount < 2)
        return table;
    for (std::size_t i = 0; i < c.silhouetteByCount.size(); ++i) {
        const int clusters = static_cast<int>(i) + 2;
        table += formatted("%8d  %15.4f%s\n", clusters, static_cast<double>(c.silhouetteByCount[i]),
                           clusters == c.clusterCount ? "  <- current cut" : "");
    }
    return table;
}

namespace {

std::string inputsOf(const std::vector<InputFile>& files) {
    kestrin::common::JsonWriter inputs(kestrin::common::JsonWriter::Kind::Array);
    for (const InputFile& file : files) {
        kestrin::common::JsonWriter input;
        input.text("role", file.role).text("path", file.path);
        // A file without a digest keeps its entry, with null for size and hash, so the record
        // still names every input.
        if (file.digest)
            input.add("size", std::to_string(file.digest->size))
                .text("sha256", file.digest->sha256);
        else
            input.add("size", std::string("null")).add("sha256", std::string("null"));
        inputs.element(input.str(4));
    }
    return inputs.str(2);
}

// Lists the chosen names in the order of parameterNames, whatever order the user typed them in.
std::string parametersOf(const ParameterMask& mask) {
    kestrin::common::JsonWriter names(kestrin::common::JsonWriter::Kind::Array);
    for (int k = 0; k < kParameterCount; ++k)
        if (mask[static_cast<std::size_t>(k)])
            names.element(
                kestrin::common::jsonString(parameterNames()[static_cast<std::size_t>(k)]));
    return names.str(2);
}

} // namespace

// References come before tests, each in the order given. It uses nothing but the choices, which is
// why main can run it on another thread during the analysis.
std::vector<InputFile> inputFiles(const Choices& choices) {
    std::vector<InputFile> files;
    for (const std::string& path : choices.references)
        files.push_back({"reference", path, kestrin::common::sha256OfFile(path)});
    for (const std::string& path : choices.tests)
        files.push_back({"test", path, kestrin::common::sha256OfFile(path)});
    return files;
}

// Hashes the inputs itself; a caller that already has the digests uses the other overload and
// spares a second reading of the files.
std::string formatRunRecord(const Session& s, const Choices& choices, const std::string& date) {
    return formatRunRecord(s, inputFiles(choices), date);
}

// The date is passed in rather than taken here, so that the PDF and the run record of one run
// carry the same time. A missing digest becomes an empty string, where the record has null.
Provenance runProvenance(const std::vector<InputFile>& inputs, const std::string& date) {
    Provenance provenance{"kestrin-subpop",
                          kestrin::common::programVersion(),
                          kestrin::common::sourceCommit(),
                          date,
                          {}};
    for (const InputFile& input : inputs)
        provenance.inputs.push_back(
            {input.role, input.path, input.digest ? input.digest->sha256 : std::string()});
    return provenance;
}

std::string formatRunRecord(const Session& s, const std::vector<InputFile>& inputs,
                            const std::string& date) {
    const ClusteringResult& c = s.analysis.state().clustering;
    kestrin::common::JsonWriter record;
    // The check boxes and the slider are recorded as they stood at the end of the session: a run
    // that asked for a number of clusters shows the slider position found for it, and one with
    // default parameters shows the names they stood for.
    record.text("program", "kestrin-subpop")
        .text("version", kestrin::common::programVersion())
        .text("source_commit", kestrin::common::sourceCommit())
        .text("date", date)
        .add("inputs", inputsOf(inputs))
        .add("parameters", parametersOf(s.checkBoxes))
        .add("cut_slider", s.slider)
        .add("cut_level", c.cutLevel)
        .add("clusters", c.clusterCount)
        .add("reference_cells", static_cast<int>(c.cellLabel.size()));
    return record.str(0) + "\n";
}

// The names in `written` are repeated unchecked, so this is to be called only after the files have
// been published.
std::string runSummaryText(const Session& s, const std::string& folder,
                           const std::vector<std::string>& written) {
    const ClusteringResult& c = s.analysis.state().clustering;
    std::string text = formatted("%d clusters", c.clusterCount);
    if (c.clusterCount >= 2)
        text += formatted(", mean silhouette %.4f", static_cast<double>(c.currentSilhouette));
    text += "\nWritten to " + folder + ":";
    for (const std::string& file : written)
        text += " " + file;
    return text + "\n";
}

std::vector<std::string> columnsWithoutPositiveValue(const Session& session) {
    std::vector<std::string> names;
    const std::vector<float>& divisors = session.analysis.state().normalisation.columnMax;
    // A negative divisor means that even the column's largest value is below zero: -4 and -2 are
    // divided by -2 and become 2 and 1. A divisor of exactly zero is not listed.
    for (size_t j = 0; j < divisors.size() && j < parameterNames().size(); ++j)
        if (divisors[j] < 0)
            names.emplace_back(parameterNames()[j]);
    return names;
}

} // namespace subpop::cli
