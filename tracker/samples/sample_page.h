#pragma once

#include "sample_table.h"

#include <string>
#include <vector>

// The one-page report of a pooled sample as texts, the numbers as samples.csv writes them;
// a printout draws it.
namespace kestrin::batch {

struct SamplePageBlock {
    std::string heading;
    std::vector<std::string> lines;
};

struct SamplePage {
    std::string title;
    std::vector<std::string> fieldHeader;            // the table of fields
    std::vector<std::vector<std::string>> fieldRows; // one per field, then the pooled row
    std::vector<SamplePageBlock> blocks;             // below the table, in order
    std::string footer;
};

// `program` and `when` go into the footer (the version, the moment it was drawn).
SamplePage samplePage(const SampleResult& sample, const std::string& program,
                      const std::string& when);

// "<folder>/<id>SampleReport.pdf".
std::string sampleReportName(const std::string& folder, const std::string& id);

} // namespace kestrin::batch
