/*
 * Adds up the fields of one sample and tests whether their cell counts agree. poolFields sums
 * counts, cells and volumes, derives the concentration from the sums, and passes the track counts
 * with their volumes to fieldAgreement. That function checks the input and picks one of two tests,
 * which rely on its checks and do none themselves.
 */
#include "sample_pool.h"

#include <cmath>
#include <cstdlib>

namespace kestrin::batch {
namespace {

constexpr double kNormal975 = 1.96; // the manual's two-sided 95 % bound
constexpr double kDisagreementChance = 0.05;

// The tolerance is relative, so rounding in the last digits does not push two equal fields into
// the dispersion test.
bool sameVolumes(const std::vector<double>& volumes) {
    for (const double v : volumes)
        if (std::fabs(v - volumes.front()) > 1e-9 * std::fabs(volumes.front()))
            return false;
    return true;
}

FieldAgreement twoReplicates(int first, int second) {
    FieldAgreement a;
    a.test = AgreementTest::TwoReplicates;
    a.difference = std::abs(first - second);
    // Counts of 100 and 130 give 1.96 * sqrt(230) = 29.7, rounded to 30; their difference of 30
    // still agrees, as only a larger one counts as disagreement.
    a.acceptableDifference =
        static_cast<int>(std::lround(kNormal975 * std::sqrt(static_cast<double>(first + second))));
    a.disagree = a.difference > a.acceptableDifference;
    return a;
}

FieldAgreement dispersion(const std::vector<int>& cells, const std::vector<double>& volumes) {
    FieldAgreement a;
    a.test = AgreementTest::Dispersion;
    double total = 0, volume = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        total += cells[i];
        volume += volumes[i];
    }
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // Each field is expected to hold its share by volume: 90 cells over volumes 1 and 2 give
        // 30 and 60. Total and volume must be positive, or this divides by zero.
        const double expected = total * volumes[i] / volume;
        a.chiSquare += (cells[i] - expected) * (cells[i] - expected) / expected;
    }
    a.degreesOfFreedom = static_cast<int>(cells.size()) - 1;
    // The upper tail of the chi-square distribution. Counts of 10, 20 and 30 in equal volumes give
    // chi-square 10 on 2 degrees of freedom and p = 0.007, so they disagree.
    a.pValue = 1.0 - regularizedLowerGamma(a.degreesOfFreedom / 2.0, a.chiSquare / 2.0);
    a.disagree = a.pValue < kDisagreementChance;
    return a;
}

} // namespace

double shareOfTracks(int count, int tracks) {
    return tracks > 0 ? 100.0 * count / tracks : std::nan("");
}

const char* agreementTestName(AgreementTest test) {
    switch (test) {
    case AgreementTest::None:
        return "not_tested";
    case AgreementTest::TwoReplicates:
        return "two_replicates";
    case AgreementTest::Dispersion:
        return "poisson_dispersion";
    }
    return "not_tested";
}

FieldAgreement fieldAgreement(const std::vector<int>& cells, const std::vector<double>& volumes) {
    int total = 0;
    for (const int n : cells)
        total += n;
    if (cells.size() < 2 || cells.size() != volumes.size() || total <= 0)
        return {};
    for (const double v : volumes)
        if (!(v > 0) || !std::isfinite(v))
            return {};
    if (cells.size() == 2 && sameVolumes(volumes))
        return twoReplicates(cells[0], cells[1]);
    return dispersion(cells, volumes);
}

PooledSample poolFields(const std::vector<FieldCounts>& fields) {
    PooledSample pool;
    std::vector<double> volumes;
    PooledCounts& c = pool.counts;
    for (const FieldCounts& field : fields) {
        const SampleSummary& s = field.summary;
        const WhoSummary& who = field.who;
        pool.cellsPerField.push_back(s.trackCount);
        volumes.push_back(field.volume);
        // Counts are summed, not percentages averaged: 10 of 20 and 10 of 80 make 20 %, not 31.25
        // %.
        c.tracks += s.trackCount;
        c.staticCount += s.staticCount;
        c.lowCount += s.lowCount;
        c.midCount += s.midCount;
        c.rapidCount += s.rapidCount;
        c.motileCount += s.lowCount + s.midCount + s.rapidCount;
        c.progressiveCount += s.progressiveCount;
        c.rapidProgressive += who.rapidProgressive;
        c.slowProgressive += who.slowProgressive;
        c.nonProgressive += who.nonProgressive;
        c.immotile += who.immotile;
        pool.cellsCounted += field.meanCellsPerFrame;
        pool.volume += field.volume;
    }
    const ConcentrationFigure figure = concentrationFigure(pool.cellsCounted, pool.volume);
    pool.concentration = figure.concentration;
    pool.interval = figure.interval;
    pool.agreement = fieldAgreement(pool.cellsPerField, volumes);

    CalibrationEvidence evidence;
    evidence.analysedFrames = 1;
    evidence.cellsAssessed = c.tracks;
    // The evidence is filled in only as far as the cell count needs, so warnings on other issues
    // are dropped.
    for (const CalibrationWarning& w : calibrationWarnings(evidence, TrackerSettings{}))
        if (w.issue == CalibrationIssue::FewCellsAssessed)
            pool.warnings.push_back(w);
    return pool;
}

} // namespace kestrin::batch
