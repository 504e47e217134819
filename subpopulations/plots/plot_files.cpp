#include "plot_files.h"
#include "readable_plots.h"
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

std::optional<PlotStyle> plotStyleNamed(const std::string& name) {
    if (name == "readable")
        return PlotStyle::Readable;
    if (name == "classic")
        return PlotStyle::Classic;
    return std::nullopt;
}

std::vector<QImage> dendrogramFileRows(const AnalyserState& state, PlotStyle style) {
    if (style == PlotStyle::Classic)
        return {indexedDendrogramImage(state, kPlotFileScale)};
    return readableDendrogramRows(state, plotFileFont(), kPlotFileScale);
}

QImage silhouetteFilePicture(const AnalyserState& state, PlotStyle style) {
    if (style == PlotStyle::Classic)
        return silhouettePlotImage(state, kPlotFileScale);
    return readableSilhouettePlot(state, plotFileFont(), kPlotFileScale);
}

// The classic dendrogram goes out with its colour table: the encoder does not try every row
// filter on an image of a colour table, which on a wide dendrogram would take most of the
// time.
std::string dendrogramFilePng(const AnalyserState& state, PlotStyle style) {
    if (style == PlotStyle::Classic)
        return pngBytes(indexedDendrogramImage(state, kPlotFileScale));
    return pngBytes(readableDendrogramPicture(state, plotFileFont(), kPlotFileScale));
}

std::string silhouetteFilePng(const AnalyserState& state, PlotStyle style) {
    return pngBytes(silhouetteFilePicture(state, style));
}

PlotFiles drawPlotFiles(const AnalyserState& state, PlotStyle style) {
    return {dendrogramFilePng(state, style), silhouetteFilePng(state, style)};
}

} // namespace subpop
