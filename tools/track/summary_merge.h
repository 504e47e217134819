#pragma once

#include "batch.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

// kestrin-track --merge: many summary CSV files into one table.
namespace kestrin::batch {

struct SummaryText {
    std::string name; // how the user named the file
    std::string text;
};

// The rows of every summary, in the order given. Empty, with `error` set to "<name>: <why>",
// when one of them is not a summary CSV.
std::optional<std::vector<SummaryRow>> mergeSummaryTexts(const std::vector<SummaryText>& summaries,
                                                         std::string* error);

// The rows of one summary file.
struct SummaryFile {
    std::string name; // how the user named the file
    std::vector<SummaryRow> rows;
};

// Reads the files, each apart, in the order given; empty, with `error` set, as
// mergeSummaryFiles.
std::optional<std::vector<SummaryFile>> readSummaryFiles(const std::vector<std::string>& files,
                                                         std::string* error);

// The first of two files that are the same file (under two names or one), or nothing.
std::optional<std::pair<std::string, std::string>>
sameFileTwice(const std::vector<std::string>& files);

// Reads the files and merges them. Empty, with `error` set, when one file is named twice
// (under one name or two: its rows would come twice), cannot be read or is no summary.
std::optional<std::vector<SummaryRow>> mergeSummaryFiles(const std::vector<std::string>& files,
                                                         std::string* error);

} // namespace kestrin::batch
