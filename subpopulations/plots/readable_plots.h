#pragma once

#include "analyser_state.h"

#include <QFont>
#include <QImage>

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

// The caption of leaf `object`: "P<n>" for a prototype, else "<sample>:<track>".
QString leafCaption(const AnalyserState& state, int object);

} // namespace subpop
