#include "analyser_session.h"
#include "plot_files.h"
#include "plot_layout.h"
#include "readable_plots.h"
#include "result_plots.h"

#include <QFontMetrics>

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <algorithm>

namespace subpop {
namespace {

TEST(NiceTicks, StepsOfOneTwoOrFiveThatLeaveRoomForTheirLabels) {
    struct Case {
        const char* name;
        double low, high, pixels, label;
        std::vector<double> expected;
    };
    const Case cases[] = {
        // 120 px for -0.2 ... 1.0 with 12 px labels: at most 5 intervals, 0.24 -> 0.5.
        {"silhouette axis, window font", -0.2, 1.0, 120, 12, {0.0, 0.5, 1.0}},
        // 10 px labels: 6 intervals, 0.2 apart.
        {"silhouette axis, small font", -0.2, 1.0, 120, 10, {-0.2, 0.0, 0.2, 0.4, 0.6, 0.8, 1.0}},
        {"32 clusters along 730 px",
         0,
         32,
         730,
         14,
         {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32}},
        {"400 clusters along 730 px", 0, 400, 730, 21, {0, 50, 100, 150, 200, 250, 300, 350, 400}},
        {"a short axis keeps one step", 0, 10, 20, 15, {0, 10}},
        {"empty range", 1, 1, 100, 10, {}},
        {"reversed range", 2, 1, 100, 10, {}},
        {"no length", 0, 1, 0, 10, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> ticks = niceTicks(c.low, c.high, c.pixels, c.label);
        ASSERT_EQ(ticks.size(), c.expected.size());
        for (size_t i = 0; i < ticks.size(); ++i)
            EXPECT_NEAR(ticks[i], c.expected[i], 1e-9);
    }
}

TEST(PlaceLabel, TakesTheFirstFreePlaceInsideTheArea) {
    const PlotBox area{0, 0, 200, 100};
    struct Case {
        const char* name;
        double px, py;
        std::vector<PlotBox> obstacles;
        PlotBox expected;
    };
    const Case cases[] = {
        {"nothing near: above right", 50, 50, {}, {54, 36, 40, 10}},
        {"a point above right: below right", 50, 50, {{60, 38, 4, 4}}, {54, 54, 40, 10}},
        {"at the right edge: above left", 190, 50, {}, {146, 36, 40, 10}},
        {"at the top: below right", 50, 5, {}, {54, 9, 40, 10}},
        // Above right covers two points, the other three places one each.
        {"every place covered: the first covering fewest",
         100,
         50,
         {{60, 38, 4, 4}, {110, 38, 4, 4}, {120, 40, 4, 4}, {60, 56, 4, 4}, {110, 56, 4, 4}},
         {104, 54, 40, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PlotBox got = placeLabel(c.px, c.py, 40, 10, c.obstacles, area);
        EXPECT_DOUBLE_EQ(got.x, c.expected.x);
        EXPECT_DOUBLE_EQ(got.y, c.expected.y);
        EXPECT_DOUBLE_EQ(got.width, 40);
        EXPECT_DOUBLE_EQ(got.height, 10);
    }
}

TEST(ThinnedCaptions, KeepsEachShownCaptionASpacingFromTheLast) {
    struct Case {
        const char* name;
        std::vector<double> positions;
        double spacing;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"room for all", {5, 25, 45}, 15, {0, 1, 2}},
        // 11 px apart, 15 needed: every other one.
        {"leaves 11 apart", {5, 16, 27, 38, 49}, 15, {0, 2, 4}},
        {"exactly the spacing", {0, 15, 30}, 15, {0, 1, 2}},
        {"none", {}, 15, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(thinnedCaptions(c.positions, c.spacing), c.expected);
    }
}

TEST(LeafRows, OneRowWhenTheTreeFitsElseEqualRowsAtMostARowWide) {
    struct Case {
        const char* name;
        int leaves, spacing, treeWidth, rowWidth;
        std::vector<LeafRow> expected;
    };
    const Case cases[] = {
        {"fits", 20, 20, 430, 1600, {{0, 20, 0, 430}}},
        {"exactly a row", 20, 20, 430, 430, {{0, 20, 0, 430}}},
        // 57 leaves a row at most: two rows of 50.
        {"100 leaves in 1000 px", 100, 17, 1730, 1000, {{0, 50, 0, 850}, {50, 100, 850, 1730}}},
        // 5 a row at most: 12 leaves in three rows of 4.
        {"the last row holds the rest",
         12,
         20,
         270,
         130,
         {{0, 4, 0, 80}, {4, 8, 80, 160}, {8, 12, 160, 270}}},
        {"narrower than one leaf", 3, 20, 90, 10, {{0, 1, 0, 20}, {1, 2, 20, 40}, {2, 3, 40, 90}}},
        {"no leaves", 0, 20, 30, 10, {{0, 0, 0, 30}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<LeafRow> rows = leafRows(c.leaves, c.spacing, c.treeWidth, c.rowWidth);
        ASSERT_EQ(rows.size(), c.expected.size());
        for (size_t r = 0; r < rows.size(); ++r) {
            EXPECT_EQ(rows[r].first, c.expected[r].first) << r;
            EXPECT_EQ(rows[r].last, c.expected[r].last) << r;
            EXPECT_EQ(rows[r].left, c.expected[r].left) << r;
            EXPECT_EQ(rows[r].right, c.expected[r].right) << r;
        }
    }
}

class ReadablePlot : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "readable_plots";
        static char* argv[] = {name, nullptr};
        static QGuiApplication app(argc, argv);
    }
};

AnalyserState clusteredObjects(int objects, int clusters) {
    AnalyserState state;
    state.normalisation.objectCount = objects;
    state.clustering.clusterCount = clusters;
    for (int p = 2; p <= objects; ++p)
        state.clustering.silhouetteByCount.push_back(0.9f - 0.8f * (p - 2) / objects);
    state.clustering.currentSilhouette = state.clustering.silhouetteByCount[clusters - 2];
    return state;
}

bool rowIsWhite(const QImage& image, int row) {
    for (int x = 0; x < image.width(); ++x)
        if ((image.pixel(x, row) & 0xFFFFFF) != 0xFFFFFF)
            return false;
    return true;
}

bool columnIsWhite(const QImage& image, int column) {
    for (int y = 0; y < image.height(); ++y)
        if ((image.pixel(column, y) & 0xFFFFFF) != 0xFFFFFF)
            return false;
    return true;
}

// Nothing touches the image's edges (every caption and number is whole), at the window's
// font, at a font of 144 dpi and at twice the size for files.
TEST_F(ReadablePlot, EveryTextLiesWholeInsideTheImage) {
    struct Case {
        const char* name;
        double points;
        int objects, clusters, scale;
    };
    const Case cases[] = {{"20 objects, 9 pt", 9, 20, 5, 1},
                          {"400 objects, 9 pt", 9, 400, 12, 1},
                          {"32 objects, 13.5 pt", 13.5, 32, 2, 1},
                          {"32 objects, file", 9, 32, 31, 2}};
    int lastHeight = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFont font("DejaVu Sans");
        font.setPointSizeF(c.points);
        const QImage image =
            readableSilhouettePlot(clusteredObjects(c.objects, c.clusters), font, c.scale);
        ASSERT_EQ(image.width(), 801 * c.scale);
        EXPECT_TRUE(rowIsWhite(image, 0));
        EXPECT_TRUE(rowIsWhite(image, image.height() - 1));
        EXPECT_TRUE(columnIsWhite(image, 0));
        EXPECT_TRUE(columnIsWhite(image, image.width() - 1));
        // "S(c)" stands in the rows above the plot.
        bool captionSeen = false;
        for (int y = 1; y < 8 * c.scale && !captionSeen; ++y)
            captionSeen = !rowIsWhite(image, y);
        EXPECT_TRUE(captionSeen);
        if (c.scale == 1 && c.points > 9) {
            EXPECT_GT(image.height(), lastHeight); // a larger font takes more rows
        }
        if (c.scale == 1)
            lastHeight = image.height();
    }
}

// Three objects as the plots tests have them (tracks 11, 12, 13 of samples 1, 1 and 2).
AnalyserState threeCells() {
    AnalyserState state;
    state.referenceCount = 2;
    state.pool.totalCells = 3;
    state.pool.cellTrackId = {11, 12, 13};
    state.pool.cellSample = {1, 1, 2};
    state.normalisation.objectCount = 3;
    ClusteringResult& c = state.clustering;
    c.mergeList = {{3, 1, 0}, {4, 3, 2}};
    c.mergeLevels = (cv::Mat_<float>(1, 2) << 1.0f, 2.5f);
    c.nodeSizes = (cv::Mat_<float>(1, 5) << 1, 1, 1, 2, 3);
    c.clusterCount = 2;
    c.objectLabel = {0, 0, 1};
    c.cutLevel = 2.5 * 9999 / 10000;
    return state;
}

TEST_F(ReadablePlot, LeafCaptionsNameSampleAndTrack) {
    AnalyserState state = threeCells();
    EXPECT_EQ(leafCaption(state, 0), "1:11");
    EXPECT_EQ(leafCaption(state, 2), "2:13");
    state.normalisation.usesPrototypes = true;
    EXPECT_EQ(leafCaption(state, 2), "P2");
}

// Above the leaves the readable dendrogram is the fixed drawing; below them a band as tall
// as the longest caption, where the captions are.
TEST_F(ReadablePlot, TheTreeIsTheFixedDrawingAndTheCaptionsFitBelowIt) {
    const AnalyserState state = threeCells();
    QFont font("DejaVu Sans");
    font.setPointSizeF(9);
    const QImage readable =
        readableDendrogramPicture(state, font, 1).convertToFormat(QImage::Format_RGB32);
    const QImage fixed = dendrogramImage(state).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(readable.width(), fixed.width());
    EXPECT_EQ(readable.copy(0, 0, fixed.width(), 224), fixed.copy(0, 0, fixed.width(), 224));
    EXPECT_GE(readable.height(), 226 + QFontMetrics(font).horizontalAdvance("1:11"));
    EXPECT_TRUE(rowIsWhite(readable, readable.height() - 1));
    int captionRows = 0;
    for (int y = 226; y < readable.height(); ++y)
        captionRows += rowIsWhite(readable, y) ? 0 : 1;
    EXPECT_GT(captionRows, 10);
}

QImage decoded(const std::string& png) {
    return QImage::fromData(reinterpret_cast<const uchar*>(png.data()),
                            static_cast<int>(png.size()), "PNG")
        .convertToFormat(QImage::Format_RGB32);
}

// The files hold the readable drawings in the files' font at twice the size, unless the
// classic ones are asked for.
TEST_F(ReadablePlot, FilesAreReadableByDefault) {
    AnalyserState state = threeCells();
    state.clustering.silhouetteByCount = {0.6f, 0.0f};
    state.clustering.currentSilhouette = 0.6f;
    const PlotFiles files = drawPlotFiles(state);
    const std::vector<QImage> rows = readableDendrogramRows(state, plotFileFont(), 2);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(decoded(files.dendrogramPng),
              withInkTable(rows.front(), readableDendrogramInks(state))
                  .convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(
        decoded(files.silhouettePng),
        readableSilhouettePlot(state, plotFileFont(), 2).convertToFormat(QImage::Format_RGB32));
    const PlotFiles classic = drawPlotFiles(state, PlotStyle::Classic);
    EXPECT_EQ(decoded(classic.silhouettePng).size(), QSize(1602, 302));
    EXPECT_EQ(plotStyleNamed("readable"), PlotStyle::Readable);
    EXPECT_EQ(plotStyleNamed("classic"), PlotStyle::Classic);
    EXPECT_EQ(plotStyleNamed("Classic"), std::nullopt);
}

// A reference sample of `cells` cells clustered by the session as the window does it.
AnalyserState clusteredSample(int cells) {
    Sample sample;
    sample.path = "/data/large.dat";
    sample.values = cv::Mat(cells, kParameterCount, CV_32F);
    for (int i = 0; i < cells; ++i) {
        sample.trackIds.push_back(i + 1);
        const bool rapid = i % 3 == 0;
        for (int j = 0; j < kParameterCount; ++j)
            sample.values.at<float>(i, j) =
                static_cast<float>((rapid ? 100.0 : 30.0) + 0.37 * i + 5.0 * j + (i * 7 % 11));
    }
    AnalyserSession session;
    session.addReference(std::move(sample), ParameterMask{}, 9999, {});
    return session.state();
}

// 400 cells: rows at most a row wide, of nearly equal leaf counts, each titled, which side by
// side (without their titles) are the drawing of the whole tree in one row: nothing of the
// tree or of a caption is lost or drawn twice where the tree is cut. Every leaf is captioned.
TEST_F(ReadablePlot, ALargeTreeIsCutIntoRowsThatHoldItWhole) {
    const AnalyserState state = clusteredSample(400);
    ASSERT_EQ(state.normalisation.objectCount, 400);
    ASSERT_GE(state.clustering.clusterCount, 2);
    const QFont font = plotFileFont();
    const std::vector<QImage> whole = readableDendrogramRows(state, font, 1, 1 << 20);
    ASSERT_EQ(whole.size(), 1u);
    const std::vector<QImage> rows = readableDendrogramRows(state, font, 1);
    ASSERT_GE(rows.size(), 3u);
    const int title = rows.front().height() - whole.front().height();
    EXPECT_GE(title, QFontMetrics(font).height());
    int left = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        EXPECT_LE(rows[r].width(), kDendrogramRowWidth);
        EXPECT_GE(rows[r].width(), kDendrogramRowWidth / 2);
        ASSERT_EQ(rows[r].height(), whole.front().height() + title);
        EXPECT_FALSE(rowIsWhite(rows[r].copy(0, 0, rows[r].width(), title), title / 2));
        EXPECT_EQ(rows[r]
                      .copy(0, title, rows[r].width(), whole.front().height())
                      .convertToFormat(QImage::Format_RGB32),
                  whole.front()
                      .copy(left, 0, rows[r].width(), whole.front().height())
                      .convertToFormat(QImage::Format_RGB32));
        left += rows[r].width();
    }
    EXPECT_EQ(left, whole.front().width());

    // Leaf i stands at i * e + e / 2; its caption crosses that column below the leaves.
    const QImage& tree = whole.front();
    const int spacing = (tree.width() - 30) / 400;
    EXPECT_GE(spacing, QFontMetrics(font).height());
    int uncaptioned = 0;
    for (int leaf = 0; leaf < 400; ++leaf) {
        bool ink = false;
        for (int y = 227; y < tree.height() && !ink; ++y)
            ink = (tree.pixel(leaf * spacing + spacing / 2, y) & 0xFFFFFF) != 0xFFFFFF;
        uncaptioned += ink ? 0 : 1;
    }
    EXPECT_EQ(uncaptioned, 0);

    // Files draw them at twice the size.
    const std::vector<QImage> scaled = readableDendrogramRows(state, font, 2);
    ASSERT_EQ(scaled.size(), rows.size());
    EXPECT_EQ(scaled.front().size(), 2 * rows.front().size());
}

// The layout of the readable dendrogram is what is drawn: for 20 and 400 cells in the window's
// font at 96, 120 and 144 dpi, in rows of the window's width and of the files': every leaf has
// a caption, no two captions overlap, each lies below the leaves of its row, inside the
// row, and in the picture there is no ink of a caption outside the captions' places. Every
// row holds its part of the cut line.
TEST_F(ReadablePlot, TheLayoutSaysWhereEveryCaptionIsAndNoneOverlap) {
    const QRgb cut = 0xFF7F7F;
    for (const int cells : {20, 400}) {
        const AnalyserState state = clusteredSample(cells);
        ASSERT_GE(state.clustering.clusterCount, 2);
        for (const int pixels : {12, 15, 18}) {
            for (const int rowWidth : {900, kDendrogramRowWidth}) {
                SCOPED_TRACE(std::to_string(cells) + " cells, " + std::to_string(pixels) +
                             " px, rows of " + std::to_string(rowWidth));
                QFont font("DejaVu Sans");
                font.setPixelSize(pixels);
                const DendrogramLayout layout = readableDendrogramLayout(state, font, rowWidth);
                const QImage picture = readableDendrogramPicture(state, font, 1, rowWidth)
                                           .convertToFormat(QImage::Format_RGB32);
                ASSERT_EQ(picture.size(), QSize(layout.width, layout.height));
                EXPECT_LE(layout.width, rowWidth);
                EXPECT_EQ(layout.rows.size() > 1, cells * layout.spacing + 30 > rowWidth);
                std::vector<PlotBox> captions;
                QImage outside = picture;
                for (const DendrogramLayout::Row& row : layout.rows) {
                    EXPECT_TRUE(row.box.inside({0, 0, 1.0 * layout.width, 1.0 * layout.height}));
                    EXPECT_EQ(row.title.isEmpty(), layout.rows.size() == 1);
                    const int leafRow = row.leafY;
                    // The cut line crosses all of the row's leaves, on its row alone.
                    const int leaves = row.leaves.last - row.leaves.first;
                    for (int y = static_cast<int>(row.box.y); y < leafRow; ++y) {
                        int red = 0;
                        for (int x = 0; x < static_cast<int>(row.box.width); ++x)
                            red += (picture.pixel(x, y) & 0xFFFFFF) == cut ? 1 : 0;
                        EXPECT_EQ(red >= leaves * layout.spacing, y == row.cutY) << y;
                    }
                    EXPECT_EQ(static_cast<int>(row.captions.size()),
                              row.leaves.last - row.leaves.first);
                    for (const DendrogramLayout::Caption& caption : row.captions) {
                        EXPECT_TRUE(caption.box.inside(row.box)) << caption.object;
                        EXPECT_GE(caption.box.y, leafRow);
                        EXPECT_GE(caption.box.height,
                                  QFontMetricsF(font).horizontalAdvance("1:1") - 0.01);
                        captions.push_back(caption.box);
                        // Blank the caption's place, one pixel around it for the smoothing.
                        for (int y = static_cast<int>(caption.box.y) - 1;
                             y <= static_cast<int>(caption.box.y + caption.box.height) + 1; ++y)
                            for (int x = static_cast<int>(caption.box.x) - 1;
                                 x <= static_cast<int>(caption.box.x + caption.box.width) + 1; ++x)
                                if (outside.valid(x, y) && y >= leafRow)
                                    outside.setPixel(x, y, 0xFFFFFFFF);
                    }
                    // Below the leaves nothing is left but white.
                    for (int y = leafRow + 1; y < static_cast<int>(row.box.y + row.box.height); ++y)
                        ASSERT_TRUE(rowIsWhite(outside, y)) << "ink outside the captions at " << y;
                }
                EXPECT_EQ(static_cast<int>(captions.size()), cells);
                for (size_t a = 0; a < captions.size(); ++a)
                    for (size_t b = a + 1; b < captions.size(); ++b)
                        ASSERT_FALSE(captions[a].overlaps(captions[b])) << a << " and " << b;
            }
        }
    }
}

// Largest difference of any colour channel between two pictures of one size, and how many
// pixels differ by more than `tolerance`.
std::pair<int, int> pictureDifference(const QImage& a, const QImage& b, int tolerance) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int largest = 0, beyond = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int column = 0; column < x.width(); ++column) {
            const QRgb p = x.pixel(column, row), q = y.pixel(column, row);
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q))});
            largest = std::max(largest, d);
            beyond += d > tolerance ? 1 : 0;
        }
    return {largest, beyond};
}

