#pragma once

#include <string>
#include <vector>

// The records of a CSV text (RFC 4180): fields split at commas, quoted fields may hold commas,
// doubled quotes and line breaks; CR LF and LF both end a record. Empty lines are skipped.
namespace kestrin::common {

struct CsvRecord {
    int line = 0; // the line the record starts on, from 1
    std::vector<std::string> fields;
};

// A text that a person or another program wrote: a UTF-8 byte-order mark before the first
// field is dropped, and `unclosedQuote` is set when the text ends inside quotes.
std::vector<CsvRecord> readCsvRecords(const std::string& text, bool* unclosedQuote = nullptr);

// A text as csvField writes it: every byte is taken as it is, a byte-order mark included.
std::vector<std::vector<std::string>> csvRecords(const std::string& text);

} // namespace kestrin::common
