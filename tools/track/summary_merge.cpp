/*
 * Reads summary tables written by earlier runs, checks them, and joins their rows in the order the
 * files were given. mergeSummaryFiles rests on readSummaryFiles, which first looks for a file
 * named twice and then passes each text through mergeSummaryTexts. The first problem ends the
 * whole merge with a message and no rows, so a caller never gets part of a table.
 */
#include "summary_merge.h"

#include "input_file.h"

#include <sys/stat.h>

#include <map>
#include <utility>

namespace kestrin::batch {
namespace {

// Why a parsed row cannot be a summary row: a count below zero, a share outside 0 ... 100 or a
// concentration below zero. Empty when it can.
std::string impossibleValue(const SummaryRow& r) {
    // The names are those of the summary's columns, so the message leads to the right cell. Only
    // the first impossible value is reported: counts first, then shares, then amounts.
    const std::pair<const char*, int> counts[] = {{"frames", r.frames},
                                                  {"tracks", r.tracks},
                                                  {"static", r.staticCount},
                                                  {"low", r.lowCount},
                                                  {"mid", r.midCount},
                                                  {"rapid", r.rapidCount},
                                                  {"rapid_progressive", r.rapidProgressiveCount},
                                                  {"slow_progressive", r.slowProgressiveCount},
                                                  {"non_progressive", r.nonProgressiveCount},
                                                  {"immotile", r.immotileCount},
                                                  {"fps", r.fps}};
    for (const auto& [name, value] : counts)
        if (value < 0)
            return std::string(name) + " is negative";
    const std::pair<const char*, double> shares[] = {
        {"static_pct", r.staticPercent},
        {"low_pct", r.lowPercent},
        {"mid_pct", r.midPercent},
        {"rapid_pct", r.rapidPercent},
        {"total_motility_pct", r.totalMotility},
        {"progressive_motility_pct", r.progressiveMotility},
        {"rapid_progressive_pct", r.rapidProgressivePercent},
        {"slow_progressive_pct", r.slowProgressivePercent},
        {"non_progressive_pct", r.nonProgressivePercent},
        {"immotile_pct", r.immotilePercent}};
    for (const auto& [name, value] : shares)
        if (value < 0 || value > 100) // NA (NaN) passes
            return std::string(name) + " lies outside 0 ... 100";
    const std::pair<const char*, double> amounts[] = {
        {"concentration_M_per_mL", r.concentration},
        {"concentration_low_M_per_mL", r.concentrationLow},
        {"concentration_high_M_per_mL", r.concentrationHigh},
        {"mean_cells_per_frame", r.meanCellsPerFrame}};
    // NaN is not below zero, so an amount written as NA passes here too.
    for (const auto& [name, value] : amounts)
        if (value < 0)
            return std::string(name) + " is negative";
    return {};
}

} // namespace

// Files are compared by device and inode, so a symbolic link, a hard link or another spelling of
// the path is recognised. For "a.csv", "b.csv", "./a.csv" the result is "a.csv" and "./a.csv".
std::optional<std::pair<std::string, std::string>>
sameFileTwice(const std::vector<std::string>& files) {
    std::map<std::pair<dev_t, ino_t>, std::string> seen;
    for (const std::string& file : files) {
        struct stat info {};
        // A file that cannot be examined is passed over here. The callers read every file
        // afterwards, and that step reports it with its reason.
        if (::stat(file.c_str(), &info) != 0)
            continue;
        const auto [it, inserted] = seen.emplace(std::make_pair(info.st_dev, info.st_ino), file);
        if (!inserted)
            return std::make_pair(it->second, file);
    }
    return std::nullopt;
}

// Each text is parsed and checked before its rows are added. Rows already collected from earlier
// summaries are dropped when a later one fails.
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
        // Parsing only shows that a cell holds a number; this looks at whether the number is
        // possible. Rows are counted from 1 below the header, the same way parseSummaryCsv counts
        // them in its own messages.
        for (std::size_t i = 0; i < parsed->size(); ++i) {
            const std::string impossible = impossibleValue((*parsed)[i]);
            if (!impossible.empty()) {
                *error = summary.name + ": row " + std::to_string(i + 1) + ": " + impossible;
                return std::nullopt;
            }
        }
        rows.insert(rows.end(), parsed->begin(), parsed->end());
    }
    return rows;
}

std::optional<std::vector<SummaryFile>> readSummaryFiles(const std::vector<std::string>& files,
                                                         std::string* error) {
    // Comes before any reading, because once rows are joined, doubled ones could not be told from
    // real ones.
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
        // One file at a time, so that its rows stay apart from the others' while the checks and
        // the wording of errors remain those of a merge.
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
    // Joined in file order and neither sorted nor compared, so rows that are equal in two
    // different files both stay.
    std::vector<SummaryRow> rows;
    for (const SummaryFile& file : *read)
        rows.insert(rows.end(), file.rows.begin(), file.rows.end());
    return rows;
}

} // namespace kestrin::batch
