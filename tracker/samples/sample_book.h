#pragma once

#include "classification.h"
#include "sample_table.h"

#include <string>
#include <vector>

// The samples a technician gathers field by field in the window, each in one folder.
namespace kestrin::batch {

// A field as the tracker measured it: its classes, WHO categories, the cells behind its
// concentration and its volume from the frame size, the calibration and the chamber depth.
FieldCounts fieldCountsOf(const std::string& name, const Measurement& measurement,
                          double meanCellsPerFrame, int width, int height, float micronsPerPixel,
                          float chamberDepth);

struct BookSample {
    std::string folder; // where its files are written
    SampleData data;    // entered once, when the sample is begun
    std::vector<FieldCounts> fields;
};

class SampleBook {
public:
    // The identities of the samples of `folder`, in the order they were begun.
    std::vector<std::string> samplesIn(const std::string& folder) const;
    // The sample `id` of `folder`; none when there is none.
    const BookSample* find(const std::string& folder, const std::string& id) const;
    // Adds `field` to the sample data.id of `folder`, begun with `data` when there is none
    // (an existing sample keeps its own data). A field of the same name takes the place of
    // the earlier one: it is the same video analysed again.
    const BookSample& add(const std::string& folder, const SampleData& data, FieldCounts field);
    // Removes field `index` of the sample; false, changing nothing, when there is no such field.
    bool remove(const std::string& folder, const std::string& id, std::size_t index);

private:
    std::vector<BookSample> samples_;
};

// "<id>: 3 fields, 60 cells pooled (20, 18 and 22). Fewer than 200 cells: ..." — the pooled
// cells and, when there are too few, the tracker's warning of them.
std::string sampleStateText(const SampleResult& sample);

// Writes the sample's <id>Sample.csv and <id>Sample.json into its folder, each whole or not at
// all. Empty when both were written; otherwise the names of the files that were not.
std::vector<std::string> writeSampleFiles(const SampleResult& sample, const std::string& folder);

} // namespace kestrin::batch
