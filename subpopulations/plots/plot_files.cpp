#include "plot_files.h"
#include "result_plots.h"

#include <QBuffer>
#include <QByteArray>
#include <QVector>

#include <algorithm>

namespace subpop {

namespace {

// Index of `colour` in `table`, added when new; -1 when the table is full.
int colourIndex(QVector<QRgb>& table, QRgb colour) {
    const auto found = std::find(table.cbegin(), table.cend(), colour);
    if (found != table.cend())
        return static_cast<int>(found - table.cbegin());
    if (table.size() == 256)
        return -1;
    table.push_back(colour);
    return table.size() - 1;
}

// The 8-bit blue-green-red picture with a colour table, or a null image when it has more
// than 256 colours. The drawings have a handful of colours in long runs, so the colour of
// the pixel before is nearly always the one again.
QImage withColourTable(const cv::Mat& bgr) {
    QImage indexed(bgr.cols, bgr.rows, QImage::Format_Indexed8);
    QVector<QRgb> table;
    cv::Vec3b previous;
    int previousIndex = -1;
    for (int y = 0; y < bgr.rows; ++y) {
        const cv::Vec3b* in = bgr.ptr<cv::Vec3b>(y);
        uchar* out = indexed.scanLine(y);
        for (int x = 0; x < bgr.cols; ++x) {
            if (previousIndex < 0 || in[x] != previous) {
                previous = in[x];
                previousIndex = colourIndex(table, qRgb(previous[2], previous[1], previous[0]));
                if (previousIndex < 0)
                    return {};
            }
            out[x] = static_cast<uchar>(previousIndex);
        }
    }
    indexed.setColorTable(table);
    return indexed;
}

} // namespace

// Qt's PNG writer takes its compression level from the quality: (100 - quality) * 9 / 91,
// so 85 is level 1. The drawings are long runs of a few colours, which the fastest level
// packs nearly as well as the default one in a fraction of its time.
constexpr int kFastestCompression = 85;

std::string pngBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) ||
        !image.save(&buffer, "PNG", kFastestCompression))
        return {};
    return bytes.toStdString();
}

// A picture of at most 256 colours goes out with a colour table: a third of the data, and
// the encoder does not try every row filter on it, which on a wide dendrogram takes most of
// the time. The pixels read back the same either way.
std::string pngBytes(const cv::Mat& bgr) {
    if (bgr.empty() || bgr.type() != CV_8UC3)
        return {};
    const QImage indexed = withColourTable(bgr);
    return pngBytes(indexed.isNull() ? matToImage(bgr) : indexed);
}

PlotFiles drawPlotFiles(const AnalyserState& state) {
    return {pngBytes(dendrogramCanvas(state, kPlotFileScale)),
            pngBytes(silhouettePlotImage(state, kPlotFileScale))};
}

} // namespace subpop
