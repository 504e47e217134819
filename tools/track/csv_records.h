#pragma once

#include <string>
#include <vector>

// The records of a CSV text that a person or another program wrote.
namespace kestrin::batch {

struct CsvRecord {
    int line = 0; // the line the record starts on, from 1
    std::vector<std::string> fields;
};

// RFC 4180 records: fields split at commas, quoted fields may hold commas, doubled quotes and
// line breaks; CR LF and LF both end a record; a UTF-8 byte-order mark before the first field
// is dropped. Empty lines are skipped. `unclosedQuote` is set when the text ends inside quotes.
std::vector<CsvRecord> readCsvRecords(const std::string& text, bool* unclosedQuote = nullptr);

} // namespace kestrin::batch
