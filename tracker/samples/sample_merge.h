#pragma once

#include "sample_sheet.h"

#include <optional>
#include <string>
#include <vector>

// kestrin-track --merge --samples: the samples.csv tables of runs that each pooled some of a
// sheet's samples (one a cluster task) joined into the table one run over the whole sheet
// writes, held against the sheet so that a sample whose task failed, or an earlier run's table
// beside this run's, cannot pass unseen.
namespace kestrin::batch {

struct SamplesTable {
    std::string name; // how the user named the file
    std::string text;
};

struct SampleMerge {
    std::string csv;                   // the merged samples.csv; empty when there are problems
    std::vector<std::string> problems; // each names a table or a sample
};

// The tables' rows in the order given, under the one header. A problem for a table that does
// not start with the samples.csv header or has a row of another length.
SampleMerge mergeSamplesTables(const std::vector<SamplesTable>& tables);

// The tables' rows in the order of the sheet `sheetName`, whose samples are `sheet`. The
// problems besides those of mergeSamplesTables: a sample of the sheet in no table or in more
// than one row, and a row of a sample the sheet does not hold (a sample_id a spreadsheet
// would read as a formula compared as samples.csv writes it, guarded).
SampleMerge mergeSamplesAsSheet(const std::vector<SamplesTable>& tables,
                                const std::vector<SheetSample>& sheet,
                                const std::string& sheetName);

} // namespace kestrin::batch
