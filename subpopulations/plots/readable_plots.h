#pragma once

#include "analyser_state.h"

#include <QFont>
#include <QImage>

#include <vector>

namespace subpop {

// The silhouette plot drawn to be read rather than to the fixed pixel drawing of
// silhouettePlotImage: axis numbers at nice steps chosen from the axis length and `font`
// (so that no two labels touch), every caption whole inside the image, the current
// partition's values beside its mark where they cover no point. 801 pixels wide, as high as
// the font needs; `scale` times larger in both directions for files.
QImage readableSilhouettePlot(const AnalyserState& state, const QFont& font, int scale = 1);

// The dendrogram of dendrogramImage with captions to be read: each leaf's caption says the
// sample it came from and its track ("2:17", "P5" for a prototype) in `font`, turned along
// the leaf and darker than the cluster's colour on white; captions that would touch the one
// before are left out, so that the shown ones never overlap. The tree above the leaves is
// drawn as dendrogramImage draws it; the band below is as tall as the longest caption.
QImage readableDendrogram(const AnalyserState& state, const QFont& font);

// Files' dendrograms are at most this wide at scale 1: a larger tree is cut into rows.
inline constexpr int kDendrogramRowWidth = 1600;

// The readable dendrogram for a file, `scale` times larger: the leaves stand far enough
// apart for every caption in `font`, and a tree wider than `rowWidth` is cut
// between leaves into rows of equal leaf counts, read left to right and top to bottom, each
// with its part of the tree and of the cut line above its leaves and a title naming them
// ("Leaves 101 to 200 of 400"). One row, without a title, for a tree that fits; a blank
// picture as dendrogramImage's when there is no tree.
std::vector<QImage> readableDendrogramRows(const AnalyserState& state, const QFont& font, int scale,
                                           int rowWidth = kDendrogramRowWidth);

// The rows one below the other on white, a gap between them, as wide as the widest.
QImage stackedRows(const std::vector<QImage>& rows, int gap);

// The caption of leaf `object`: "P<n>" for a prototype, else "<sample>:<track>".
QString leafCaption(const AnalyserState& state, int object);

// The font of the plots written to files: DejaVu Sans (shipped with the programs'
// dependencies), 12 pixels high at scale 1, whatever the machine's desktop font.
QFont plotFileFont();

} // namespace subpop
