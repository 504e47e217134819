#include "plot_files.h"
#include "readable_plots.h"
#include "result_plots.h"

#include <QBuffer>
#include <QByteArray>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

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
    // The colours met so far, each in the slot of its hash (a later one takes the slot). Raw
    // pointers, so that the stores of indices, which may alias anything, do not make the
    // compiler reload the loop's state from memory at every pixel.
    constexpr int kSlotBits = 12;
    std::vector<QRgb> slotColours(1u << kSlotBits, 0);
    std::vector<uchar> slotIndices(1u << kSlotBits, 0);
    QRgb* const colours = slotColours.data();
    uchar* const indices = slotIndices.data();
    const QRgb opaqueWhite = white | 0xFF000000u;
    const int width = rgb.width(), height = rgb.height();
    for (int y = 0; y < height; ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        uchar* const to = indexed.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const QRgb colour = from[x] | 0xFF000000u;
            uchar index = 0;
            if (colour != opaqueWhite) {
                const auto slot = static_cast<size_t>((colour * 2654435761u) >> (32 - kSlotBits));
                if (colours[slot] != colour) {
                    colours[slot] = colour;
                    indices[slot] = nearest(colour);
                }
                index = indices[slot];
            }
            to[x] = index;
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

// Both dendrograms go out with a colour table: the encoder does not try every row filter on
// an image of a colour table, which on a large dendrogram would take most of the time.
std::string dendrogramFilePng(const AnalyserState& state, PlotStyle style) {
    if (style == PlotStyle::Classic)
        return pngBytes(indexedDendrogramImage(state, kPlotFileScale));
    return pngBytes(withInkTable(readableDendrogramPicture(state, plotFileFont(), kPlotFileScale),
                                 readableDendrogramInks(state)));
}

std::string silhouetteFilePng(const AnalyserState& state, PlotStyle style) {
    return pngBytes(silhouetteFilePicture(state, style));
}

PlotFiles drawPlotFiles(const AnalyserState& state, PlotStyle style,
                        kestrin::common::Start encoding) {
    if (style == PlotStyle::Classic)
        return {dendrogramFilePng(state, style), silhouetteFilePng(state, style)};
    const QImage tree = readableDendrogramPicture(state, plotFileFont(), kPlotFileScale);
    kestrin::common::Task<std::string> dendrogram =
        kestrin::common::startTask(encoding, [&tree, inks = readableDendrogramInks(state)] {
            return pngBytes(withInkTable(tree, inks));
        });
    std::string silhouette = silhouetteFilePng(state, style);
    return {dendrogram.get(), std::move(silhouette)};
}

} // namespace subpop
