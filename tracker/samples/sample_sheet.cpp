/*
 * Turns the text of a CSV sample sheet into samples with their data and fields, or into a list of
 * reasons for refusing it. readSampleSheet maps the header to column positions, reads each row
 * into trimmed cells keyed by column name, checks them, and merges the row into the sample with
 * that id. Refusals collect in one list owned by the caller, to which the header check and the row
 * reader both append, so one bad cell does not keep the others from being checked. Samples are
 * returned only if that list is still empty at the end.
 */
#include "sample_sheet.h"

#include "csv_reader.h"
#include "input_file.h"
#include "text_format.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <map>

namespace kestrin::batch {

using common::CsvRecord;
using common::readCsvRecords;

namespace {

namespace fs = std::filesystem;

// The cells are looked up by these names further down, so a renamed or added column needs the same
// spelling where its cell is read. Matching is exact, case included: "Video" is an unknown column.
const std::vector<std::string> kColumns = {
    "sample_id", "video",           "dilution", "semen_volume_ml", "chamber_depth_um",
    "collected", "abstinence_days", "operator", "notes",           "grid",
    "depth",     "threshold",       "method"};

// The columns that describe the sample as a whole: every row of a sample that gives one must
// give the same.
const std::vector<std::string> kSampleColumns = {"dilution",  "semen_volume_ml", "chamber_depth_um",
                                                 "collected", "abstinence_days", "operator",
                                                 "notes"};

// Strips spaces and tabs at both ends and leaves inner ones alone. Text made of nothing else
// becomes empty, which the readers below take as "not given".
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// The whole text has to be one number: from_chars stops at the first character it cannot use, so
// for "12 mL" or "1,5" ptr falls short of end. It ignores the locale and skips no leading blanks,
// which is why cells are trimmed first. It also accepts "inf" and "nan", and isfinite turns those
// away.
bool readNumber(const std::string& text, double* value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, *value);
    return !text.empty() && ec == std::errc() && ptr == end && std::isfinite(*value);
}

// "12.0" fails because reading stops at the point, and a number too large for int fails through
// ec.
bool readInteger(const std::string& text, int* value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, *value);
    return !text.empty() && ec == std::errc() && ptr == end;
}

// `count` digits of `text` from `at` as a number, or -1.
int digits(const std::string& text, std::size_t at, std::size_t count) {
    // Checking the length first keeps the loop inside the text and lets isoDateTime ask for
    // positions beyond a short text and simply get -1.
    if (at + count > text.size())
        return -1;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// YYYY-MM-DD, optionally with THH:MM, :SS, a fraction and Z or an offset +HH:MM.
bool isoDateTime(const std::string& t) {
    // False past the end of the text, as digits gives -1 there, so fixed positions can be tested
    // below without a length check before each one.
    const auto at = [&t](std::size_t i, char c) { return i < t.size() && t[i] == c; };
    const int month = digits(t, 5, 2), day = digits(t, 8, 2);
    if (digits(t, 0, 4) < 0 || !at(4, '-') || !at(7, '-') || month < 1 || month > 12 || day < 1 ||
        day > 31)
        return false;
    if (t.size() == 10)
        return true;
    const int hour = digits(t, 11, 2), minute = digits(t, 14, 2);
    if (!at(10, 'T') || !at(13, ':') || hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return false;
    // The minute was read from positions 14 and 15, so at least 16 characters exist. From here on
    // i marks the end of what has been accepted.
    std::size_t i = 16;
    if (at(i, ':')) {
        // A second of 60 is let through because ISO 8601 writes a leap second that way.
        const int second = digits(t, i + 1, 2);
        if (second < 0 || second > 60)
            return false;
        i += 3;
        if (at(i, '.')) {
            // Remembers where the fraction starts, so that a point without digits, as in
            // "09:30:15.", is turned down.
            const std::size_t first = ++i;
            while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])))
                ++i;
            if (i == first)
                return false;
        }
    }
    if (i == t.size())
        return true;
    if (at(i, 'Z'))
        return i + 1 == t.size();
    if (!at(i, '+') && !at(i, '-'))
        return false;
    // In "2026-12-31T09:30+02:00" i is 16: the hours start at 17, the colon is at 19, the minutes
    // start at 20, and the length of 22 equals i + 6, so nothing may follow the offset.
    const int offsetHours = digits(t, i + 1, 2), offsetMinutes = digits(t, i + 4, 2);
    return i + 6 == t.size() && at(i + 3, ':') && offsetHours >= 0 && offsetHours <= 23 &&
           offsetMinutes >= 0 && offsetMinutes <= 59;
}

