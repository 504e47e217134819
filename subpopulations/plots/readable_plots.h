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

} // namespace subpop
