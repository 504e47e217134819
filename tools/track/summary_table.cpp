/*
 * Defines the columns of the per-video summary once and uses them to write CSV and JSON and to
 * read CSV back. Each column pairs a name and a kind with one function that writes a field of
 * SummaryRow as text and one that reads it, and the formatters and the parser only loop over
 * these. summaryRowOf fills a row from an outcome. A value that does not exist is NaN in the row,
 * NA in the CSV and null in the JSON. An extra last column appears only when some row lists its
 * outputs.
 */
#include "summary_table.h"

#include "build_info.h"
#include "count_interval.h"
#include "csv_field.h"
#include "csv_reader.h"
#include "integer_text.h"
#include "json_writer.h"
#include "output_choice.h"
#include "outside_text.h"
#include "text_format.h"
#include "video_analysis.h"

#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <utility>

namespace kestrin::batch {
namespace {

using common::formatted;
using Kind = SummaryColumn::Kind;

// A number as the summary writes it; NA for a value that is not finite.
std::string fixed(double value, int decimals) {
    // Covers infinities as well as NaN, which printf would write as words that parseNumber
    // refuses.
    if (!std::isfinite(value))
        return common::kMissingValue;
    return formatted("%.*f", decimals, value);
}

// The reverse of fixed(): the missing mark becomes NaN, and anything else must be one finite
// number. Returns false for text that is neither.
bool parseNumber(const std::string& text, double* value) {
    if (text == common::kMissingValue) {
        *value = std::nan("");
        return true;
    }
    // Needed because strtod_l consumes nothing from an empty text and leaves end at its
    // terminator, so an empty cell would pass below as 0.
    if (text.empty())
        return false;
    // A summary written with a '.' reads the same whatever locale the toolkit has set.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    char* end = nullptr;
    *value = strtod_l(text.c_str(), &end, c);
    // The number must take up the whole text, so "12abc" fails. The finite test refuses "inf",
    // "nan" and an overflow such as "1e999", which leaves the missing mark as the one way to get
    // NaN.
    return *end == '\0' && std::isfinite(*value);
}

// Both functions hold the same pointer to member, so a column reads back into the field it was
// written from. Any text is accepted.
SummaryColumn textColumn(std::string name, std::string SummaryRow::*field) {
    return {std::move(name), Kind::Text, [field](const SummaryRow& r) { return r.*field; },
            [field](const std::string& text, SummaryRow& r) {
                r.*field = text;
                return true;
            }};
}

// A text that is no integer, or does not fit an int, makes the read fail and leaves the row's
// field as it was.
SummaryColumn integerColumn(std::string name, int SummaryRow::*field) {
    return {std::move(name), Kind::Integer,
            [field](const SummaryRow& r) { return std::to_string(r.*field); },
            [field](const std::string& text, SummaryRow& r) {
                const std::optional<int> value = common::parseInteger<int>(text);
                if (value)
                    r.*field = *value;
                return value.has_value();
            }};
}

// A number written with `decimals` decimals; decimals < 0: the shortest decimal that reads
// back as the value.
SummaryColumn numberColumn(std::string name, double SummaryRow::*field, int decimals) {
    return {
        std::move(name), Kind::Number,
        [field, decimals](const SummaryRow& r) {
            const double value = r.*field;
            // A value that is not finite goes on to fixed(), which returns NA before it would use
            // the negative number of decimals.
            if (decimals < 0 && std::isfinite(value))
                return common::shortestDecimal(value);
            return fixed(value, decimals);
        },
        [field](const std::string& text, SummaryRow& r) { return parseNumber(text, &(r.*field)); }};
}

// The measurement method: "standard" or "precise", nothing else.
SummaryColumn methodColumn() {
    // Writes like any text column; only the reader is replaced. A summary whose method is another
    // word is therefore refused as a whole.
    SummaryColumn column = textColumn("method", &SummaryRow::method);
    column.read = [](const std::string& text, SummaryRow& r) {
        for (const MeasurementMethod m :
             {MeasurementMethod::Standard, MeasurementMethod::Precise}) {
            if (text == methodName(m)) {
                r.method = text;
                return true;
            }
        }
        return false;
    };
    return column;
}

std::vector<SummaryColumn> makeTable() {
    using R = SummaryRow;
    // This order is the file format: the header, the written fields and the parser all follow it.
    // parseSummaryCsv wants exactly this header, so renaming, moving or inserting a column makes
    // it refuse summaries written before. Shares keep 2 decimals and concentrations 4, so 33.3333
    // is written as 33.33 and a merge works with the rounded value. The depth is a setting rather
    // than a result and is written so that it reads back unchanged.
    return {textColumn("file", &R::file),
            integerColumn("frames", &R::frames),
            integerColumn("tracks", &R::tracks),
            integerColumn("static", &R::staticCount),
            integerColumn("low", &R::lowCount),
            integerColumn("mid", &R::midCount),
            integerColumn("rapid", &R::rapidCount),
            numberColumn("static_pct", &R::staticPercent, 2),
            numberColumn("low_pct", &R::lowPercent, 2),
            numberColumn("mid_pct", &R::midPercent, 2),
            numberColumn("rapid_pct", &R::rapidPercent, 2),
            numberColumn("total_motility_pct", &R::totalMotility, 2),
            numberColumn("progressive_motility_pct", &R::progressiveMotility, 2),
            numberColumn("concentration_M_per_mL", &R::concentration, 4),
            numberColumn("mean_cells_per_frame", &R::meanCellsPerFrame, 2),
            textColumn("warnings", &R::warnings),
            methodColumn(),
            integerColumn("rapid_progressive", &R::rapidProgressiveCount),
            integerColumn("slow_progressive", &R::slowProgressiveCount),
            integerColumn("non_progressive", &R::nonProgressiveCount),
            integerColumn("immotile", &R::immotileCount),
            numberColumn("rapid_progressive_pct", &R::rapidProgressivePercent, 2),
            numberColumn("slow_progressive_pct", &R::slowProgressivePercent, 2),
            numberColumn("non_progressive_pct", &R::nonProgressivePercent, 2),
            numberColumn("immotile_pct", &R::immotilePercent, 2),
            numberColumn("concentration_low_M_per_mL", &R::concentrationLow, 4),
            numberColumn("concentration_high_M_per_mL", &R::concentrationHigh, 4),
            textColumn("version", &R::version),
            integerColumn("fps", &R::fps),
            integerColumn("grid", &R::grid),
            numberColumn("depth", &R::depth, -1),
            integerColumn("radius", &R::radius),
            integerColumn("threshold", &R::threshold),
            textColumn("roi", &R::roi),
            numberColumn("who_progressive_pct", &R::whoProgressivePercent, 2),
            numberColumn("who_total_motility_pct", &R::whoTotalMotilityPercent, 2)};
}

// The files written, as the last column of summaries that hold a row of a run with --outputs:
// a run of every file keeps the bytes the summary always had.
const SummaryColumn& outputsColumn() {
    // Static, because columnsOf and parseSummaryCsv keep its address beyond this call.
    static const SummaryColumn column = textColumn("outputs", &SummaryRow::outputs);
    return column;
}

// The columns of these rows.
std::vector<const SummaryColumn*> columnsOf(const std::vector<SummaryRow>& rows) {
    // Pointers into the static tables, so nothing is copied and they stay valid after the return.
    // Without rows the result is the plain set of columns, which the parser starts from.
    std::vector<const SummaryColumn*> columns;
    for (const SummaryColumn& column : summaryTable())
        columns.push_back(&column);
    // One row with outputs is enough to add the column, and the break keeps it from being added
    // again. Rows without outputs then get an empty last field.
    for (const SummaryRow& row : rows) {
        if (!row.outputs.empty()) {
            columns.push_back(&outputsColumn());
            break;
        }
    }
    return columns;
}

// The text contains commas, so in the CSV it relies on common::csvTextField to stay one field.
std::string roiText(const RegionOfInterest& roi) {
    return formatted("%d,%d,%d,%d", roi.xmin, roi.ymin, roi.xmax, roi.ymax);
}

} // namespace

// Built on the first call and not changed afterwards. Its columns keep their addresses, which the
// lists of pointers to them need.
const std::vector<SummaryColumn>& summaryTable() {
    static const std::vector<SummaryColumn> table = makeTable();
    return table;
}

// Taken from the table itself, so names and columns cannot drift apart. The extra column for
// outputs is not among them.
const std::vector<std::string>& summaryColumns() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const SummaryColumn& column : summaryTable())
            all.push_back(column.name);
        return all;
    }();
    return names;
}

