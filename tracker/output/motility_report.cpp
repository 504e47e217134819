/*
 * Builds the whole motility report as one string, with a table of tracks first and the sample's
 * figures and settings after it. Small helpers each return one block of text, and
 * formatMotilityReport joins them in the order they appear in the report. The percentages and
 * counts come ready-made from the summary; nothing is recomputed from the rows here.
 */
#include "motility_report.h"

#include "outside_text.h"
#include "text_format.h"

namespace kestrin {
namespace {

using common::formatted;

// Every column goes through the formula, whole numbers included: a label of 7 becomes =700/100.
// The tab after each value puts the class name in the last column, under TYPE.
std::string trackLine(const TrackParameterRow& row, const char* className) {
    std::string line;
    // The spreadsheet shows value * 100 cut toward zero, over 100: 45.678 gives =4567/100.
    for (const float value : row)
        line += formatted("=%d/100\t", static_cast<int>(100 * value));
    return line + className + "\n";
}

std::string classCounts(const SampleSummary& s) {
    return formatted("STATIC:   %.2f %%  (%d cells)\n", double{s.staticPercent}, s.staticCount) +
           formatted("LOW PROGRESSIVE:   %.2f %%  (%d cells)\n", double{s.lowPercent}, s.lowCount) +
           formatted("MID PROGRESSIVE:   %.2f %%  (%d cells)\n", double{s.midPercent}, s.midCount) +
           formatted("RAPID PROGRESSIVE:   %.2f %%  (%d cells)\n\n", double{s.rapidPercent},
                     s.rapidCount);
}

std::string sampleTotals(const SampleSummary& s) {
    return formatted("TOTAL MOTILITY:   %.2f %% \n", double{s.motilePercent}) +
           formatted("PROGRESSIVE MOTILITY:   %.2f %% \n\n", double{s.progressivePercent}) +
           formatted("CONCENTRATION:   %.4f million cells/mL\n\n", double{s.concentration});
}

// The sample information is joined on as a string and is not part of a format text, so a percent
// sign in it is not read as a conversion.
std::string acquisition(const ReportInput& in) {
    const TrackerSettings& st = in.settings;
    return formatted("Objetivo: %d x\n", st.objective) +
           formatted("Cantidad promedio de cElulas por cuadro: %.2f\n",
                     double{in.meanDetectionsPerFrame}) +
           formatted("Ancho de las imAgenes: %d pixeles\n", in.video.width) +
           formatted("Altura de las imAgenes: %d pixeles\n", in.video.height) +
           formatted("Tasa de adquisiciOn: %d FPS\n", in.video.fps) +
           formatted("Longitud de la referencia de 100 micras: %d pixeles\n", st.gridPixels) +
           formatted("Profundidad de la cAmara: %.2f micras\n", double{st.chamberDepth}) +
           "INFORMACION ADICIONAL: " +
           common::tabSeparatedText(st.sampleInfo, common::LineBreaks::Keep) + "\n\n";
}

// Only the precise method names itself; the report of the other stays as it always was.
std::string methodLine(const TrackerSettings& st) {
    if (st.method != MeasurementMethod::Precise)
        return {};
    return "MEtodo de mediciOn: preciso (posiciones subpIxel, asignaciOn global)\n";
}

// The first element is set by its radius and reported as a diameter, so a radius of 7 prints 15;
// the second is already stored as a size and is printed unchanged. The 5 of the moving average is
// fixed text and follows no setting.
std::string detectionSettings(const TrackerSettings& st) {
    return formatted("DiAmetro del elemento estructurante escala de grises: %d pixeles\n",
                     2 * st.elementRadius + 1) +
           formatted("DiAmetro del elemento estructurante imagen binaria: %d pixeles\n",
                     st.openingElementSize) +
           formatted("Umbral utilizado para la binarizaciOn: %d \n", st.threshold) +
           formatted("Area mInima de los objetos detectados: %d pixeles\n", st.minArea) +
           formatted("Area mAxima de los objetos detectados: %d pixeles\n", st.maxArea) +
           formatted("Radio de influencia mAximo o radio de bUsqueda: %d pixeles\n",
                     st.searchRadius) +
           "TamaNo del filtro de media mOvil para VAP y ALH: 5 valores\n" + methodLine(st);
}

} // namespace

std::string formatMotilityReport(const ReportInput& input) {
    std::string text = "LABEL\tFIRST\tLAST\tVCL\tVAP\tVSL\tLIN\tSTR\tWOB\tALH\tBCF\tTYPE\n";
    for (std::size_t i = 0; i < input.trackParameters.size(); ++i) {
        // A row without a matching class is still printed, with its TYPE cell empty.
        const char* className =
            i < input.trackClasses.size() ? displayName(input.trackClasses[i]) : "";
        text += trackLine(input.trackParameters[i], className);
    }
    // This number is the summary's own count, not the number of rows printed above, so the caller
    // must pass rows and summary from the same analysis.
    text += formatted("\n\nDETECTED %d TRACKS\n\n", input.summary.trackCount);
    text += classCounts(input.summary) + sampleTotals(input.summary);
    text += acquisition(input) + detectionSettings(input.settings);
    // Line ends are converted once, over the joined text, which is why the helpers end their lines
    // with a plain \n.
    return common::withCrLf(text);
}

} // namespace kestrin
