#pragma once

#include "summary_merge.h"
#include "video_list.h"

#include <string>
#include <vector>

// kestrin-track --merge --expect LIST: the summaries of a batch held against the list of
// videos the batch was given, so that a task that left no summary, or an earlier run's
// summaries beside this run's, cannot pass unseen.
namespace kestrin::batch {

struct ListedMerge {
    std::vector<SummaryRow> rows;      // one per listed video, in the list's order
    std::vector<std::string> problems; // each names a video; none: the rows are the merge
};

// The rows of `summaries` for the videos of `listed` (the list named `listName`). A row
// belongs to a listed video when its file is the listed path, both taken lexically normal
// (a name a spreadsheet would read as a formula as the summary writes it, guarded). The
// problems: a video the list names twice, a listed video in no summary or in more than one
// row, and a row of a video the list does not name.
ListedMerge mergeAsListed(const std::vector<SummaryFile>& summaries,
                          const std::vector<ListedVideo>& listed, const std::string& listName);

} // namespace kestrin::batch