// The readable dendrogram's file holds the drawing with a colour table of white and the
// shades of its inks: the same picture to the eye (no channel more than half a shade's step
// away), and the PNG holds that picture exactly. With more inks than the table holds shades
// for, the drawing is written as it is.
TEST_F(ReadablePlot, TheDendrogramFileHoldsTheDrawingInTheShadesOfItsInks) {
    for (const int cells : {20, 400}) {
        SCOPED_TRACE(std::to_string(cells) + " cells");
        const AnalyserState state = clusteredSample(cells);
        const QImage drawn = readableDendrogramPicture(state, plotFileFont(), kPlotFileScale);
        const QImage tabled = withInkTable(drawn, readableDendrogramInks(state));
        ASSERT_EQ(tabled.format(), QImage::Format_Indexed8);
        ASSERT_EQ(tabled.size(), drawn.size());
        EXPECT_LE(tabled.colorCount(), 256);
        const auto [largest, beyond] = pictureDifference(drawn, tabled, 2);
        EXPECT_LE(largest, 2);
        EXPECT_EQ(beyond, 0);
        EXPECT_EQ(decoded(drawPlotFiles(state).dendrogramPng),
                  tabled.convertToFormat(QImage::Format_RGB32));
    }
    // A table without inks holds white only; thirty clusters are too many inks for 16 shades.
    QImage grey(4, 4, QImage::Format_RGB32);
    grey.fill(Qt::gray);
    EXPECT_EQ(withInkTable(grey, {}).colorCount(), 1);
    AnalyserState many = clusteredSample(400);
    many.clustering.clusterCount = 30;
    const QImage tree = readableDendrogramPicture(many, plotFileFont(), 1);
    EXPECT_EQ(withInkTable(tree, readableDendrogramInks(many)), tree);
    EXPECT_EQ(withInkTable(tree, readableDendrogramInks(many)).format(), tree.format());
}

} // namespace
} // namespace subpop
