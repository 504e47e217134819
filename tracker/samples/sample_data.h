#pragma once

#include "sample_pool.h"

#include <array>
#include <optional>
#include <string>

// A sample's own data, what follows from it and the reference limits it is set against.
namespace kestrin::batch {

// What the lab records of a sample, once per sample. Unset numbers were not given.
struct SampleData {
    std::string id;
    std::optional<double> dilution; // the factor: 1:2 as 2, 1 for a neat sample
    std::optional<double> semenVolumeMl;
    std::optional<double> chamberDepthUm;
    std::string collected; // ISO 8601 date-time as written
    std::optional<double> abstinenceDays;
    std::string operatorName;
    std::string notes;
};

// What follows from the pooled fields and the sample's data; NaN where undefined: the
// undiluted concentration needs the dilution, the totals the semen volume as well.
struct SampleFigures {
    double whoProgressivePct = 0;      // rapid and slow progressive, % of the tracks
    double whoTotalMotilityPct = 0;    // progressive and non-progressive, % of the tracks
    double undilutedConcentration = 0; // million per mL: concentration x dilution
    double totalNumber = 0;            // million per ejaculate: undiluted x semen volume
    double totalMotile = 0;            // million: total number x total motility
    double totalProgressive = 0;       // million: total number x progressive motility
};

SampleFigures sampleFigures(const PooledSample& pool, const SampleData& data);

enum class ReferenceMeasure {
    SemenVolume,         // mL
    Concentration,       // million per mL, undiluted
    TotalNumber,         // million per ejaculate
    TotalMotility,       // % progressive and non-progressive
    ProgressiveMotility, // % progressive
};
constexpr std::size_t kReferenceMeasures = 5;

// The name of a measure in a limits file: "semen_volume_ml", "concentration_M_per_mL",
// "total_number_M", "total_motility_pct", "progressive_motility_pct".
const char* referenceMeasureName(ReferenceMeasure measure);

struct ReferenceLimits {
    std::string source;
    std::array<std::optional<double>, kReferenceMeasures> lower; // none: not judged
};

// The lower fifth centiles published with the WHO laboratory manual, 6th edition (2021):
// semen volume 1.4 mL, concentration 16 M/mL, total number 39 M, total motility 42 %,
// progressive motility 30 %.
ReferenceLimits whoSixthEditionLimits();

// A lab's own limits: CSV with the header "measure,lower_limit" and one row per measure, each
// at most once; a measure left out is not judged. Empty, with `error` naming the row, for an
// unknown measure, a repeated one or a limit that is not a finite number.
std::optional<ReferenceLimits> parseReferenceLimits(const std::string& text,
                                                    const std::string& source, std::string* error);

enum class ReferenceFlag { NotJudged, Below, Within };

// "below the reference range", "within the reference range"; NA when not judged.
std::string referenceFlagText(ReferenceFlag flag);

// The sample's value of a measure (NaN when undefined) against the limit: below when
// strictly less; not judged without a limit or a value.
double referenceValue(ReferenceMeasure measure, const SampleData& data, const SampleFigures& f);
ReferenceFlag referenceFlag(ReferenceMeasure measure, const SampleData& data,
                            const SampleFigures& figures, const ReferenceLimits& limits);

} // namespace kestrin::batch
