/*
 * Keeps samples in memory as lists of measured fields and turns pooled results into a status line
 * and files. A sample is identified by its folder and id together, and a field within it by its
 * name. Fields are built from a measurement, then added to the book, which begins the sample when
 * needed. Pooling happens elsewhere: the text and file functions take a finished SampleResult and
 * do not touch the book.
 */
#include "sample_book.h"

#include "atomic_file.h"
#include "concentration.h"
#include "who_categories.h"

#include <algorithm>

namespace kestrin::batch {

FieldCounts fieldCountsOf(const std::string& name, const Measurement& measurement,
                          double meanCellsPerFrame, int width, int height, float micronsPerPixel,
                          float chamberDepth) {
    FieldCounts field;
    field.name = name;
    field.summary = measurement.summary;
    field.who = whoSummaryOf(measurement);
    field.meanCellsPerFrame = meanCellsPerFrame;
    field.volume = fieldVolumeOf(width, height, micronsPerPixel, chamberDepth);
    return field;
}

std::vector<std::string> SampleBook::samplesIn(const std::string& folder) const {
    std::vector<std::string> ids;
    for (const BookSample& sample : samples_)
        if (sample.folder == folder)
            ids.push_back(sample.data.id);
    return ids;
}

// The pointer leads into the book's own vector, so use it before the next add(), which may move
// the samples.
const BookSample* SampleBook::find(const std::string& folder, const std::string& id) const {
    for (const BookSample& sample : samples_)
        if (sample.folder == folder && sample.data.id == id)
            return &sample;
    return nullptr;
}

const BookSample& SampleBook::add(const std::string& folder, const SampleData& data,
                                  FieldCounts field) {
    auto sample = std::find_if(samples_.begin(), samples_.end(), [&](const BookSample& s) {
        return s.folder == folder && s.data.id == data.id;
    });
    // `data` is used only here; for a sample already begun, what the caller passes beyond the id
    // is ignored.
    if (sample == samples_.end()) {
        samples_.push_back({folder, data, {}});
        // Looked up again because push_back may have moved the elements and made the old iterator
        // invalid.
        sample = samples_.end() - 1;
    }
    auto same = std::find_if(sample->fields.begin(), sample->fields.end(),
                             [&](const FieldCounts& f) { return f.name == field.name; });
    // Replaced in place, so a field analysed again keeps its position and the indexes remove()
    // takes stay the same.
    if (same != sample->fields.end())
        *same = std::move(field);
    else
        sample->fields.push_back(std::move(field));
    return *sample;
}

bool SampleBook::remove(const std::string& folder, const std::string& id, std::size_t index) {
    for (BookSample& sample : samples_)
        if (sample.folder == folder && sample.data.id == id && index < sample.fields.size()) {
            // Later fields move down by one index. A sample that loses its last field stays in the
            // book, and samplesIn() still lists it.
            sample.fields.erase(sample.fields.begin() + static_cast<std::ptrdiff_t>(index));
            return true;
        }
    return false;
}

std::string sampleStateText(const SampleResult& sample) {
    const std::vector<int>& cells = sample.pool.cellsPerField;
    std::string text = sample.data.id + ": " + std::to_string(cells.size()) +
                       (cells.size() == 1 ? " field, " : " fields, ") +
                       std::to_string(sample.pool.counts.tracks) + " cells pooled";
    if (cells.size() > 1) {
        text += " (";
        // The separator goes before each number: none for the first, " and " before the last, a
        // comma otherwise. Two fields of 20 and 18 give "(20 and 18)"; a single field gets no
        // list.
        for (std::size_t k = 0; k < cells.size(); ++k)
            text += (k == 0                  ? ""
                     : k + 1 == cells.size() ? " and "
                                             : ", ") +
                    std::to_string(cells[k]);
        text += ")";
    }
    text += ".";
    for (const CalibrationWarning& warning : sample.pool.warnings)
        text += " " + warning.text + ".";
    if (sample.pool.warnings.empty())
        text += " Enough cells were assessed.";
    return text;
}

std::vector<std::string> writeSampleFiles(const SampleResult& sample, const std::string& folder) {
    std::vector<std::string> failed;
    // Both texts are formatted before the first write, and a failure on the CSV does not stop the
    // JSON from being tried.
    for (const auto& [name, text] :
         {std::make_pair(sampleCsvName(folder, sample.data.id), formatSampleCsv(sample)),
          std::make_pair(sampleJsonName(folder, sample.data.id), formatSampleJson(sample))})
        if (common::writeFileReplacing(name, text) != common::FileWriteResult::Ok)
            failed.push_back(name);
    return failed;
}

} // namespace kestrin::batch