// Copies an outcome into a row without rounding; rounding happens when a column writes the value.
// The test for a usable outcome is left to the caller.
SummaryRow summaryRowOf(const VideoOutcome& outcome) {
    const SampleSummary& s = outcome.summary;
    const WhoSummary& who = outcome.who;
    // Shares of no tracks do not exist; the tracker's summary holds 0 for them.
    const bool shares = outcome.trackCount > 0;
    // With no tracks, each share passed through here becomes NaN and is written as NA, so a video
    // without tracks is not mistaken for one with 0 % motile. With at least one track the
    // percentage passes unchanged.
    const auto share = [shares](double percent) { return shares ? percent : std::nan(""); };
    const TrackerSettings& settings = outcome.settings;
    const CountInterval& interval = outcome.concentrations.wholeFrame.interval;
    SummaryRow row;
    row.file = outcome.input;
    row.frames = outcome.framesRead;
    row.tracks = outcome.trackCount;
    row.staticCount = s.staticCount;
    row.lowCount = s.lowCount;
    row.midCount = s.midCount;
    row.rapidCount = s.rapidCount;
    row.staticPercent = share(s.staticPercent);
    row.lowPercent = share(s.lowPercent);
    row.midPercent = share(s.midPercent);
    row.rapidPercent = share(s.rapidPercent);
    row.totalMotility = share(s.motilePercent);
    row.progressiveMotility = share(s.progressivePercent);
    row.concentration = s.concentration;
    row.meanCellsPerFrame = outcome.meanDetectionsPerFrame;
    row.warnings = joinedWarnings(outcome.warnings);
    row.method = methodName(outcome.method);
    row.rapidProgressiveCount = who.rapidProgressive;
    row.slowProgressiveCount = who.slowProgressive;
    row.nonProgressiveCount = who.nonProgressive;
    row.immotileCount = who.immotile;
    // These shares are taken as WhoSummary holds them and do not pass through share().
    row.rapidProgressivePercent = who.rapidProgressivePercent;
    row.slowProgressivePercent = who.slowProgressivePercent;
    row.nonProgressivePercent = who.nonProgressivePercent;
    row.immotilePercent = who.immotilePercent;
    row.whoProgressivePercent = who.progressivePercent;
    row.whoTotalMotilityPercent = who.totalMotilityPercent;
    row.concentrationLow = interval.lower;
    row.concentrationHigh = interval.upper;
    // The version of the program that makes the row. A row read from a file keeps the version
    // written there.
    row.version = common::programVersion();
    row.fps = outcome.video.fps;
    row.grid = settings.gridPixels;
    row.depth = settings.chamberDepth;
    row.radius = settings.elementRadius;
    row.threshold = settings.threshold;
    row.roi = roiText(settings.roi);
    // Left empty in a run that does not list its outputs, which keeps the extra column out of its
    // summary.
    if (outcome.written.listed)
        row.outputs = outputListText(outcome.written);
    return row;
}

