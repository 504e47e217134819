#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The batch summary: one row per video, written as CSV or JSON and read back by --merge, all
// from one table of columns.
namespace kestrin::batch {

struct VideoOutcome;

// One line of the batch summary.
struct SummaryRow {
    std::string file;
    int frames = 0;
    int tracks = 0;
    int staticCount = 0, lowCount = 0, midCount = 0, rapidCount = 0;
    double staticPercent = 0, lowPercent = 0, midPercent = 0, rapidPercent = 0;
    double totalMotility = 0, progressiveMotility = 0; // %
    double concentration = 0;                          // million cells per mL
    double meanCellsPerFrame = 0;
    std::string warnings;            // the calibration warnings joined with " | "; empty for none
    std::string method = "standard"; // methodName of the analysis
    // The WHO categories of the tracks, counts and % of the tracks.
    int rapidProgressiveCount = 0, slowProgressiveCount = 0, nonProgressiveCount = 0,
        immotileCount = 0;
    double rapidProgressivePercent = 0, slowProgressivePercent = 0, nonProgressivePercent = 0,
           immotilePercent = 0;
    // The exact Poisson 95 % interval of the concentration: of the cells per frame counted in
    // the whole frame, over the whole frame's volume.
    double concentrationLow = 0, concentrationHigh = 0;
    // How the row was made: the program's version, the frame rate used and the settings.
    std::string version;
    int fps = 0;
    int grid = 0;      // pixels per 0.1 mm
    double depth = 0;  // chamber depth, micrometres
    int radius = 0;    // structuring element, pixels
    int threshold = 0; // grey levels
    std::string roi;   // "XMIN,YMIN,XMAX,YMAX", inclusive pixels
    // WHO progressive motility (PR = rapid + slow) and total motility (PR + NP), % of the
    // tracks, from the 1-s progression.
    double whoProgressivePercent = 0, whoTotalMotilityPercent = 0;
    // With --outputs: the files written beside the input record, by their names in the list;
    // empty for a run without it. A summary holding such a row has the column "outputs"
    // after the table's (empty in the others' rows).
    std::string outputs;
};

SummaryRow summaryRowOf(const VideoOutcome& outcome);

// One column of the summary. A new column is one entry of summaryTable() (and its field in
// SummaryRow): the header, the rows, the JSON and the reader all follow the table.
struct SummaryColumn {
    // Text is quoted in the CSV and a string in the JSON; numbers are bare, null for NA.
    enum class Kind { Text, Integer, Number };
    std::string name;
    Kind kind = Kind::Text;
    // The field as the CSV holds it, before quoting; NA for a number that does not exist.
    std::function<std::string(const SummaryRow& row)> write;
    // Stores the field read back; false, for a field this column never writes.
    std::function<bool(const std::string& field, SummaryRow& row)> read;
};

// The columns in their order.
const std::vector<SummaryColumn>& summaryTable();

// The column names of the summary CSV, in order.
const std::vector<std::string>& summaryColumns();

// CSV with the header line, LF line ends, the text fields (file, warnings, method, version,
// roi) quoted when they hold a comma, a quote or a line break, and guarded with a leading '
// when a spreadsheet would take them for a formula; percentages and cells per frame with 2
// decimals, the concentration and its bounds with 4, the depth as the shortest decimal; NA for
// a value that does not exist (every percentage and the bounds of a video without tracks).
std::string formatSummaryCsv(const std::vector<SummaryRow>& rows);
// The same rows as a JSON array of objects keyed by the column names; the text fields are
// strings, the others numbers, null for NA.
std::string formatSummaryJson(const std::vector<SummaryRow>& rows);

// Reads a summary CSV written by formatSummaryCsv. Empty, with `error` set, when the text does
// not start with the summary header, a line has another number of fields, a number field
// is not a number, or the method is neither "standard" nor "precise".
std::optional<std::vector<SummaryRow>> parseSummaryCsv(const std::string& text, std::string* error);

} // namespace kestrin::batch
