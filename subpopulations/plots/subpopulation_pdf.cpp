#include "subpopulation_pdf.h"
#include "plot_files.h"
#include "result_plots.h"

#include "text_format.h"

#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>

namespace subpop {

namespace {

constexpr int kResolution = 300; // dots per inch of the page's coordinates
constexpr double kGap = 40.0;    // between blocks, in dots
// The tallest a dendrogram row and the silhouette plot are drawn, in dots.
constexpr double kTreeHeight = 700.0, kSilhouetteHeight = 600.0;

QString text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// Blocks laid out down the page, a new page when the next one does not fit.
class PageFlow {
public:
    PageFlow(QPdfWriter& writer, QPainter& painter) : writer_(writer), painter_(painter) {}

    double width() const { return writer_.width(); }
    // Room for a block of `height` dots; its top.
    double take(double height) {
        keep(height);
        const double top = y_;
        y_ += height;
        return top;
    }
    void gap() { y_ += kGap; }
    // Whether a block of `height` dots still fits on this page.
    bool fits(double height) const { return y_ == 0 || y_ + height <= writer_.height(); }
    // A new page unless `height` fits below: keeps a heading with what follows it.
    void keep(double height) {
        if (y_ > 0 && y_ + height > writer_.height()) {
            writer_.newPage();
            y_ = 0;
        }
    }
    QPainter& painter() { return painter_; }

private:
    QPdfWriter& writer_;
    QPainter& painter_;
    double y_ = 0.0;
};

// No ligatures: "ff" in a checksum must stay two letters for whoever copies the text.
QFont fontOf(double points, bool bold = false) {
    QFont font("DejaVu Sans");
    font.setPointSizeF(points);
    font.setBold(bold);
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

void line(PageFlow& page, const QString& words, const QFont& font) {
    QPainter& p = page.painter();
    p.setFont(font);
    const QFontMetricsF metrics(font, p.device());
    const QRectF room(0, 0, page.width(), 10 * metrics.height());
    const QRectF needed = p.boundingRect(room, Qt::TextWrapAnywhere, words);
    const double top = page.take(needed.height());
    p.setPen(Qt::black);
    p.drawText(QRectF(0, top, page.width(), needed.height()), Qt::TextWrapAnywhere, words);
}

// The size of a picture over the page's width, or less when it would be taller than
// `maxHeight`.
QSizeF pictureSize(const PageFlow& page, const QImage& image, double maxHeight) {
    if (image.isNull())
        return {};
    double width = page.width();
    double height = width * image.height() / image.width();
    if (height > maxHeight) {
        width *= maxHeight / height;
        height = maxHeight;
    }
    return {width, height};
}

void picture(PageFlow& page, const QImage& image, double maxHeight) {
    if (image.isNull())
        return;
    const QSizeF size = pictureSize(page, image, maxHeight);
    const double top = page.take(size.height());
    page.painter().drawImage(QRectF(0, top, size.width(), size.height()), image);
}

// Rows of one picture at one scale, each over at most the page's width: rows as wide as the
// widest one fill the width, and a narrower one keeps their scale.
void pictureRows(PageFlow& page, const std::vector<QImage>& rows, double maxHeight) {
    int widest = 1;
    for (const QImage& row : rows)
        widest = std::max(widest, row.width());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const QImage& row = rows[r];
        if (row.isNull())
            continue;
        const QSizeF full = pictureSize(page, row, maxHeight);
        const double share = rows.size() == 1 ? 1.0 : static_cast<double>(row.width()) / widest;
        const double width = std::min(full.width(), page.width() * share);
        const double height = width * row.height() / row.width();
        const double top = page.take(height);
        page.painter().drawImage(QRectF(0, top, width, height), row);
        if (r + 1 < rows.size())
            page.gap();
    }
}

// The height the first of `rows` takes on the page.
double firstRowHeight(const PageFlow& page, const std::vector<QImage>& rows, double maxHeight) {
    return rows.empty() ? 0.0 : pictureSize(page, rows.front(), maxHeight).height();
}

// Columns of text cells at fixed widths; the first row is the header.
void table(PageFlow& page, const std::vector<std::vector<std::string>>& rows,
           const std::vector<QColor>& swatches) {
    if (rows.empty())
        return;
    QPainter& p = page.painter();
    const QFont font = fontOf(8), bold = fontOf(8, true);
    const double rowHeight = QFontMetricsF(font, p.device()).height() * 1.4;
    const double column = std::min(page.width() / rows.front().size(), 420.0);
    const auto drawRow = [&](std::size_t r) {
        const double top = page.take(rowHeight);
        p.setFont(r == 0 ? bold : font);
        if (r > 0 && r - 1 < swatches.size())
            p.fillRect(QRectF(0, top + rowHeight * 0.2, rowHeight * 0.6, rowHeight * 0.6),
                       swatches[r - 1]);
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            const QRectF cell(c * column, top, column - 20, rowHeight);
            p.setPen(Qt::black);
            p.drawText(cell, Qt::AlignRight | Qt::AlignVCenter, text(rows[r][c]));
        }
    };
    // The header stays with the first row, and is repeated at the top of every page the
    // table continues on.
    page.keep(2 * rowHeight);
    drawRow(0);
    for (std::size_t r = 1; r < rows.size(); ++r) {
        if (!page.fits(rowHeight)) {
            page.keep(2 * rowHeight);
            drawRow(0);
        }
        drawRow(r);
    }
}

std::vector<std::vector<std::string>> clusterRows(const ClusterTable& clusters) {
    std::vector<std::string> header = {"Cluster", "Cells", "% of pool"};
    for (const std::string& name : clusters.parameters) {
        header.push_back(name + " mean");
        header.push_back(name + " SD");
    }
    std::vector<std::vector<std::string>> rows = {header};
    for (const ClusterRow& row : clusters.rows) {
        std::vector<std::string> cells = {std::to_string(row.cluster), std::to_string(row.cells),
                                          reportNumber(row.percentage)};
        for (std::size_t q = 0; q < row.mean.size(); ++q) {
            cells.push_back(reportNumber(row.mean[q]));
            cells.push_back(reportNumber(row.sd[q]));
        }
        rows.push_back(cells);
    }
    return rows;
}

std::string sampleName(const SampleShares& sample) {
    return (sample.test ? "T" : "R") + std::to_string(sample.number);
}

std::vector<std::vector<std::string>> shareRows(const std::vector<SampleShares>& samples,
                                                int clusterCount) {
    std::vector<std::string> header = {"Sample", "Cells"};
    for (int j = 0; j < clusterCount; ++j)
        header.push_back("% in " + std::to_string(j));
    std::vector<std::vector<std::string>> rows = {header};
    for (const SampleShares& sample : samples) {
        std::vector<std::string> cells(header.size(), "");
        cells[0] = sampleName(sample);
        cells[1] = std::to_string(sample.cells);
        for (const ClusterShare& share : sample.shares)
            if (share.cluster >= 0 && share.cluster < clusterCount)
                cells[static_cast<std::size_t>(share.cluster) + 2] = reportNumber(share.percentage);
        rows.push_back(cells);
    }
    return rows;
}

// One bar per sample, its pieces in the clusters' colours from the bottom up, the samples'
// names below; a scale of 0, 50 and 100 % at the left.
constexpr double kBarHeight = 500.0, kBarLabel = 60.0, kBarBlock = kBarHeight + kBarLabel + kGap;

void stackedBars(PageFlow& page, const std::vector<SampleShares>& samples, int clusterCount) {
    constexpr double kSlot = 150.0, kScale = 150.0;
    QPainter& p = page.painter();
    p.setFont(fontOf(7));
    // The scale's "100 %" is centred on the bars' top: half its height is kept free above
    // them, so that it never runs into the heading or the row of bars above.
    const double above = std::ceil(QFontMetricsF(p.font(), p.device()).height() / 2) + 4;
    const int perRow = std::max(1, static_cast<int>((page.width() - kScale) / kSlot));
    for (std::size_t first = 0; first < samples.size(); first += perRow) {
        const double top = page.take(above + kBarBlock) + above;
        p.setPen(Qt::black);
        for (int percent : {0, 50, 100}) {
            const double y = top + kBarHeight * (1.0 - percent / 100.0);
            p.drawText(QRectF(0, y - 30, kScale - 30, 60), Qt::AlignRight | Qt::AlignVCenter,
                       QString::number(percent) + " %");
        }
        for (std::size_t i = first; i < samples.size() && i < first + perRow; ++i) {
            const double left = kScale + (i - first) * kSlot;
            for (const BarPiece& piece : stackedBar(samples[i])) {
                const QRectF rect(left, top + kBarHeight * (1.0 - piece.top), kSlot * 0.7,
                                  kBarHeight * (piece.top - piece.bottom));
                p.fillRect(rect, clusterColour(piece.cluster, clusterCount));
            }
            p.setPen(Qt::black);
            p.drawRect(QRectF(left, top, kSlot * 0.7, kBarHeight));
            p.drawText(QRectF(left, top + kBarHeight, kSlot * 0.7, kBarLabel), Qt::AlignCenter,
                       text(sampleName(samples[i])));
        }
    }
}

void drawReport(PageFlow& page, const AnalyserState& state, const TestSide& tests,
                const Provenance& provenance, PlotStyle style) {
    const ClusteringResult& c = state.clustering;
    line(page, "Subpopulations", fontOf(14, true));
    line(page,
         text(kestrin::common::formatted("%d reference cells in %d clusters, mean silhouette %.4f",
                                         state.pool.totalCells, c.clusterCount,
                                         static_cast<double>(c.currentSilhouette))),
         fontOf(9));
    page.gap();
    const std::vector<QImage> tree = dendrogramFileRows(state, style);
    constexpr double kHeading = 60.0;
    page.keep(kHeading + firstRowHeight(page, tree, kTreeHeight));
    line(page, "Dendrogram (the cut in light red)", fontOf(9, true));
    pictureRows(page, tree, kTreeHeight);
    page.gap();
    const QImage silhouette = silhouetteFilePicture(state, style);
    page.keep(kHeading + pictureSize(page, silhouette, kSilhouetteHeight).height());
    line(page, "Mean silhouette by number of clusters", fontOf(9, true));
    picture(page, silhouette, kSilhouetteHeight);
    page.gap();

    std::vector<QColor> colours;
    for (int j = 0; j < c.clusterCount; ++j)
        colours.push_back(clusterColour(j, c.clusterCount));
    page.keep(300);
    line(page, "Clusters (raw units; SD: population standard deviation)", fontOf(9, true));
    table(page, clusterRows(clusterTable(state)), colours);
    page.gap();

    const std::vector<SampleShares> samples = sampleShares(state, tests);
    page.keep(kBarBlock + 100);
    line(page, "Clusters in each sample (R: reference, T: test sample)", fontOf(9, true));
    stackedBars(page, samples, c.clusterCount);
    table(page, shareRows(samples, c.clusterCount), {});
    for (const SampleShares& sample : samples)
        line(page,
             text(sampleName(sample) + " " + sample.path + " (" + std::to_string(sample.cells) +
                  " cells)"),
             fontOf(7));
    page.gap();
    for (const std::string& words : provenanceLines(provenance))
        line(page, text(words), fontOf(7));
}

} // namespace

std::string subpopulationPdf(const AnalyserState& state, const TestSide& tests,
                             const Provenance& provenance, PlotStyle style) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return {};
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(kResolution);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                         QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter));
        writer.setTitle("Subpopulations");
        writer.setCreator(text(provenance.program + " " + provenance.version));
        QPainter painter;
        if (!painter.begin(&writer))
            return {};
        PageFlow page(writer, painter);
        drawReport(page, state, tests, provenance, style);
        if (!painter.end())
            return {};
    }
    return bytes.toStdString();
}

} // namespace subpop
