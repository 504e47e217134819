#pragma once

#include "analyser_state.h"
#include "plot_layout.h"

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

// Files' dendrograms are at most this wide at scale 1: a larger tree is cut into rows.
inline constexpr int kDendrogramRowWidth = 1600;
// Between the rows of a dendrogram cut into rows, at scale 1.
inline constexpr int kDendrogramRowGap = 16;

// Where the readable dendrogram stands, at scale 1: its leaves far enough apart for every
// caption in the font, cut into rows by leafRows, each row titled ("Leaves 101 to 200 of
// 400") when there are several, the rows one below the other kDendrogramRowGap apart.
// Each row holds its part of the tree and of the cut line above its leaves; below them,
// each leaf's caption (leafCaption) turned to read upwards, its end at the leaf, in a band
// as tall as the longest caption. Captions that would touch the one before are left out.
struct DendrogramLayout {
    struct Caption {
        int object = 0;
        PlotBox box; // in the picture that stacks the rows
    };
    struct Row {
        LeafRow leaves;
        PlotBox box;   // in the picture that stacks the rows
        int leafY = 0; // the picture row of its leaves
        int cutY = 0;  // and of the cut line
        QString title; // above the tree; none when empty
        std::vector<Caption> captions;
    };
    int spacing = 0;           // between neighbouring leaves
    int width = 1, height = 1; // of the picture that stacks the rows
    std::vector<Row> rows;     // none when there is no tree to draw
};
DendrogramLayout readableDendrogramLayout(const AnalyserState& state, const QFont& font,
                                          int rowWidth = kDendrogramRowWidth);

// The rows of readableDendrogramLayout drawn `scale` times larger: the tree's lines in the
// pixels of dendrogramImage's (each an s x s block), the captions darker than their
// cluster's colour on white. One blank row as dendrogramImage's when there is no tree.
std::vector<QImage> readableDendrogramRows(const AnalyserState& state, const QFont& font, int scale,
                                           int rowWidth = kDendrogramRowWidth);

// Those rows in one picture, as readableDendrogramLayout stacks them: what the window shows
// (in its font, rows as wide as its view) and what dendrogram.png holds.
QImage readableDendrogramPicture(const AnalyserState& state, const QFont& font, int scale,
                                 int rowWidth = kDendrogramRowWidth);

// The rows one below the other on white, a gap between them, as wide as the widest.
QImage stackedRows(const std::vector<QImage>& rows, int gap);

// The colours a drawing lays on its white: those of its smoothed edges (text), whose edge
// pixels are blends of white and the colour, and those it only fills whole pixels with.
struct PlotInks {
    std::vector<QRgb> smoothed, solid;
};
// The readable dendrogram's: black (lines and titles), the cut line's colour and the
// captions' colours. Nothing it draws overlaps, so each of its pixels is white, a solid ink
// or a blend of white and one smoothed ink.
PlotInks readableDendrogramInks(const AnalyserState& state);

// The caption of leaf `object`: "P<n>" for a prototype, else "<sample>:<track>".
QString leafCaption(const AnalyserState& state, int object);

// The font of the plots written to files: DejaVu Sans (shipped with the programs'
// dependencies), 12 pixels high at scale 1, whatever the machine's desktop font.
QFont plotFileFont();

} // namespace subpop
