#include "plot_files.h"
#include "readable_plots.h"
#include "result_plots.h"

#include <QBuffer>
#include <QByteArray>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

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

QImage withInkTable(const QImage& picture, const PlotInks& inks) {
    constexpr int kMostShades = 64, kFewestShades = 16;
    const int room = 255 - static_cast<int>(inks.solid.size());
    const int shades = inks.smoothed.empty()
                           ? 0
                           : std::min(kMostShades, room / static_cast<int>(inks.smoothed.size()));
    if (picture.isNull() || (!inks.smoothed.empty() && shades < kFewestShades) || room < 0)
        return picture;
    const QRgb white = qRgb(255, 255, 255);
    QVector<QRgb> table = {white};
    for (const QRgb solid : inks.solid)
        table.push_back(solid | 0xFF000000u);
    for (const QRgb ink : inks.smoothed)
        for (int step = 1; step <= shades; ++step) {
            const auto shade = [&](int channel) {
                return static_cast<int>(std::lround(255.0 + (channel - 255.0) * step / shades));
            };
            table.push_back(qRgb(shade(qRed(ink)), shade(qGreen(ink)), shade(qBlue(ink))));
        }
    const auto nearest = [&table](QRgb colour) {
        int best = 0;
        long fewest = std::numeric_limits<long>::max();
        for (int i = 0; i < table.size(); ++i) {
            const long r = qRed(colour) - qRed(table[i]), g = qGreen(colour) - qGreen(table[i]),
                       b = qBlue(colour) - qBlue(table[i]);
            const long distance = r * r + g * g + b * b;
            if (distance < fewest) {
                fewest = distance;
                best = i;
            }
        }
        return static_cast<uchar>(best);
    };
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    QImage indexed(rgb.size(), QImage::Format_Indexed8);
    indexed.setColorTable(table);
    std::unordered_map<QRgb, uchar> known{{white | 0xFF000000u, 0}};
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        uchar* to = indexed.scanLine(y);
        // Mostly white, and long runs of one colour.
        QRgb last = 0xFF000000u | white;
        uchar lastIndex = 0;
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb colour = from[x] | 0xFF000000u;
            if (colour != last) {
                auto found = known.find(colour);
                if (found == known.end())
                    found = known.emplace(colour, nearest(colour)).first;
                last = colour;
                lastIndex = found->second;
            }
            to[x] = lastIndex;
        }
    }
    return indexed;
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
    return pngBytes(withInkTable(readableDendrogramPicture(state, plotFileFont(), kPlotFileScale),
                                 readableDendrogramInks(state)));
}

std::string silhouetteFilePng(const AnalyserState& state, PlotStyle style) {
    return pngBytes(silhouetteFilePicture(state, style));
}

PlotFiles drawPlotFiles(const AnalyserState& state, PlotStyle style) {
    return {dendrogramFilePng(state, style), silhouetteFilePng(state, style)};
}

} // namespace subpop
