#pragma once

#include "sample_data.h"
#include "tracker_settings.h"

#include <optional>
#include <string>
#include <vector>

// kestrin-track --samples: the sample sheet, one row per field or per sample.
namespace kestrin::batch {

// One field of a sheet: its video and the settings its row gives instead of the command line's.
struct SheetField {
    std::string video; // relative paths taken from the sheet's folder
    int row = 0;       // the sheet's line, the header being row 1
    std::optional<int> grid;
    std::optional<double> depth;
    std::optional<int> threshold;
    std::optional<MeasurementMethod> method;
};

struct SheetSample {
    SampleData data;
    std::vector<SheetField> fields;
};

// Why a sheet is refused: the row (1 for the header) and the column, when there is one.
struct SheetRefusal {
    int row = 0;
    std::string column;
    std::string reason;
};

// "row 3, column video: REASON" (or "row 3: REASON" without a column).
std::string describe(const SheetRefusal& refusal);

// The columns a sheet may have; sample_id and video are required.
const std::vector<std::string>& sheetColumns();

// The samples of the sheet in the order of their first row, each with its fields in the order
// of the rows (a row's video field may name several videos, separated by ';'). Every refusal
// is listed, and none is analysed when there is one: an unknown or repeated column, a
// missing sample_id or video column, a row of another length than the header, an empty or
// unusable sample_id (it names the sample's files), a video that is not a readable file, a
// video named twice in the sheet, a bad number or date-time, a method that is neither
// standard nor precise, or two rows of one sample that give it different data.
std::optional<std::vector<SheetSample>> readSampleSheet(const std::string& text,
                                                        const std::string& folder,
                                                        std::vector<SheetRefusal>* refusals);

// Whether `id` may name a sample's files: not empty, no '/' or '\\', no control character,
// neither "." nor "..".
bool usableSampleId(const std::string& id);

// Whether `text` is a date-time as the sheet's `collected` column takes it (ISO 8601).
bool isIsoDateTime(const std::string& text);

} // namespace kestrin::batch
