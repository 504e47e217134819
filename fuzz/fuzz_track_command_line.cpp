// Fuzzes kestrin-track's command line and the merge of summary files.
//
// The input is split at NUL bytes. The first byte gives the number of arguments (mod 24);
// that many pieces are the arguments after the program name, the rest (up to four) are the
// texts of summary files to merge. The properties:
//  - the parser never throws; it either gives options that hold only values the options
//    allow, or an exit status with its text (help and version on stdout and status 0, a
//    usage error on stderr and status 2);
//  - a merge either names the summary it refuses, or gives rows whose CSV reads back to the
//    same CSV and whose JSON is valid, with the same number of rows.
#include "batch.h"
#include "json_check.h"
#include "summary_merge.h"
#include "track_options.h"

#include "fuzz_input_file.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace kestrin::batch;

bool within(double value, double low, double high) {
    return std::isfinite(value) && value >= low && value <= high;
}

void checkOptions(const ToolOptions& o) {
    const TrackOptions& t = o.track;
    if (o.inputs.empty())
        fuzzing::fail("options without an input");
    if (o.summary.empty())
        fuzzing::fail("an empty summary name was taken");
    if (o.jobs > 1024 || o.threads > 1024)
        fuzzing::fail("--jobs or --threads outside 1 ... 1024");
    if (!within(t.elementRadius, 1, 20) || !within(t.threshold, 5, 100) ||
        !within(t.gridPixels, 3, 1000) || !within(t.objective, 1, 100))
        fuzzing::fail("an integer setting outside its range was taken");
    if (!within(t.chamberDepth, 1.0, 100.0))
        fuzzing::fail("a depth outside 1 ... 100 (or not finite) was taken");
    if (t.initialFrame < 0)
        fuzzing::fail("a negative initial frame was taken");
    const kestrin::HeadAreaWindow heads = t.headArea;
    const kestrin::HeadAreaWindow defaults;
    if (t.method != kestrin::MeasurementMethod::Precise &&
        (heads.minimum != defaults.minimum || heads.maximum != defaults.maximum))
        fuzzing::fail("a head-area window without the precise method was taken");
    if (!(std::isfinite(heads.minimum) && std::isfinite(heads.maximum) && heads.minimum > 0 &&
          heads.minimum < heads.maximum))
        fuzzing::fail("a head-area window that is not 0 < MIN < MAX was taken");
}

void checkCommandLine(const std::vector<std::string>& arguments) {
    std::vector<const char*> argv{"kestrin-track"};
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    const CommandLine line = parseCommandLine(static_cast<int>(argv.size()), argv.data());
    if (line.options) {
        if (line.status != 0 || !line.err.empty() || !line.out.empty())
            fuzzing::fail("parsed options came with an exit status or a text");
        checkOptions(*line.options);
        return;
    }
    if (line.status == 0 && (line.out.empty() || !line.err.empty()))
        fuzzing::fail("a command line that ends at once with 0 printed no help or version");
    if (line.status == 2 && line.err.empty())
        fuzzing::fail("a usage error without a message");
    if (line.status != 0 && line.status != 2)
        fuzzing::fail("the command line ended with a status other than 0 and 2");
}

void checkMerge(const std::vector<SummaryText>& summaries) {
    std::string error;
    const auto rows = mergeSummaryTexts(summaries, &error);
    if (!rows) {
        bool named = false;
        for (const SummaryText& summary : summaries)
            named = named || error.rfind(summary.name + ": ", 0) == 0;
        if (!named)
            fuzzing::fail("a refused merge does not name the refused summary");
        return;
    }
    const std::string csv = formatSummaryCsv(*rows);
    std::string again;
    const auto reread = parseSummaryCsv(csv, &again);
    if (!reread)
        fuzzing::fail("the merged summary cannot be read back");
    if (reread->size() != rows->size())
        fuzzing::fail("the merged summary reads back with another number of rows");
    if (formatSummaryCsv(*reread) != csv)
        fuzzing::fail("the merged summary does not read back to the same CSV");
    if (!fuzzing::isValidJson(formatSummaryJson(*rows)))
        fuzzing::fail("the merged summary's JSON is not valid");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::vector<std::string> pieces = fuzzing::piecesOf(data + 1, size - 1);
    const std::size_t argumentCount = std::min<std::size_t>(data[0] % 24, pieces.size());
    checkCommandLine({pieces.begin(), pieces.begin() + static_cast<long>(argumentCount)});
    std::vector<SummaryText> summaries;
    for (std::size_t i = argumentCount; i < pieces.size() && summaries.size() < 4; ++i)
        summaries.push_back({"summary" + std::to_string(summaries.size() + 1) + ".csv", pieces[i]});
    if (!summaries.empty())
        checkMerge(summaries);
    return 0;
}
