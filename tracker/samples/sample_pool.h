#pragma once

#include "calibration_guards.h"
#include "classification.h"
#include "concentration.h"
#include "count_interval.h"
#include "who_categories.h"

#include <string>
#include <vector>

// The fields of one sample pooled into the sample's own figures.
namespace kestrin::batch {

// One field as its own analysis counted it.
struct FieldCounts {
    std::string name;             // the video as given
    SampleSummary summary;        // the tracker's classes and the field's concentration
    WhoSummary who;               // the WHO categories of the same tracks
    double meanCellsPerFrame = 0; // the cells behind the field's concentration
    // Nanolitres. The summary's own volume is 0 for a field without tracks, yet that field's
    // volume was looked at all the same.
    double volume = 0;
};

// The counts of the tracks of all fields, and their shares of all tracks (NaN for no tracks).
struct PooledCounts {
    int tracks = 0;
    int staticCount = 0, lowCount = 0, midCount = 0, rapidCount = 0;
    int motileCount = 0;      // Low, Mid and Rapid
    int progressiveCount = 0; // STR >= 80, any class
    int rapidProgressive = 0, slowProgressive = 0, nonProgressive = 0, immotile = 0;
};

// The share of `count` in `tracks` tracks, in %; NaN for no tracks.
double shareOfTracks(int count, int tracks);

// The manual's replicate check of the fields' cell counts against a Poisson spread.
enum class AgreementTest {
    None,          // fewer than two fields, or no cells: nothing to compare
    TwoReplicates, // two fields of one volume: the difference against the acceptable difference
    Dispersion,    // more fields, or other volumes: the Poisson dispersion (chi-square) test
};

// "not_tested", "two_replicates", "poisson_dispersion".
const char* agreementTestName(AgreementTest test);

struct FieldAgreement {
    AgreementTest test = AgreementTest::None;
    // TwoReplicates: |n1 - n2| and round(1.96 sqrt(n1 + n2)), the manual's acceptable
    // difference for that sum; the fields disagree when the difference exceeds it.
    int difference = 0;
    int acceptableDifference = 0;
    // Dispersion: sum of (n_i - e_i)^2 / e_i with e_i the pooled count shared by field
    // volume, its k - 1 degrees of freedom and the chance of a spread at least as wide; the
    // fields disagree when that chance is below 5 %.
    double chiSquare = 0;
    int degreesOfFreedom = 0;
    double pValue = 0;
    bool disagree = false;
};

// The agreement of the cell counts of fields with the given volumes (same order, same size;
// volumes in any one unit, all positive for the dispersion test).
FieldAgreement fieldAgreement(const std::vector<int>& cells, const std::vector<double>& volumes);

struct PooledSample {
    std::vector<int> cellsPerField; // tracks of each field, in the order given
    PooledCounts counts;
    double cellsCounted = 0; // the fields' mean cells per frame, summed
    double volume = 0;       // the fields' volumes summed, nanolitres
    // concentrationFigure of cellsCounted over volume, as a field's own: million per mL and the
    // exact 95 % interval of the pooled count; NaN without volume.
    double concentration = 0;
    CountInterval interval;
    FieldAgreement agreement;
    // The tracker's warning of too few cells for the class shares, judged on the pooled
    // tracks; empty when there are enough.
    std::vector<CalibrationWarning> warnings;
};

PooledSample poolFields(const std::vector<FieldCounts>& fields);

} // namespace kestrin::batch