// The columns depend on all rows together, so they are chosen once and used for the header and for
// each row. Without rows the result is the header line alone.
std::string formatSummaryCsv(const std::vector<SummaryRow>& rows) {
    const std::vector<const SummaryColumn*> columns = columnsOf(rows);
    std::string csv;
    // The text is empty only before the first name, so commas come between names and not before
    // them.
    for (const SummaryColumn* column : columns)
        csv += (csv.empty() ? "" : ",") + column->name;
    csv += "\n";
    for (const SummaryRow& row : rows) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            // Text may hold bytes that are not valid UTF-8, for example from a file name, so it is
            // mended first and then made into a CSV field. Numbers consist of characters that need
            // neither step.
            const std::string field = columns[i]->write(row);
            csv += (i == 0 ? "" : ",") + (columns[i]->kind == Kind::Text
                                              ? common::csvTextField(common::wellFormedUtf8(field))
                                              : field);
        }
        csv += "\n";
    }
    return csv;
}

std::string formatSummaryJson(const std::vector<SummaryRow>& rows) {
    const std::vector<const SummaryColumn*> columns = columnsOf(rows);
    common::JsonWriter array(common::JsonWriter::Kind::Array);
    for (const SummaryRow& row : rows) {
        common::JsonWriter object;
        for (const SummaryColumn* column : columns) {
            // The same text as in the CSV, so both files show the same rounded numbers. A number
            // goes in without quotes, and since NA is not valid JSON it becomes null. In a text
            // column the same letters stay a string.
            const std::string field = column->write(row);
            if (column->kind == Kind::Text)
                object.text(column->name, field);
            else
                object.add(column->name, field == common::kMissingValue ? "null" : field);
        }
        array.element(object.line());
    }
    return array.str(0) + "\n";
}

// Accepts a text only as a whole: the first bad row leaves no result. The message does not name
// the file, which mergeSummaryTexts puts in front.
std::optional<std::vector<SummaryRow>> parseSummaryCsv(const std::string& text,
                                                       std::string* error) {
    const std::vector<std::vector<std::string>> records = common::csvRecords(text);
    std::vector<const SummaryColumn*> columns = columnsOf({});
    std::vector<std::string> header = summaryColumns();
    // The number of names in the first record decides which form is expected. The table has 36
    // columns, so a header of 37 is compared with the extra outputs column at its end, and any
    // other length with the plain header.
    if (!records.empty() && records[0].size() == header.size() + 1) {
        columns.push_back(&outputsColumn());
        header.push_back(outputsColumn().name);
    }
    // Names and order must match exactly, because the fields below are matched to columns by
    // position alone.
    if (records.empty() || records[0] != header) {
        *error = "does not start with the summary header";
        return std::nullopt;
    }
    std::vector<SummaryRow> rows;
    // Record 0 is the header, so i is also the row's number in the error message.
    for (std::size_t i = 1; i < records.size(); ++i) {
        const std::vector<std::string>& fields = records[i];
        SummaryRow row;
        // The count is compared first, which keeps fields[k] within range. The loop then stops at
        // the first field that its column cannot read.
        bool ok = fields.size() == columns.size();
        for (std::size_t k = 0; ok && k < columns.size(); ++k)
            ok = columns[k]->read(fields[k], row);
        if (!ok) {
            *error = formatted("row %zu is not a summary row", i);
            return std::nullopt;
        }
        // Only a row with all its fields read gets here; a half-filled one was given up above.
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace kestrin::batch
