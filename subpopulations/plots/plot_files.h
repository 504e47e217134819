#pragma once

#include "analyser_state.h"
#include "executor.h"
#include "readable_plots.h"

#include <QImage>

#include <optional>
#include <string>
#include <vector>

namespace subpop {

// Files show the window's drawings at twice its scale, so their letters stay sharp when the
// picture is printed or enlarged.
inline constexpr int kPlotFileScale = 2;

// The bytes of `image` as a PNG file; empty when it cannot be encoded.
std::string pngBytes(const QImage& image);

// `picture`, drawn on white in `inks`, with a colour table: white, the solid inks, and for
// each smoothed ink the shades from white to it in equal steps, as many as the table holds
// (at most 64); every pixel the nearest of them. Such a picture is written in a third of the
// bytes and without trying every row filter. The picture unchanged when the inks leave
// fewer than 16 shades each.
QImage withInkTable(const QImage& picture, const PlotInks& inks);

// How the files draw the plots. Readable: axis numbers at nice steps, whole captions, the
// dendrogram's leaves named by sample and track and a large tree cut into rows (the
// readable_plots drawings, in plotFileFont). Classic: the window's fixed pixel drawings at
// kPlotFileScale, byte for byte as the earlier versions wrote them.
enum class PlotStyle { Readable, Classic };

// The style named `name` ("readable" or "classic"); nothing for another name.
std::optional<PlotStyle> plotStyleNamed(const std::string& name);

// The dendrogram and the silhouette plot of the last clustering as PNG files at
// kPlotFileScale; a member is empty when its picture could not be encoded.
struct PlotFiles {
    std::string dendrogramPng;
    std::string silhouettePng;
};
// The readable dendrogram's colour table and encoding need no text layout: with `encoding`
// Start::OnThreadOrNow they run on a task of their own while the silhouette plot is drawn.
PlotFiles drawPlotFiles(const AnalyserState& state, PlotStyle style = PlotStyle::Readable,
                        kestrin::common::Start encoding = kestrin::common::Start::WhenAsked);
// Each member on its own.
std::string dendrogramFilePng(const AnalyserState& state, PlotStyle style);
std::string silhouetteFilePng(const AnalyserState& state, PlotStyle style);

// The pictures of the files before encoding: the dendrogram as its rows (one for the
// classic drawing) and the silhouette plot.
std::vector<QImage> dendrogramFileRows(const AnalyserState& state, PlotStyle style);
QImage silhouetteFilePicture(const AnalyserState& state, PlotStyle style);

} // namespace subpop
