#include "plot_files.h"
#include "result_plots.h"

#include <QBuffer>
#include <QByteArray>

namespace subpop {

namespace {

// Qt's PNG writer takes its compression level from the quality: (100 - quality) * 9 / 91,
// so 85 is level 1. The drawings are long runs of a few colours, which the fastest level
// packs nearly as well as the default one in a fraction of its time.
constexpr int kFastestCompression = 85;

} // namespace

std::string pngBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) ||
        !image.save(&buffer, "PNG", kFastestCompression))
        return {};
    return bytes.toStdString();
}

// The dendrogram goes out with its colour table: the encoder does not try every row filter
// on an image of a colour table, which on a wide dendrogram would take most of the time.
PlotFiles drawPlotFiles(const AnalyserState& state) {
    return {pngBytes(indexedDendrogramImage(state, kPlotFileScale)),
            pngBytes(silhouettePlotImage(state, kPlotFileScale))};
}

} // namespace subpop
