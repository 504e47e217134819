#pragma once

#include "sample_data.h"
#include "sample_pool.h"

#include <string>
#include <vector>

// The sample's result files: the one column table behind <sample>Sample.csv, <sample>Sample.json
// and samples.csv.
namespace kestrin::batch {

struct SampleResult {
    SampleData data;
    std::vector<FieldCounts> fields;
    PooledSample pool;
    SampleFigures figures;
    ReferenceLimits limits;
};

// Pools the fields and works out what follows from the sample's data.
SampleResult sampleResult(const SampleData& data, const std::vector<FieldCounts>& fields,
                          const ReferenceLimits& limits);

enum class ColumnKind { Text, Number };

// What one row of the table shows: the pooled sample, or one field alone (pooled on its own,
// with NA in the columns that only the whole sample has).
struct SampleRowView {
    const SampleResult& sample;
    const PooledSample& pool;
    const SampleFigures& figures;
    bool pooled;
};

struct SampleColumn {
    const char* name;
    const char* rule; // how the value is made, as the README states it
    ColumnKind kind;
    bool pooledOnly; // NA on a field's own row
    std::string (*value)(const SampleRowView& row);
};

// The columns of samples.csv, in order: the identity and the sample's data first.
const std::vector<SampleColumn>& sampleColumns();

// samples.csv: the header and one line per sample (its pooled row). Text fields are quoted
// and formula-guarded as the summary's are; NA where a value is undefined.
std::string formatSamplesCsv(const std::vector<SampleResult>& samples);

// <sample>Sample.csv: the columns "row" ("field" or "pooled") and "field" (the video, "all" for
// the pooled row), then the table's; one line per field in order, then the pooled line.
std::string formatSampleCsv(const SampleResult& sample);

// <sample>Sample.json: the sample's data, "fields" (one object per field) and "pooled", each
// keyed by the column names, and the reference limits with their source.
std::string formatSampleJson(const SampleResult& sample);

// "<folder>/<id>Sample.csv", "<folder>/<id>Sample.json".
std::string sampleCsvName(const std::string& folder, const std::string& id);
std::string sampleJsonName(const std::string& folder, const std::string& id);

} // namespace kestrin::batch