// Ties the checks of one row to its row number and the shared refusal list. A failed check records
// a refusal and returns nullopt, which is also what an empty cell returns, so only the list tells
// the two apart. The list is held by pointer and must outlive the reader.
class RowReader {
public:
    RowReader(int row, std::vector<SheetRefusal>* refusals) : row_(row), refusals_(refusals) {}

    void refuse(const std::string& column, const std::string& reason) {
        refusals_->push_back({row_, column, reason});
    }
    // A finite number within [minimum, maximum]; empty text is "not given".
    std::optional<double> number(const std::string& column, const std::string& text, double minimum,
                                 double maximum, const std::string& range) {
        if (text.empty())
            return std::nullopt;
        double value = 0;
        // Both bounds are inclusive, and the comparisons run only after the text has parsed. The
        // range argument finishes the sentence of the message, so it has to read well after "is
        // not".
        if (!readNumber(text, &value) || value < minimum || value > maximum) {
            refuse(column, "'" + text + "' is not " + range);
            return std::nullopt;
        }
        return value;
    }
    std::optional<int> integer(const std::string& column, const std::string& text, int minimum,
                               int maximum) {
        if (text.empty())
            return std::nullopt;
        int value = 0;
        // For a grid of "2" with bounds 3 and 1000 the text parses, the value is below the
        // minimum, and the refusal reads "'2' is not a whole number from 3 to 1000".
        if (!readInteger(text, &value) || value < minimum || value > maximum) {
            refuse(column, common::formatted("'%s' is not a whole number from %d to %d",
                                             text.c_str(), minimum, maximum));
            return std::nullopt;
        }
        return value;
    }

private:
    int row_;
    std::vector<SheetRefusal>* refusals_;
};

std::string lowerCase(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for the negative values a
    // plain char may hold for bytes above 0x7f.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The header's column positions; refusals for unknown, repeated and missing columns.
std::map<std::string, std::size_t> headerColumns(const CsvRecord& header,
                                                 std::vector<SheetRefusal>* refusals) {
    // Unknown names never enter the map, and for a repeated name the first position stays, since
    // emplace does not overwrite.
    std::map<std::string, std::size_t> at;
    for (std::size_t i = 0; i < header.fields.size(); ++i) {
        const std::string name = trimmed(header.fields[i]);
        if (std::find(kColumns.begin(), kColumns.end(), name) == kColumns.end())
            refusals->push_back({header.line, name, "unknown column"});
        else if (!at.emplace(name, i).second)
            refusals->push_back({header.line, name, "the column is given twice"});
    }
    // A misspelt "vidoe" thus gives two refusals, one for the unknown column and one for the
    // missing video column.
    for (const char* required : {"sample_id", "video"})
        if (!at.count(required))
            refusals->push_back({header.line, required, "the column is missing"});
    return at;
}

// The sample's data from one row, and the row's own text of each sample column.
SampleData dataOf(RowReader& reader, const std::map<std::string, std::string>& cells) {
    // A column the header lacks reads as empty text, exactly like an empty cell, so optional
    // columns need no case of their own.
    const auto text = [&cells](const char* column) {
        const auto it = cells.find(column);
        return it == cells.end() ? std::string() : it->second;
    };
    SampleData data;
    data.id = text("sample_id");
    data.dilution = reader.number("dilution", text("dilution"), 1.0, 1e6,
                                  "a dilution factor of 1 or more (1:2 as 2)");
    // The lower bound is inclusive, so a tiny positive number stands in for "above 0" and a volume
    // of 0 is refused.
    data.semenVolumeMl =
        reader.number("semen_volume_ml", text("semen_volume_ml"), 1e-9, 1e3, "a volume above 0 mL");
    data.chamberDepthUm = reader.number("chamber_depth_um", text("chamber_depth_um"), 1.0, 100.0,
                                        "a depth from 1 to 100 micrometres");
    data.collected = text("collected");
    if (!data.collected.empty() && !isoDateTime(data.collected))
        reader.refuse("collected",
                      "'" + data.collected + "' is not an ISO 8601 date-time (2026-12-31T09:30)");
    data.abstinenceDays = reader.number("abstinence_days", text("abstinence_days"), 0.0, 1e4,
                                        "a number of days of 0 or more");
    data.operatorName = text("operator");
    data.notes = text("notes");
    return data;
}

} // namespace

