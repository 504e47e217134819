/*
 * Turns tracks into per-track motility figures and the class shares of a sample. measureTracks
 * measures each track by the chosen method, classifies its VCL, and appends one entry per track to
 * parallel vectors, so an index means the same track in each of them. The counts gather in the
 * shared summary during the loop, and computeTotals derives percentages and concentration from
 * them afterwards. Tracks too short for the precise method keep their entries but stay out of
 * those counts.
 */
#include "classification.h"

#include "precise_kinematics.h"
#include "tracking.h"

namespace kestrin {

namespace {

TrackParameterRow parameterRow(const Track& track, const MotilityParameters& m) {
    return {static_cast<float>(track.label),
            static_cast<float>(track.firstFrame),
            static_cast<float>(track.lastFrame),
            m.VCL,
            m.VAP,
            m.VSL,
            m.LIN,
            m.STR,
            m.WOB,
            m.ALH,
            m.BCF};
}

void count(SampleSummary& summary, MotilityClass motilityClass, float STR) {
    summary.trackCount += 1;
    switch (motilityClass) {
    case MotilityClass::Static:
        summary.staticCount += 1;
        break;
    case MotilityClass::Low:
        summary.lowCount += 1;
        break;
    case MotilityClass::Mid:
        summary.midCount += 1;
        break;
    case MotilityClass::Rapid:
        summary.rapidCount += 1;
        break;
    }
    // Tested apart from the class, so a track can add to both rapidCount and progressiveCount; the
    // progressive share is not a fifth class. A NaN STR fails the test and is not counted.
    if (STR >= 80.0f) {
        summary.progressiveCount += 1;
    }
}

// The measured positions of a track, or its whole-pixel ones when it has no others.
std::vector<cv::Point2d> exactPathOf(const Track& track) {
    std::vector<cv::Point2d> path;
    path.reserve(track.positions.size());
    // The exact positions are used only when there is one for each whole-pixel position. A partial
    // list would give a path whose length no longer matches track.positions.
    if (track.exactPositions.size() == track.positions.size()) {
        path.assign(track.exactPositions.begin(), track.exactPositions.end());
    } else {
        path.assign(track.positions.begin(), track.positions.end());
    }
    return path;
}

MotilityParameters parametersOf(const Track& track, const KinematicsCalibration& calibration,
                                MeasurementMethod method) {
    if (method == MeasurementMethod::Precise) {
        return precise::measureTrack(exactPathOf(track), track.filled, calibration);
    }
    return measureTrack(track.positions, calibration);
}

// (count * 100) in integers, the division in floating point.
float percentOf(int count, int trackCount) {
    // trackCount must not be 0, which the early return of computeTotals ensures. 1 of 3 tracks
    // gives 100 / 3 = 33.33. The product is an int, so count must stay below about 21 million.
    return static_cast<float>(count * 100) / static_cast<float>(trackCount);
}

void computeTotals(SampleSummary& summary, const MeasurementInput& input) {
    // Without counted tracks the percentages would divide by zero. Leaving here also keeps
    // fieldVolume and concentration at 0, even when cells were detected.
    if (summary.trackCount <= 0) {
        return;
    }
    summary.motileCount = summary.lowCount + summary.midCount + summary.rapidCount;

    summary.fieldVolume = fieldVolumeOf(input.width, input.height,
                                        input.calibration.micronsPerPixel, input.chamberDepth);
    // Cells per nanolitre are million cells per millilitre.
    summary.concentration =
        summary.fieldVolume > 0.0f ? input.meanDetectionsPerFrame / summary.fieldVolume : 0.0f;

    // Short tracks are not in n, so the four class shares add up to 100, apart from rounding, over
    // the classified tracks alone.
    const int n = summary.trackCount;
    summary.motilePercent = percentOf(summary.motileCount, n);
    summary.progressivePercent = percentOf(summary.progressiveCount, n);
    summary.staticPercent = percentOf(summary.staticCount, n);
    summary.lowPercent = percentOf(summary.lowCount, n);
    summary.midPercent = percentOf(summary.midCount, n);
    summary.rapidPercent = percentOf(summary.rapidCount, n);
}

} // namespace

const char* displayName(MotilityClass motilityClass) {
    switch (motilityClass) {
    case MotilityClass::Static:
        return "Static";
    case MotilityClass::Low:
        return "Low";
    case MotilityClass::Mid:
        return "Mid";
    case MotilityClass::Rapid:
        return "Rapid";
    }
    return "Static";
}

bool tooShortToClassify(std::size_t positions, int fps) {
    // A track exactly as long as the window is long enough: with a half width of 10, 21 positions
    // pass and 20 are too short.
    return positions < static_cast<std::size_t>(2 * averagingHalfWidth(fps) + 1);
}

MotilityClass classify(float VCL, const ClassLimits& limits) {
    // Each rule on its own; with ordered limits exactly one holds for a finite VCL.
    if (VCL >= limits.midLimit) {
        return MotilityClass::Rapid;
    }
    // With the default limits 10, 45 and 75, a VCL of 45 is Mid and 44.9 falls through to Low.
    if (limits.lowLimit <= VCL && VCL < limits.midLimit) {
        return MotilityClass::Mid;
    }
    if (limits.staticLimit <= VCL && VCL < limits.lowLimit) {
        return MotilityClass::Low;
    }
    // Reached below staticLimit, and by NaN, for which each comparison above is false.
    return MotilityClass::Static;
}

namespace {

Progression progressionOfTrack(const Track& track, const MeasurementInput& input) {
    const std::vector<cv::Point2d> path =
        input.method == MeasurementMethod::Precise
            ? exactPathOf(track)
            : std::vector<cv::Point2d>(track.positions.begin(), track.positions.end());
    return progressionOf(path, input.calibration.fps, input.calibration.micronsPerPixel);
}

} // namespace

Measurement measureTracks(const std::vector<Track>& tracks, const MeasurementInput& input) {
    Measurement result;
    result.micronsPerPixel = input.calibration.micronsPerPixel;
    result.progression.reserve(tracks.size());
    KinematicsCalibration calibration = input.calibration;
    // Set before the loop so that the kinematics and classify share one static threshold; with two
    // different ones a track could be Static yet keep nonzero values.
    calibration.staticLimit = input.limits.staticLimit;

    result.parameters.reserve(tracks.size());
    result.trackParameters.reserve(tracks.size());
    result.trackClasses.reserve(tracks.size());
    result.method = input.method;
    for (const Track& track : tracks) {
        const MotilityParameters m = parametersOf(track, calibration, input.method);
        const MotilityClass motilityClass = classify(m.VCL, input.limits);
        const bool tooShort = input.method == MeasurementMethod::Precise &&
                              tooShortToClassify(track.positions.size(), calibration.fps);
        result.parameters.push_back(m);
        result.trackParameters.push_back(parameterRow(track, m));
        result.trackClasses.push_back(motilityClass);
        result.shortTracks.push_back(tooShort);
        // Only the counting is skipped for a short track; leaving out a push_back as well would
        // shift the vectors against the track order.
        if (tooShort) {
            result.summary.shortTrackCount += 1;
        } else {
            count(result.summary, motilityClass, m.STR);
        }
        result.progression.push_back(progressionOfTrack(track, input));
    }
    computeTotals(result.summary, input);
    result.concentrations = sampleConcentrations(
        input.meanDetectionsPerFrame, input.width, input.height, input.region,
        input.cellsInRegionPerFrame, input.calibration.micronsPerPixel, input.chamberDepth);
    return result;
}

} // namespace kestrin
