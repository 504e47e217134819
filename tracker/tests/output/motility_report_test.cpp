/*
 * Compares the motility report with literal text: a table of tracks, the class percentages and
 * concentration, the recording data and the detection settings. Rows, classes, summary, settings,
 * video data and the average cell count are handed to formatMotilityReport ready-made, so the
 * tests cover formatting and not the analysis behind the numbers. The expected strings depend on
 * the defaults of TrackerSettings wherever a test does not set a field, so a changed default shows
 * up here as well.
 */
#include "motility_report.h"

#include <gtest/gtest.h>

namespace kestrin {
namespace {

// The summary of 2 tracks, one Mid and progressive, one Static, on a 640 x 480 frame with
// 50 cells per frame: field volume 2.1333 nL, so 23.4375 million cells/mL.
SampleSummary midAndStaticSummary() {
    // The low and rapid fields keep their defaults, which the expected report shows as 0.
    SampleSummary s;
    s.trackCount = 2;
    s.staticCount = 1;
    s.midCount = 1;
    s.motileCount = 1;
    s.progressiveCount = 1;
    s.staticPercent = 50;
    s.midPercent = 50;
    s.motilePercent = 50;
    s.progressivePercent = 50;
    // With 120 pixels per 100 micrometres, 640 x 480 pixels are 533.33 x 400 micrometres; times a
    // depth of 10 that is 2133333 cubic micrometres, or 2.1333 nL. Then 50 cells / 2.1333 nL gives
    // 23.4375 million per mL.
    s.fieldVolume = 2.1333333f;
    s.concentration = 23.4375f;
    return s;
}

VideoInfo video640() {
    // Width, height and the rate of 25 reach the expected report; the path and the last value do
    // not appear in it.
    return {"/data/s1.avi", 640, 480, 25, 250};
}

// These are the lines for default settings. The capitals inside words, as in DiAmetro and TamaNo,
// and the blank after the threshold are part of the expected bytes, so correcting the spelling
// here breaks the comparison.
const char* const kSettingsLines =
    "DiAmetro del elemento estructurante escala de grises: 11 pixeles\r\n"
    "DiAmetro del elemento estructurante imagen binaria: 5 pixeles\r\n"
    "Umbral utilizado para la binarizaciOn: 20 \r\n"
    "Area mInima de los objetos detectados: 15 pixeles\r\n"
    "Area mAxima de los objetos detectados: 150 pixeles\r\n"
    "Radio de influencia mAximo o radio de bUsqueda: 25 pixeles\r\n"
    "TamaNo del filtro de media mOvil para VAP y ALH: 5 valores\r\n";

TEST(MotilityReport, TwoTracksByteForByte) {
    // Each value times 100 in float, cut toward zero: 61.239f -> 6123.8999 -> 6123,
    // 45.678f -> 4567.8003 -> 4567, 74.59f -> 7458.9995 -> 7458 (cut, so 74.58 shows).
    const std::vector<TrackParameterRow> rows{
        {12, 3, 40, 61.239f, 50.5f, 45.678f, 74.59f, 90.45f, 82.46f, 1.5f, 12.25f},
        {15, 0, 99, 0, 0, 0, 0, 0, 0, 0, 0}};
    // Classes are matched to rows by position: the first entry is the TYPE of the track labelled
    // 12.
    const std::vector<MotilityClass> classes{MotilityClass::Mid, MotilityClass::Static};
    const SampleSummary summary = midAndStaticSummary();
    TrackerSettings settings;
    // The line break is a bare LF on purpose: the report must turn it into CR LF and pass the
    // other characters through as UTF-8.
    settings.sampleInfo = "Toro Nº 3\nmañana – 37 °C";
    const VideoInfo video = video640();

    // The literal is split after \xB1 and \xB0 because a hex escape takes in every hex digit that
    // follows, and the next characters, "a" and "C", are hex digits. The explicit std::string is
    // needed since two character pointers cannot be added.
    const std::string expected =
        std::string("LABEL\tFIRST\tLAST\tVCL\tVAP\tVSL\tLIN\tSTR\tWOB\tALH\tBCF\tTYPE\r\n"
                    "=1200/100\t=300/100\t=4000/100\t=6123/100\t=5050/100\t=4567/100\t"
                    "=7458/100\t=9045/100\t=8246/100\t=150/100\t=1225/100\tMid\r\n"
                    "=1500/100\t=0/100\t=9900/100\t=0/100\t=0/100\t=0/100\t"
                    "=0/100\t=0/100\t=0/100\t=0/100\t=0/100\tStatic\r\n"
                    "\r\n\r\nDETECTED 2 TRACKS\r\n\r\n"
                    "STATIC:   50.00 %  (1 cells)\r\n"
                    "LOW PROGRESSIVE:   0.00 %  (0 cells)\r\n"
                    "MID PROGRESSIVE:   50.00 %  (1 cells)\r\n"
                    "RAPID PROGRESSIVE:   0.00 %  (0 cells)\r\n\r\n"
                    "TOTAL MOTILITY:   50.00 % \r\n"
                    "PROGRESSIVE MOTILITY:   50.00 % \r\n\r\n"
                    "CONCENTRATION:   23.4375 million cells/mL\r\n\r\n"
                    "Objetivo: 20 x\r\n"
                    "Cantidad promedio de cElulas por cuadro: 50.00\r\n"
                    "Ancho de las imAgenes: 640 pixeles\r\n"
                    "Altura de las imAgenes: 480 pixeles\r\n"
                    "Tasa de adquisiciOn: 25 FPS\r\n"
                    "Longitud de la referencia de 100 micras: 120 pixeles\r\n"
                    "Profundidad de la cAmara: 10.00 micras\r\n"
                    "INFORMACION ADICIONAL: Toro N\xC2\xBA 3\r\nma\xC3\xB1"
                    "ana \xE2\x80\x93 37 \xC2\xB0"
                    "C\r\n\r\n") +
        kSettingsLines;
    EXPECT_EQ(formatMotilityReport({rows, classes, summary, settings, video, 50.0f}), expected);
}

TEST(MotilityReport, NoTracksHasTheHeaderAndASummaryOfZeros) {
    TrackerSettings settings;
    settings.objective = 40;
    settings.gridPixels = 96;
    settings.chamberDepth = 20.0f;
    // The two values of 96 in the expected text have different sources: the reference length is
    // gridPixels, the largest area follows from the element radius set here.
    setElementRadius(settings, 4); // 9 x 9 grey element, 5 x 5 opening, areas 9 ... 96
    const VideoInfo video{"/data/empty.avi", 320, 240, 30, 90};
    // With no sample information set, its line ends in two blanks after the colon.
    const std::string expected =
        "LABEL\tFIRST\tLAST\tVCL\tVAP\tVSL\tLIN\tSTR\tWOB\tALH\tBCF\tTYPE\r\n"
        "\r\n\r\nDETECTED 0 TRACKS\r\n\r\n"
        "STATIC:   0.00 %  (0 cells)\r\n"
        "LOW PROGRESSIVE:   0.00 %  (0 cells)\r\n"
        "MID PROGRESSIVE:   0.00 %  (0 cells)\r\n"
        "RAPID PROGRESSIVE:   0.00 %  (0 cells)\r\n\r\n"
        "TOTAL MOTILITY:   0.00 % \r\n"
        "PROGRESSIVE MOTILITY:   0.00 % \r\n\r\n"
        "CONCENTRATION:   0.0000 million cells/mL\r\n\r\n"
        "Objetivo: 40 x\r\n"
        "Cantidad promedio de cElulas por cuadro: 1.25\r\n"
        "Ancho de las imAgenes: 320 pixeles\r\n"
        "Altura de las imAgenes: 240 pixeles\r\n"
        "Tasa de adquisiciOn: 30 FPS\r\n"
        "Longitud de la referencia de 100 micras: 96 pixeles\r\n"
        "Profundidad de la cAmara: 20.00 micras\r\n"
        "INFORMACION ADICIONAL:  \r\n\r\n"
        "DiAmetro del elemento estructurante escala de grises: 9 pixeles\r\n"
        "DiAmetro del elemento estructurante imagen binaria: 5 pixeles\r\n"
        "Umbral utilizado para la binarizaciOn: 20 \r\n"
        "Area mInima de los objetos detectados: 9 pixeles\r\n"
        "Area mAxima de los objetos detectados: 96 pixeles\r\n"
        "Radio de influencia mAximo o radio de bUsqueda: 20 pixeles\r\n"
        "TamaNo del filtro de media mOvil para VAP y ALH: 5 valores\r\n";
    // The 1.25 cells per frame appear on their own line while the concentration stays 0, because
    // it is taken from the summary and not worked out again from the cell count.
    EXPECT_EQ(formatMotilityReport({{}, {}, SampleSummary{}, settings, video, 1.25f}), expected);
}

TEST(MotilityReport, TrackLinesFollowTheirRowsAfterADeletion) {
    // Labels 1, 2 and 4 are left: the formulas carry the gap, the class names follow the rows.
    // 9.99f is 9.98999977, but 100 * 9.99f rounds to 999.0 in float.
    const std::vector<TrackParameterRow> rows{{1, 0, 9, 80.0f, 0, 0, 0, 0, 0, 0, 0},
                                              {2, 1, 9, 30.0f, 0, 0, 0, 0, 0, 0, 0},
                                              {4, 2, 9, 9.99f, 0, 0, 0, 0, 0, 0, 0}};
    const std::vector<MotilityClass> classes{MotilityClass::Rapid, MotilityClass::Low,
                                             MotilityClass::Static};
    SampleSummary summary;
    summary.trackCount = 3;
    const std::string report =
        formatMotilityReport({rows, classes, summary, TrackerSettings{}, video640(), 0.0f});
    // The excerpt starts after the header's CR LF. It stops before the three CR LF pairs ahead of
    // DETECTED, the first of which ends the last track line, so the expected text closes with
    // "Static" and no line break.
    const auto header = report.find("\r\n") + 2;
    const auto lines = report.substr(header, report.find("\r\n\r\n\r\nDETECTED") - header);
    EXPECT_EQ(lines, "=100/100\t=0/100\t=900/100\t=8000/100\t=0/100\t=0/100\t=0/100\t=0/100\t"
                     "=0/100\t=0/100\t=0/100\tRapid\r\n"
                     "=200/100\t=100/100\t=900/100\t=3000/100\t=0/100\t=0/100\t=0/100\t=0/100\t"
                     "=0/100\t=0/100\t=0/100\tLow\r\n"
                     "=400/100\t=200/100\t=900/100\t=999/100\t=0/100\t=0/100\t=0/100\t=0/100\t"
                     "=0/100\t=0/100\t=0/100\tStatic");
    EXPECT_NE(report.find("DETECTED 3 TRACKS"), std::string::npos);
}

} // namespace
} // namespace kestrin
