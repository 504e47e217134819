#include "summary_merge.h"

#include "input_file.h"

#include <sys/stat.h>

#include <map>
#include <utility>

namespace kestrin::batch {
namespace {

// The first of two files that are the same file (under two names or one), or nothing.
std::optional<std::pair<std::string, std::string>>
sameFileTwice(const std::vector<std::string>& files) {
    std::map<std::pair<dev_t, ino_t>, std::string> seen;
    for (const std::string& file : files) {
        struct stat info {};
        if (::stat(file.c_str(), &info) != 0)
            continue;
        const auto [it, inserted] = seen.emplace(std::make_pair(info.st_dev, info.st_ino), file);
        if (!inserted)
            return std::make_pair(it->second, file);
    }
    return std::nullopt;
}

} // namespace

std::optional<std::vector<SummaryRow>> mergeSummaryTexts(const std::vector<SummaryText>& summaries,
                                                         std::string* error) {
    std::vector<SummaryRow> rows;
    for (const SummaryText& summary : summaries) {
        std::string why;
        const auto parsed = parseSummaryCsv(summary.text, &why);
        if (!parsed) {
            *error = summary.name + ": " + why;
            return std::nullopt;
        }
        rows.insert(rows.end(), parsed->begin(), parsed->end());
    }
    return rows;
}

std::optional<std::vector<SummaryFile>> readSummaryFiles(const std::vector<std::string>& files,
                                                         std::string* error) {
    if (const auto twice = sameFileTwice(files)) {
        *error = twice->first + " and " + twice->second +
                 " are the same file; each summary is merged once";
        return std::nullopt;
    }
    std::vector<SummaryFile> read;
    for (const std::string& file : files) {
        SummaryText summary{file, {}};
        const common::InputFile status = common::readRegularFile(file, summary.text);
        if (status != common::InputFile::Regular) {
            *error = file + ": " + common::inputFileReason(status);
            return std::nullopt;
        }
        auto rows = mergeSummaryTexts({summary}, error);
        if (!rows)
            return std::nullopt;
        read.push_back({file, std::move(*rows)});
    }
    return read;
}

std::optional<std::vector<SummaryRow>> mergeSummaryFiles(const std::vector<std::string>& files,
                                                         std::string* error) {
    const auto read = readSummaryFiles(files, error);
    if (!read)
        return std::nullopt;
    std::vector<SummaryRow> rows;
    for (const SummaryFile& file : *read)
        rows.insert(rows.end(), file.rows.begin(), file.rows.end());
    return rows;
}

} // namespace kestrin::batch
