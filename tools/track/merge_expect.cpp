/*
 * Matches summary rows to a list of videos through one normalised path key and gives either the
 * merged rows or the problems that prevent them. One pass indexes the list, the next files every
 * row under its key, and a third counts the rows found for each listed video. Rows are filled in
 * only when no problem came up, so a result with problems has no rows.
 */
#include "merge_expect.h"

#include "outside_text.h"

#include <filesystem>
#include <map>

namespace kestrin::batch {
namespace {

// Works on the text alone: "a/./b.avi" and "a/x/../b.avi" both give "a/b.avi", but a relative and
// an absolute spelling of one file stay different keys.
std::string keyOf(const std::string& path) {
    return std::filesystem::path(path).lexically_normal().string();
}

// Points into the caller's summaries, so it must not outlive them; the merge copies the row out.
struct Found {
    const SummaryRow* row;
    const std::string* summary; // the file's name
};

} // namespace

ListedMerge mergeAsListed(const std::vector<SummaryFile>& summaries,
                          const std::vector<ListedVideo>& listed, const std::string& listName) {
    ListedMerge merge;
    std::map<std::string, const ListedVideo*> listedByKey;
    for (const ListedVideo& video : listed) {
        // emplace keeps the first entry of a key, so a repeat is reported against the earlier
        // line.
        const auto [it, inserted] =
            listedByKey.emplace(keyOf(common::formulaGuarded(video.path)), &video);
        if (!inserted)
            merge.problems.push_back(listName + " lists " + video.path + " twice (lines " +
                                     std::to_string(it->second->line) + " and " +
                                     std::to_string(video.line) + ")");
    }
    std::map<std::string, std::vector<Found>> found;
    for (const SummaryFile& summary : summaries)
        for (const SummaryRow& row : summary.rows) {
            const std::string key = keyOf(row.file);
            if (listedByKey.count(key) == 0)
                merge.problems.push_back(summary.name + " holds " + row.file + ", which " +
                                         listName + " does not list");
            else
                found[key].push_back({&row, &summary.name});
        }
    for (const ListedVideo& video : listed) {
        const std::string key = keyOf(common::formulaGuarded(video.path));
        if (listedByKey.at(key) != &video)
            continue; // named twice: told above
        const auto rows = found.find(key);
        if (rows == found.end()) {
            merge.problems.push_back(video.path + " (line " + std::to_string(video.line) + " of " +
                                     listName + ") is in no summary");
        } else if (rows->second.size() > 1) {
            std::string where;
            for (const Found& f : rows->second)
                where += (where.empty() ? "" : ", ") + *f.summary;
            merge.problems.push_back(video.path + " is in the summaries " +
                                     std::to_string(rows->second.size()) + " times: " + where);
        }
    }
    if (!merge.problems.empty())
        return merge;
    // With no problems, every listed key has exactly one row, so at() and front() cannot miss.
    for (const ListedVideo& video : listed)
        merge.rows.push_back(*found.at(keyOf(common::formulaGuarded(video.path))).front().row);
    return merge;
}

} // namespace kestrin::batch
