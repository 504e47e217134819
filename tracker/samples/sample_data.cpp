/*
 * Works out the figures that follow from a pooled sample and its recorded data, and holds them
 * against lower reference limits. sampleFigures turns pooled counts and concentration into shares
 * and totals; the limits come from a built-in set or a CSV text; referenceFlag gets a measure's
 * value through referenceValue and compares it with the limit at the same index. A number not
 * given travels through the arithmetic as NaN and ends as NotJudged. The enum's values index the
 * limits array, so its order ties these functions together.
 */
#include "sample_data.h"

#include "csv_reader.h"
#include "text_format.h"

#include <charconv>
#include <cmath>

namespace kestrin::batch {

using common::CsvRecord;
using common::readCsvRecords;

namespace {

// NaN stands in for a number not given, so a product built on it becomes NaN too and needs no
// check of its own.
double valueOr(const std::optional<double>& value) {
    return value ? *value : std::nan("");
}

// The whole text must be one finite number: the end check turns down "1.4 mL", the error code an
// empty text, and isfinite the "inf" and "nan" that from_chars accepts.
bool readNumber(const std::string& text, double* value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, *value);
    return ec == std::errc() && ptr == end && std::isfinite(*value);
}

} // namespace

SampleFigures sampleFigures(const PooledSample& pool, const SampleData& data) {
    const PooledCounts& c = pool.counts;
    SampleFigures f;
    f.whoProgressivePct = shareOfTracks(c.rapidProgressive + c.slowProgressive, c.tracks);
    f.whoTotalMotilityPct =
        shareOfTracks(c.rapidProgressive + c.slowProgressive + c.nonProgressive, c.tracks);
    // A pooled 20 M/mL with dilution 2 and 3 mL gives 40 M/mL and 120 M; at 50 % total motility,
    // 60 M are motile. A neat sample needs an explicit 1, since a dilution left out makes all of
    // these NaN.
    f.undilutedConcentration = pool.concentration * valueOr(data.dilution);
    f.totalNumber = f.undilutedConcentration * valueOr(data.semenVolumeMl);
    f.totalMotile = f.totalNumber * f.whoTotalMotilityPct / 100.0;
    f.totalProgressive = f.totalNumber * f.whoProgressivePct / 100.0;
    return f;
}

const char* referenceMeasureName(ReferenceMeasure measure) {
    switch (measure) {
    case ReferenceMeasure::SemenVolume:
        return "semen_volume_ml";
    case ReferenceMeasure::Concentration:
        return "concentration_M_per_mL";
    case ReferenceMeasure::TotalNumber:
        return "total_number_M";
    case ReferenceMeasure::TotalMotility:
        return "total_motility_pct";
    case ReferenceMeasure::ProgressiveMotility:
        return "progressive_motility_pct";
    }
    return "";
}

ReferenceLimits whoSixthEditionLimits() {
    ReferenceLimits limits;
    limits.source = "WHO laboratory manual for the examination and processing of human semen, "
                    "6th edition (2021): lower fifth centiles";
    // In the order of ReferenceMeasure; reordering one without the other would give measures the
    // wrong limits.
    limits.lower = {1.4, 16.0, 39.0, 42.0, 30.0};
    return limits;
}

std::optional<ReferenceLimits> parseReferenceLimits(const std::string& text,
                                                    const std::string& source, std::string* error) {
    bool unclosed = false;
    const std::vector<CsvRecord> records = readCsvRecords(text, &unclosed);
    // The test for no records comes first, because records[0] must exist before its fields are
    // compared.
    if (records.empty() ||
        records[0].fields != std::vector<std::string>{"measure", "lower_limit"}) {
        *error = "does not start with the header measure,lower_limit";
        return std::nullopt;
    }
    if (unclosed) {
        *error = "ends inside a quoted field";
        return std::nullopt;
    }
    ReferenceLimits limits;
    limits.source = source;
    for (std::size_t r = 1; r < records.size(); ++r) {
        const CsvRecord& record = records[r];
        const std::string where = common::formatted("row %d", record.line);
        if (record.fields.size() != 2) {
            *error = where + ": has " + std::to_string(record.fields.size()) + " fields, not 2";
            return std::nullopt;
        }
        // The enum values are tried in turn, so m ends as the index of the limit; reaching
        // kReferenceMeasures means that no name matched.
        std::size_t m = 0;
        while (m < kReferenceMeasures &&
               record.fields[0] != referenceMeasureName(static_cast<ReferenceMeasure>(m)))
            ++m;
        if (m == kReferenceMeasures) {
            *error = where + ", column measure: unknown measure '" + record.fields[0] + "'";
            return std::nullopt;
        }
        // A slot already filled means that an earlier row gave this measure.
        if (limits.lower[m]) {
            *error = where + ", column measure: " + record.fields[0] + " is given twice";
            return std::nullopt;
        }
        double value = 0;
        if (!readNumber(record.fields[1], &value)) {
            *error = where + ", column lower_limit: not a number: '" + record.fields[1] + "'";
            return std::nullopt;
        }
        limits.lower[m] = value;
    }
    return limits;
}

std::string referenceFlagText(ReferenceFlag flag) {
    switch (flag) {
    case ReferenceFlag::NotJudged:
        return "NA";
    case ReferenceFlag::Below:
        return "below the reference range";
    case ReferenceFlag::Within:
        return "within the reference range";
    }
    return "NA";
}

double referenceValue(ReferenceMeasure measure, const SampleData& data, const SampleFigures& f) {
    switch (measure) {
    case ReferenceMeasure::SemenVolume:
        return valueOr(data.semenVolumeMl);
    case ReferenceMeasure::Concentration:
        return f.undilutedConcentration;
    case ReferenceMeasure::TotalNumber:
        return f.totalNumber;
    case ReferenceMeasure::TotalMotility:
        return f.whoTotalMotilityPct;
    case ReferenceMeasure::ProgressiveMotility:
        return f.whoProgressivePct;
    }
    return std::nan("");
}

ReferenceFlag referenceFlag(ReferenceMeasure measure, const SampleData& data,
                            const SampleFigures& figures, const ReferenceLimits& limits) {
    const std::optional<double>& limit = limits.lower[static_cast<std::size_t>(measure)];
    const double value = referenceValue(measure, data, figures);
    // NaN has to be caught here: it compares false with any limit, so the line below would report
    // it as Within.
    if (!limit || !std::isfinite(value))
        return ReferenceFlag::NotJudged;
    return value < *limit ? ReferenceFlag::Below : ReferenceFlag::Within;
}

} // namespace kestrin::batch
