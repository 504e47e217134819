#pragma once

#include "concentration.h"
#include "kinematics.h"
#include "progression.h"
#include "tracker_settings.h"

#include <array>
#include <string>
#include <vector>

namespace kestrin {

struct Track;

enum class MotilityClass { Static, Low, Mid, Rapid };

// "Static", "Low", "Mid" or "Rapid": the name stored, shown and reported.
const char* displayName(MotilityClass motilityClass);

struct ClassLimits {
    float staticLimit = 10.0f;
    float lowLimit = 45.0f;
    float midLimit = 75.0f;
};

// The class of a VCL by the four rules of the class table; a VCL equal to a limit belongs
// to the faster class. A VCL that meets no rule (NaN) is Static.
MotilityClass classify(float VCL, const ClassLimits& limits);

struct SampleSummary {
    int trackCount = 0; // tracks behind the class shares
    // Precise method: tracks too short to classify (tooShortToClassify), counted apart and
    // left out of trackCount and of every share; 0 with the standard method.
    int shortTrackCount = 0;
    int staticCount = 0;
    int lowCount = 0;
    int midCount = 0;
    int rapidCount = 0;
    int motileCount = 0;
    int progressiveCount = 0; // STR >= 80, any class
    float staticPercent = 0.0f;
    float lowPercent = 0.0f;
    float midPercent = 0.0f;
    float rapidPercent = 0.0f;
    float motilePercent = 0.0f;
    float progressivePercent = 0.0f;
    float fieldVolume = 0.0f;   // nanolitres
    float concentration = 0.0f; // million cells per mL
};

// label, first frame, last frame, VCL, VAP, VSL, LIN, STR, WOB, ALH, BCF
using TrackParameterRow = std::array<float, 11>;

struct MeasurementInput {
    KinematicsCalibration calibration;
    ClassLimits limits;
    int width = 0; // whole frame, pixels
    int height = 0;
    float chamberDepth = 10.0f; // micrometres
    float meanDetectionsPerFrame = 0.0f;
    MeasurementMethod method = MeasurementMethod::Standard; // precise: from exactPositions
    // The region of interest and the mean cells per frame inside it, for the region's own
    // concentration (the summary's concentration counts the whole frame).
    RegionOfInterest region;
    double cellsInRegionPerFrame = 0.0;
};

// Everything per track follows the order of the measured tracks.
struct Measurement {
    MeasurementMethod method = MeasurementMethod::Standard;
    std::vector<MotilityParameters> parameters;
    std::vector<TrackParameterRow> trackParameters;
    std::vector<MotilityClass> trackClasses; // of a short track: the class of its VCL
    std::vector<bool> shortTracks;           // left out of the class shares
    // The 1-s progression of each track, from the positions the method measures (whole pixels
    // for the standard method, the exact ones for the precise), for the WHO categories.
    std::vector<Progression> progression;
    float micronsPerPixel = 0.0f; // of the calibration the tracks were measured with
    SampleSummary summary;
    // The whole frame's and the region's concentration with the intervals of their counts;
    // unlike the summary's, also when there are no tracks.
    SampleConcentrations concentrations;
};

// The shortest track the precise method classifies, in seconds: the window of the moving
// average (2 averagingHalfWidth(fps) + 1 positions, 0.4 s). A shorter track has no averaged
// path of its own, and a fragment of a cell seen only that long says little of its class.
bool tooShortToClassify(std::size_t positions, int fps);

// Measures, classifies and counts every track and computes the sample totals. The
// slow-track rule uses limits.staticLimit (calibration.staticLimit is overridden) so that
// every Static track has all eight values 0. With the precise method the tracks too short to
// classify are measured but counted in shortTrackCount only, and the kinematics take the
// filled points as precise::measureTrack says. No tracks: everything empty and 0. A field
// volume of 0 (no frame size) leaves the concentration 0.
Measurement measureTracks(const std::vector<Track>& tracks, const MeasurementInput& input);

} // namespace kestrin
