#include "results_panel.h"

#include <algorithm>

namespace kestrin {
namespace {

const QString kNoValue = QStringLiteral("-");

QString fixed2(float value) {
    return QString::number(double{value}, 'f', 2);
}

} // namespace

GlobalResultTexts formatGlobalResults(const SampleSummary& s, float meanDetectionsPerFrame,
                                      bool hasTracks) {
    if (!hasTracks)
        return {kNoValue, kNoValue, kNoValue, kNoValue, kNoValue, kNoValue, kNoValue, kNoValue,
                kNoValue, kNoValue, kNoValue, kNoValue, kNoValue, kNoValue, kNoValue};
    GlobalResultTexts t;
    t.nStatic = QString::number(s.staticCount);
    t.nLow = QString::number(s.lowCount);
    t.nMid = QString::number(s.midCount);
    t.nRapid = QString::number(s.rapidCount);
    t.nTotalMotile = QString::number(s.motileCount);
    t.nProgMotile = QString::number(s.progressiveCount);
    t.totalTracks = QString::number(s.trackCount);
    t.pStatic = fixed2(s.staticPercent);
    t.pLow = fixed2(s.lowPercent);
    t.pMid = fixed2(s.midPercent);
    t.pRapid = fixed2(s.rapidPercent);
    t.pTotalMotile = fixed2(s.motilePercent);
    t.pProgMotile = fixed2(s.progressivePercent);
    t.density2D = fixed2(meanDetectionsPerFrame);
    t.concentration = QString::number(double{s.concentration}, 'f', 4);
    return t;
}

TrackResultTexts formatTrackResults(const std::vector<Track>& tracks,
                                    const Measurement& measurement, int selectedTrack) {
    const auto i = static_cast<std::size_t>(selectedTrack);
    if (selectedTrack < 0 || i >= tracks.size() || i >= measurement.trackParameters.size())
        return {kNoValue, kNoValue, kNoValue, kNoValue, kNoValue, kNoValue,
                kNoValue, kNoValue, kNoValue, kNoValue, kNoValue, kNoValue};
    const TrackParameterRow& row = measurement.trackParameters[i];
    TrackResultTexts t;
    t.cellId = QString::number(tracks[i].label);
    t.type = i < measurement.trackClasses.size()
                 ? QString::fromLatin1(displayName(measurement.trackClasses[i]))
                 : kNoValue;
    t.firstF = QString::number(static_cast<int>(row[1]));
    t.lastF = QString::number(static_cast<int>(row[2]));
    t.vcl = fixed2(row[3]);
    t.vap = fixed2(row[4]);
    t.vsl = fixed2(row[5]);
    t.lin = fixed2(row[6]);
    t.str = fixed2(row[7]);
    t.wob = fixed2(row[8]);
    t.alh = fixed2(row[9]);
    t.bcf = fixed2(row[10]);
    return t;
}

int frameControlMaximum(int framesRead) {
    return framesRead >= 2 ? framesRead - 1 : 0;
}

int trackSelectorMaximum(int trackCount) {
    return trackCount >= 2 ? trackCount - 1 : 0;
}

int frameOfTrackEnd(const Track& track, int offset, int framesRead) {
    return std::clamp(track.lastFrame + offset, 0, std::max(framesRead - 1, 0));
}

} // namespace kestrin
