#pragma once

#include "analyser_state.h"
#include "plot_files.h"
#include "report_figures.h"
#include "test_classification.h"

#include <string>

namespace subpop {

// The subpopulation report as the bytes of a PDF file (A4 landscape, as many pages as it
// takes): the number of clusters, the dendrogram and the silhouette plot as the window
// draws them, the table of clusters with the share of the pool and the mean and standard
// deviation of every clustered parameter, the share of every cluster in every sample as
// stacked bars and as a table, and the provenance lines. Every number comes from
// report_figures. The plots are the files' pictures in `style` (a readable dendrogram of
// several rows row by row, over pages as it needs). Empty when the PDF could not be made.
// Meant for at least two clusters.
std::string subpopulationPdf(const AnalyserState& state, const TestSide& tests,
                             const Provenance& provenance, PlotStyle style = PlotStyle::Readable);

} // namespace subpop
