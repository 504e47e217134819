#pragma once

#include "classification.h"
#include "tracking.h"

#include <QString>

#include <vector>

namespace kestrin {

// Texts of the "Global parameters" group; every field is "-" when there are no tracks.
struct GlobalResultTexts {
    QString nStatic, nLow, nMid, nRapid, nTotalMotile, nProgMotile, totalTracks;
    QString pStatic, pLow, pMid, pRapid, pTotalMotile, pProgMotile;
    QString density2D;     // cells per frame, 2 decimals
    QString concentration; // million cells per mL, 4 decimals
};
GlobalResultTexts formatGlobalResults(const SampleSummary& summary, float meanDetectionsPerFrame,
                                      bool hasTracks);

// Texts of the individual group for one track; every field is "-" when `selectedTrack` is not
// a track with a measured row (in particular when there are no tracks).
struct TrackResultTexts {
    QString cellId, type, firstF, lastF;
    QString vcl, vap, vsl, lin, str, wob, alh, bcf; // 2 decimals
};
TrackResultTexts formatTrackResults(const std::vector<Track>& tracks,
                                    const Measurement& measurement, int selectedTrack);

// The tooltip of each result field, by the field's object name: what it holds and its unit,
// with the class limits the tracks are classed by.
struct ResultFieldTip {
    const char* field;
    QString text;
};
std::vector<ResultFieldTip> resultFieldTips(const ClassLimits& limits);

// Upper end of the frame controls: framesRead - 1, or 0 with fewer than two frames.
int frameControlMaximum(int framesRead);
// Upper end of the track selector: tracks - 1, or 0 with fewer than two tracks.
int trackSelectorMaximum(int trackCount);
// The frame that shows the end of a track, lastFrame + offset clamped into 0 ... framesRead - 1.
int frameOfTrackEnd(const Track& track, int offset, int framesRead);

} // namespace kestrin
