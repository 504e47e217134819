/*
 * Turns measurement results into display strings and computes the upper ends of the frame and
 * track controls. The two format functions return a full set of texts, with a dash in every field
 * when there is nothing to show, while resultFieldTips builds the explanations from the class
 * limits. No results are stored between calls, so texts must be requested again after the tracks,
 * the measurement or the limits change.
 */
#include "results_panel.h"

#include <QObject>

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
    // The list fills the struct by position, one dash for each of its fifteen strings; a field
    // added without another entry would stay an empty string.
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
    // Four decimals keep small concentrations readable: 0.0123 would become 0.01 with fixed2.
    t.concentration = QString::number(double{s.concentration}, 'f', 4);
    return t;
}

TrackResultTexts formatTrackResults(const std::vector<Track>& tracks,
                                    const Measurement& measurement, int selectedTrack) {
    const auto i = static_cast<std::size_t>(selectedTrack);
    if (selectedTrack < 0 || i >= tracks.size() || i >= measurement.trackParameters.size())
        return {kNoValue, kNoValue, kNoValue, kNoValue, kNoValue, kNoValue,
                kNoValue, kNoValue, kNoValue, kNoValue, kNoValue, kNoValue};
    // Tracks, parameter rows and classes share one index. Columns 1 and 2 hold the first and last
    // frame, 3 to 10 the values from VCL to BCF, so a change in column order must be repeated
    // here.
    const TrackParameterRow& row = measurement.trackParameters[i];
    TrackResultTexts t;
    t.cellId = QString::number(tracks[i].label);
    // The class list is checked on its own: if it is shorter than the rows, only the type shows a
    // dash and the numbers still appear.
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

std::vector<ResultFieldTip> resultFieldTips(const ClassLimits& limits) {
    const QString um = QString::fromUtf8("\u00b5m");
    const QString speed = um + "/s";
    // The default format drops trailing zeros, so a limit of 25 reads 25 and 12.5 reads 12.5.
    const auto limit = [](float value) { return QString::number(double{value}); };
    // With limits 10, 25 and 50 the bands read below 10, 10 to 25, 25 to 50, and 50 or more;
    // motile starts at 10 and so spans the last three.
    const QString staticBand = QObject::tr("VCL below %1 %2").arg(limit(limits.staticLimit), speed);
    const QString lowBand = QObject::tr("VCL from %1 to %2 %3")
                                .arg(limit(limits.staticLimit), limit(limits.lowLimit), speed);
    const QString midBand = QObject::tr("VCL from %1 to %2 %3")
                                .arg(limit(limits.lowLimit), limit(limits.midLimit), speed);
    const QString rapidBand =
        QObject::tr("VCL of %1 %2 or more").arg(limit(limits.midLimit), speed);
    const QString motileBand =
        QObject::tr("VCL of %1 %2 or more").arg(limit(limits.staticLimit), speed);
    const QString progressive = QObject::tr("STR of 80 % or more");
    const auto count = [](const QString& what) {
        return QObject::tr("Tracks with %1 (cells)").arg(what);
    };
    const auto share = [](const QString& what) {
        // The closing percent sign has no digit after it, so arg leaves it as text and replaces
        // only %1.
        return QObject::tr("Share of the tracks with %1 (%)").arg(what);
    };
    return {
        {"info_nStatic", count(staticBand)},
        {"info_pStatic", share(staticBand)},
        {"info_nLow", count(lowBand)},
        {"info_pLow", share(lowBand)},
        {"info_nMid", count(midBand)},
        {"info_pMid", share(midBand)},
        {"info_nRapid", count(rapidBand)},
        {"info_pRapid", share(rapidBand)},
        {"info_nTotalMotile", count(motileBand)},
        {"info_pTotalMotile", share(motileBand)},
        {"info_nProgMotile", count(progressive)},
        {"info_pProgMotile", share(progressive)},
        {"info_totalTracks", QObject::tr("Tracks measured (cells)")},
        {"info_density2D", QObject::tr("Mean cells detected per frame (cells/frame)")},
        {"info_Concentration", QObject::tr("Concentration (million cells/mL)")},
        {"info_type", QObject::tr("Motility class of the track, by its VCL")},
        {"info_firstF", QObject::tr("First frame of the track (frame number, from 0)")},
        {"info_lastF", QObject::tr("Last frame of the track (frame number, from 0)")},
        {"info_vcl", QObject::tr("Curvilinear velocity VCL (%1)").arg(speed)},
        {"info_vap", QObject::tr("Average path velocity VAP (%1)").arg(speed)},
        {"info_vsl", QObject::tr("Straight-line velocity VSL (%1)").arg(speed)},
        {"info_lin", QObject::tr("Linearity LIN = 100 VSL / VCL (%)")},
        {"info_str", QObject::tr("Straightness STR = 100 VSL / VAP (%)")},
        {"info_wob", QObject::tr("Wobble WOB = 100 VAP / VCL (%)")},
        {"info_alh", QObject::tr("Amplitude of lateral head displacement ALH (%1)").arg(um)},
        {"info_bcf", QObject::tr("Beat-cross frequency BCF (Hz)")},
    };
}

int frameControlMaximum(int framesRead) {
    return framesRead >= 2 ? framesRead - 1 : 0;
}

int trackSelectorMaximum(int trackCount) {
    // With no tracks this still gives 0, an index that formatTrackResults answers with dashes.
    return trackCount >= 2 ? trackCount - 1 : 0;
}

int frameOfTrackEnd(const Track& track, int offset, int framesRead) {
    // The inner max keeps the upper bound from falling below 0, as clamp requires: last frame 95
    // plus offset 10 in 100 frames gives 99, and no frames gives 0.
    return std::clamp(track.lastFrame + offset, 0, std::max(framesRead - 1, 0));
}

} // namespace kestrin
