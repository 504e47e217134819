#pragma once

#include "analyser_state.h"

#include <QImage>

#include <string>

namespace subpop {

// Files show the window's drawings at twice its scale, so their letters stay sharp when the
// picture is printed or enlarged.
inline constexpr int kPlotFileScale = 2;

// The bytes of `image` as a PNG file; empty when it cannot be encoded.
std::string pngBytes(const QImage& image);

// The dendrogram and the silhouette plot of the last clustering as PNG files at
// kPlotFileScale; a member is empty when its picture could not be encoded.
struct PlotFiles {
    std::string dendrogramPng;
    std::string silhouettePng;
};
PlotFiles drawPlotFiles(const AnalyserState& state);

} // namespace subpop
