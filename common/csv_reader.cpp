/*
 * Parses CSV text in one pass over its characters, with a flag for being inside quotes. Both
 * public functions share that pass: one skips a leading byte-order mark and can report an unclosed
 * quote, the other starts at the first byte and keeps only the fields. Malformed quoting is not
 * refused; what was read still comes back.
 */
#include "csv_reader.h"

namespace kestrin::common {
namespace {

std::vector<CsvRecord> records(const std::string& text, std::size_t from, bool* unclosedQuote) {
    std::vector<CsvRecord> records;
    CsvRecord record;
    std::string field;
    bool quoted = false;
    // Tells a blank line, which gives no record, from a line holding just "", which sets this and
    // gives one empty field.
    bool any = false;
    int line = 1;
    record.line = 1;
    const auto finish = [&] {
        if (any || !field.empty()) {
            record.fields.push_back(field);
            records.push_back(record);
        }
        record.fields.clear();
        field.clear();
        any = false;
    };
    for (std::size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                if (c == '\n')
                    ++line;
                field += c;
            }
            continue;
        }
        if (c == '"') {
            quoted = true;
            any = true;
        } else if (c == ',') {
            record.fields.push_back(field);
            field.clear();
            any = true;
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            finish();
            record.line = ++line;
        } else {
            field += c;
            any = true;
        }
    }
    // Ends a last record that has no line break after it; otherwise adds nothing.
    finish();
    if (unclosedQuote)
        *unclosedQuote = quoted;
    return records;
}

} // namespace

std::vector<CsvRecord> readCsvRecords(const std::string& text, bool* unclosedQuote) {
    return records(text, text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0, unclosedQuote);
}

std::vector<std::vector<std::string>> csvRecords(const std::string& text) {
    std::vector<std::vector<std::string>> fields;
    for (CsvRecord& record : records(text, 0, nullptr))
        fields.push_back(std::move(record.fields));
    return fields;
}

} // namespace kestrin::common