std::string describe(const SheetRefusal& refusal) {
    std::string text = "row " + std::to_string(refusal.row);
    if (!refusal.column.empty())
        text += ", column " + refusal.column;
    return text + ": " + refusal.reason;
}

const std::vector<std::string>& sheetColumns() {
    return kColumns;
}

bool isIsoDateTime(const std::string& text) {
    return isoDateTime(text);
}

bool usableSampleId(const std::string& id) {
    if (id.empty() || id == "." || id == "..")
        return false;
    // The character is taken as unsigned so that bytes from 0x80 up, as in UTF-8 letters, do not
    // turn negative and fall under the control character test.
    return std::none_of(id.begin(), id.end(), [](unsigned char c) {
        return c == '/' || c == '\\' || c < 0x20 || c == 0x7f;
    });
}

// The refusals pointer must not be null, and its list must be empty on entry: the test at the end
// looks at the whole list, so an entry left from an earlier call would make a good sheet come back
// as nullopt.
std::optional<std::vector<SheetSample>> readSampleSheet(const std::string& text,
                                                        const std::string& folder,
                                                        std::vector<SheetRefusal>* refusals) {
    bool unclosed = false;
    const std::vector<CsvRecord> records = readCsvRecords(text, &unclosed);
    if (records.empty()) {
        // Reading ends here because the code below takes records[0] as the header.
        refusals->push_back({1, "", "the sheet is empty"});
        return std::nullopt;
    }
    if (unclosed)
        refusals->push_back({records.back().line, "", "the sheet ends inside a quoted field"});
    // Header refusals do not end the reading; the rows are still checked against the columns that
    // were recognised.
    const std::map<std::string, std::size_t> at = headerColumns(records[0], refusals);

    std::vector<SheetSample> samples;
    // Maps a sample id to its index in samples. An index stays valid when push_back reallocates
    // the vector, where a pointer or reference would not.
    std::map<std::string, std::size_t> sampleAt;
    // The first row of each sample that gave each sample column, with its text.
    std::map<std::pair<std::string, std::string>, std::pair<int, std::string>> given;
    std::map<std::string, int> videoRow; // canonical path -> row
    if (records.size() == 1)
        refusals->push_back({1, "", "the sheet has no rows"});
    for (std::size_t r = 1; r < records.size(); ++r) {
        const CsvRecord& record = records[r];
        RowReader reader(record.line, refusals);
        // Equal lengths guarantee that each position in the header map exists in the row, so the
        // indexing below cannot run past its fields.
        if (record.fields.size() != records[0].fields.size()) {
            reader.refuse("", common::formatted("has %zu fields, the header %zu",
                                                record.fields.size(), records[0].fields.size()));
            continue;
        }
        std::map<std::string, std::string> cells;
        for (const auto& [name, i] : at)
            cells[name] = trimmed(record.fields[i]);

        // Runs before the id is checked, so a row with an unusable id still has its bad numbers
        // and dates listed.
        SampleData data = dataOf(reader, cells);
        if (!usableSampleId(data.id)) {
            reader.refuse("sample_id", data.id.empty() ? "no sample_id"
                                                       : "'" + data.id +
                                                             "' cannot name the sample's files "
                                                             "(a '/', '\\', control character, "
                                                             "'.' or '..')");
            continue;
        }
        for (const std::string& column : kSampleColumns) {
            const std::string& value = cells[column];
            if (value.empty())
                continue;
            // emplace keeps the first text given and returns it for comparison. If row 2 gives S1
            // a dilution of 2 and row 4 gives 3, row 4 is refused with a pointer back to row 2.
            // The comparison is of trimmed text, so "2" and "2.0" count as different.
            const auto [it, first] =
                given.emplace(std::make_pair(data.id, column), std::make_pair(record.line, value));
            if (!first && it->second.second != value)
                reader.refuse(column, "'" + value + "' differs from '" + it->second.second +
                                          "' given for sample " + data.id + " in row " +
                                          std::to_string(it->second.first));
        }

        // Holds what the row says about its fields; each video of the row gets a copy. A setting
        // left empty stays unset.
        SheetField settings;
        settings.row = record.line;
        settings.grid = reader.integer("grid", cells["grid"], 3, 1000);
        settings.depth =
            reader.number("depth", cells["depth"], 1.0, 100.0, "a depth from 1 to 100 micrometres");
        settings.threshold = reader.integer("threshold", cells["threshold"], 5, 100);
        // Only this copy is lowered for matching; the refusal below quotes the cell as it was
        // written.
        const std::string method = lowerCase(cells["method"]);
        if (method == methodName(MeasurementMethod::Standard))
            settings.method = MeasurementMethod::Standard;
        else if (method == methodName(MeasurementMethod::Precise))
            settings.method = MeasurementMethod::Precise;
        else if (!method.empty())
            reader.refuse("method", "'" + cells["method"] + "' is neither standard nor precise");
        if (settings.depth && data.chamberDepthUm && *settings.depth != *data.chamberDepthUm)
            reader.refuse("depth", "differs from the row's chamber_depth_um");

        auto [where, added] = sampleAt.emplace(data.id, samples.size());
        if (added)
            samples.push_back({data, {}});
        // The reference is taken after the push_back above and used only within this row, so no
        // later growth of samples can leave it dangling.
        SheetSample& sample = samples[where->second];
        // A later row may give what the first row of the sample left out.
        SampleData& kept = sample.data;
        // Fills only what is still unset. It hides no conflict, since differing values of one
        // sample have already been refused above.
        const auto fill = [](auto& into, const auto& from) {
            if (!into && from)
                into = from;
        };
        fill(kept.dilution, data.dilution);
        fill(kept.semenVolumeMl, data.semenVolumeMl);
        fill(kept.chamberDepthUm, data.chamberDepthUm);
        fill(kept.abstinenceDays, data.abstinenceDays);
        for (auto [into, from] : {std::make_pair(&kept.collected, &data.collected),
                                  std::make_pair(&kept.operatorName, &data.operatorName),
                                  std::make_pair(&kept.notes, &data.notes)})
            if (into->empty())
                *into = *from;

        std::string list = cells["video"];
        std::size_t videos = 0;
        // For "a.avi; b.avi" the first pass cuts at 5 and moves start to 6, the second finds no
        // ';', ends at the length of 12 and sets start to 13, which stops the loop.
        for (std::size_t start = 0; start <= list.size();) {
            const std::size_t end = std::min(list.find(';', start), list.size());
            const std::string name = trimmed(list.substr(start, end - start));
            // Moved on before any continue below, otherwise an empty or refused entry would be
            // read again forever.
            start = end + 1;
            if (name.empty())
                continue;
            // Counts names before they are checked, so a row whose only video is refused is not
            // also reported as having no video.
            ++videos;
            const fs::path path =
                fs::path(name).is_absolute() ? fs::path(name) : fs::path(folder) / name;
            const common::InputFile check = common::checkInputFile(path.string());
            if (check != common::InputFile::Regular) {
                reader.refuse("video", name + ": " + common::inputFileReason(check));
                continue;
            }
            std::error_code code;
            // Resolves links, "." and ".." so that two spellings of one file meet in videoRow.
            // That map spans the whole sheet, so a video cannot be shared between two samples
            // either.
            const std::string canonical = fs::weakly_canonical(path, code).string();
            const auto [seen, fresh] = videoRow.emplace(canonical, record.line);
            if (!fresh) {
                reader.refuse("video",
                              name + " is already a field in row " + std::to_string(seen->second));
                continue;
            }
            SheetField field = settings;
            // Keeps the path as built from the folder, merely tidied as text; the canonical form
            // serves only to find duplicates.
            field.video = path.lexically_normal().string();
            sample.fields.push_back(field);
        }
        if (videos == 0)
            reader.refuse("video", "no video");
    }
    // The depth fallback below has to wait until all rows are merged, because a later row may be
    // the one that gives the chamber depth.
    if (!refusals->empty())
        return std::nullopt;
    // The chamber's depth is the depth of its fields that give none of their own.
    for (SheetSample& sample : samples)
        for (SheetField& field : sample.fields)
            if (!field.depth && sample.data.chamberDepthUm)
                field.depth = sample.data.chamberDepthUm;
    return samples;
}

} // namespace kestrin::batch
