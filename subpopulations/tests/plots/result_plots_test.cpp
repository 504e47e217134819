#include "analysis_fixture.h"
#include "plot_files.h"
#include "result_plots.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

namespace subpop {
namespace {

using namespace subpop::testing;

class Plots : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "plots";
        static char* argv[] = {name, nullptr};
        static QGuiApplication app(argc, argv);
    }
};

// The worked example of the clustering: objects 0, 1 and 3 on one parameter. Merge 0
// joins objects 1 and 0 at level 1 into node 3, merge 1 joins node 3 and object 2 at
// level 2.5 (the top level H). Two clusters: objects 0 and 1 in cluster 0, object 2 in
// cluster 1. Track ids 11, 12, 13.
AnalyserState threeObjects(int slider) {
    AnalyserState state;
    state.referenceCount = 1;
    state.pool.totalCells = 3;
    state.pool.cellTrackId = {11, 12, 13};
    state.normalisation.objectCount = 3;
    state.normalisation.cellObject = {0, 1, 2};
    ClusteringResult& c = state.clustering;
    c.mergeList = {{3, 1, 0}, {4, 3, 2}};
    c.mergeLevels = (cv::Mat_<float>(1, 2) << 1.0f, 2.5f);
    c.nodeSizes = (cv::Mat_<float>(1, 5) << 1, 1, 1, 2, 3);
    c.cutLevel = slider * 2.5 / 10000;
    c.clusterCount = 2;
    c.objectLabel = {0, 0, 1};
    c.silhouetteByCount = {0.3889f, 0.0f};
    c.currentSilhouette = 0.3889f;
    return state;
}

QRgb pixel(const QImage& image, int column, int row) {
    return image.pixel(column, row) & 0xFFFFFF;
}

constexpr QRgb kWhite = 0xFFFFFF, kBlack = 0x000000, kCutColour = 0xFF7F7F;
constexpr QRgb kRed = 0xFF0000, kMagenta = 0xFF00FF, kBlue = 0x0000FF;

int countColour(const QImage& image, QRect area, QRgb colour) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (pixel(image, x, y) == colour)
                ++count;
    return count;
}

// Lying canvas, worked by hand (e = 20, canvas 90 x 255): root at column
// x(2.5) = trunc(220 * 2.5 / 2.5 + 30) = 250, node 3 at x(1) = trunc(88 + 30) = 118.
// Root: node 3 spans rows 0..39 (yA = 20), leaf 2 rows 40..59 (yB = 50). Node 3: leaf 1
// at row 10, leaf 0 at row 30. Upright, canvas (row y, column x) is pixel (row 254 - x,
// column y): the root's bar is row 4 from column 20 to 50, leaf 2's line is column 50 from
// row 4 down to row 224 (the leaves' row), node 3's bar is row 136 from column 10 to 30.
TEST_F(Plots, DendrogramOfThreeObjects) {
    const QImage image = dendrogramImage(threeObjects(9999));
    ASSERT_EQ(image.width(), 3 * 20 + 30);
    ASSERT_EQ(image.height(), 255);
    EXPECT_EQ(pixel(image, 20, 4), kBlack);
    EXPECT_EQ(pixel(image, 35, 4), kBlack);
    EXPECT_EQ(pixel(image, 50, 100), kBlack);
    EXPECT_EQ(pixel(image, 50, 224), kBlack);
    EXPECT_EQ(pixel(image, 10, 136), kBlack);
    EXPECT_EQ(pixel(image, 20, 136), kBlack);
    EXPECT_EQ(pixel(image, 10, 200), kBlack);
    EXPECT_EQ(pixel(image, 30, 200), kBlack);
    EXPECT_EQ(pixel(image, 20, 200), kWhite);
    EXPECT_EQ(pixel(image, 40, 3), kWhite); // nothing above the root
    // Captions below the leaves, read upwards from row 254: leaves 1 and 0 of cluster 0
    // in red around columns 10 and 30, leaf 2 of cluster 1 in magenta around column 50.
    EXPECT_GT(countColour(image, QRect(0, 230, 40, 25), kRed), 10);
    EXPECT_EQ(countColour(image, QRect(0, 230, 40, 25), kMagenta), 0);
    EXPECT_GT(countColour(image, QRect(41, 230, 20, 25), kMagenta), 5);
    EXPECT_EQ(countColour(image, QRect(41, 230, 20, 25), kRed), 0);
}

// Cut column trunc(220 * cutLevel / H + 30), upright row 254 - column; the line runs over
// canvas rows 0 .. K e = 60, so upright columns 0 .. 60.
TEST_F(Plots, CutLineFollowsTheSlider) {
    struct Case {
        int slider;
        int row;
    };
    // 9999: trunc(249.978) = 249, one row below the root's row 4. 1: trunc(30.022) = 30,
    // on the leaves' row. 5000: trunc(140) = 140 -> row 114.
    for (const Case& c : {Case{9999, 5}, Case{1, 224}, Case{5000, 114}}) {
        SCOPED_TRACE(c.slider);
        const QImage image = dendrogramImage(threeObjects(c.slider));
        EXPECT_EQ(pixel(image, 0, c.row), kCutColour);
        EXPECT_EQ(pixel(image, 55, c.row), kCutColour);
        EXPECT_EQ(pixel(image, 60, c.row), kCutColour);
        EXPECT_EQ(pixel(image, 61, c.row), kWhite);
        EXPECT_NE(pixel(image, 55, c.row - 1), kCutColour);
    }
}

TEST_F(Plots, OneClusterGivesAWhiteDendrogram) {
    AnalyserState state = threeObjects(9999);
    state.clustering.clusterCount = 1;
    const QImage image = dendrogramImage(state);
    ASSERT_EQ(image.size(), QSize(90, 255));
    EXPECT_EQ(countColour(image, image.rect(), kWhite), 90 * 255);
}

TEST_F(Plots, ThirtyThreeLeavesUseTheNarrowSpacing) {
    AnalyserState state = threeObjects(9999);
    state.normalisation.objectCount = 33;
    state.clustering.clusterCount = 0;
    EXPECT_EQ(dendrogramImage(state).size(), QSize(33 * 11 + 30, 255));
}

// Identical objects: every level is 0, no merge is applied, c = K = 3. The tree collapses
// onto the row of the leaves (224), where the cut line lies too; nothing above it.
TEST_F(Plots, TopLevelZeroDrawsEverythingOnTheLeavesRow) {
    AnalyserState state = threeObjects(9999);
    state.clustering.mergeLevels = cv::Mat::zeros(1, 2, CV_32F);
    state.clustering.cutLevel = 0.0;
    state.clustering.clusterCount = 3;
    state.clustering.objectLabel = {0, 1, 2};
    const QImage image = dendrogramImage(state);
    EXPECT_EQ(countColour(image, QRect(0, 0, 90, 224), kWhite), 90 * 224);
    EXPECT_EQ(pixel(image, 55, 224), kCutColour);
    EXPECT_GT(countColour(image, QRect(0, 225, 90, 30), kWhite), 0);
}

// Silhouette plot ------------------------------------------------------------------------

AnalyserState thirtyTwoObjects(int clusters, float current) {
    AnalyserState state;
    state.normalisation.objectCount = 32;
    state.clustering.clusterCount = clusters;
    state.clustering.silhouetteByCount.assign(31, 0.0f);
    state.clustering.silhouetteByCount[2] = 0.5f; // four clusters
    state.clustering.currentSilhouette = current;
    return state;
}

TEST_F(Plots, SilhouetteAxesAndGrid) {
    const QImage image = silhouettePlotImage(thirtyTwoObjects(1, 0.0f));
    ASSERT_EQ(image.size(), QSize(801, 151));
    // Arrow tips of the two axes.
    EXPECT_EQ(pixel(image, 30, 10), kBlack);
    EXPECT_EQ(pixel(image, 30, 9), kWhite);
    EXPECT_EQ(pixel(image, 785, 120), kBlack);
    // The vertical axis, partly covered by the dotted grey grid line of t = 0.
    EXPECT_GT(countColour(image, QRect(30, 11, 1, 140), kBlack), 30);
    // Grey dotted grid: the line of s = 1 on row 20 and the vertical of t = 1 at column 780.
    const QRgb grey = QColor(Qt::gray).rgb() & 0xFFFFFF;
    EXPECT_GT(countColour(image, QRect(40, 20, 700, 1), grey), 100);
    EXPECT_GT(countColour(image, QRect(780, 20, 1, 100), grey), 20);
    // With one cluster nothing is marked.
    EXPECT_EQ(countColour(image, image.rect(), kBlue), 0);
    EXPECT_EQ(countColour(image, image.rect(), kRed), 0);
}

// Four clusters of 32 objects, silhouette 0.5: X = 30 + 3000 div 32 = 123, Y = 70. The
// blue dot's rectangle is at (122, 70); the red mark at (121, 68) is 4 x 4; red dotted
// lines go down from (123, 70) to the axis and left to column 30.
TEST_F(Plots, SilhouetteMarksTheCurrentPartition) {
    const QImage image = silhouettePlotImage(thirtyTwoObjects(4, 0.5f));
    EXPECT_GT(countColour(image, QRect(119, 66, 8, 8), kRed), 6);
    EXPECT_GT(countColour(image, QRect(123, 76, 1, 44), kRed), 10);
    EXPECT_GT(countColour(image, QRect(31, 70, 85, 1), kRed), 20);
    EXPECT_EQ(countColour(image, QRect(124, 76, 10, 44), kRed), 0);
    EXPECT_EQ(countColour(image, QRect(0, 121, 801, 30), kRed), 0);
    // Blue dots for the other partitions on the zero row: p = 2 at column 29 + 1500 div 32
    // = 75, p = 32 at 779.
    EXPECT_GT(countColour(image, QRect(74, 119, 4, 4), kBlue), 1);
    EXPECT_GT(countColour(image, QRect(778, 119, 4, 4), kBlue), 1);
}

TEST_F(Plots, BlueDotOfFourClustersSitsAtItsRectangle) {
    // Mark another partition so the blue dot of p = 4 stands alone.
    const QImage image = silhouettePlotImage(thirtyTwoObjects(2, 0.0f));
    EXPECT_GT(countColour(image, QRect(121, 69, 4, 4), kBlue), 1);
    EXPECT_EQ(countColour(image, QRect(115, 60, 15, 8), kBlue), 0);
}

// Drawn at twice the size --------------------------------------------------------------

// Pixels of `area` of the window's image whose scale x scale block in `scaled` is not all
// that pixel's colour.
int blocksDiffering(const QImage& window, const QImage& scaled, int scale, QRect area) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            bool same = true;
            for (int dy = 0; dy < scale; ++dy)
                for (int dx = 0; dx < scale; ++dx)
                    same = same &&
                           pixel(scaled, scale * x + dx, scale * y + dy) == pixel(window, x, y);
            count += same ? 0 : 1;
        }
    return count;
}

// Window pixels with nothing drawn within `margin` pixels around them whose block in
// `scaled` is not all white: something the window does not show, or shows elsewhere.
int strayBlocks(const QImage& window, const QImage& scaled, int scale, int margin) {
    int count = 0;
    for (int y = 0; y < window.height(); ++y)
        for (int x = 0; x < window.width(); ++x) {
            const QRect around = QRect(x - margin, y - margin, 2 * margin + 1, 2 * margin + 1)
                                     .intersected(window.rect());
            if (countColour(window, around, kWhite) != around.width() * around.height())
                continue;
            const QRect block(scale * x, scale * y, scale, scale);
            count += countColour(scaled, block, kWhite) == scale * scale ? 0 : 1;
        }
    return count;
}

// The lines are the window's pixels as 2 x 2 blocks; only the captions below the leaves'
// row are drawn anew, in the same colours at the same leaves.
TEST_F(Plots, DendrogramAtTwiceTheSizeIsTheWindowsDrawingScaled) {
    for (int slider : {9999, 5000, 1}) {
        SCOPED_TRACE(slider);
        const QImage window = dendrogramImage(threeObjects(slider));
        const QImage scaled = dendrogramImage(threeObjects(slider), 2);
        ASSERT_EQ(scaled.size(), 2 * window.size());
        EXPECT_EQ(blocksDiffering(window, scaled, 2, QRect(0, 0, 90, 226)), 0);
        EXPECT_EQ(strayBlocks(window, scaled, 2, 1), 0);
        EXPECT_GT(countColour(scaled, QRect(0, 460, 80, 50), kRed),
                  2 * countColour(window, QRect(0, 230, 40, 25), kRed));
        EXPECT_EQ(countColour(scaled, QRect(0, 460, 80, 50), kMagenta), 0);
        EXPECT_GT(countColour(scaled, QRect(82, 460, 40, 50), kMagenta),
                  2 * countColour(window, QRect(41, 230, 20, 25), kMagenta));
        EXPECT_EQ(countColour(scaled, QRect(82, 460, 40, 50), kRed), 0);
    }
}

// A merge level that saturates the column must not overflow when it is scaled.
TEST_F(Plots, DendrogramAtTwiceTheSizeWithAnOverflowingLevel) {
    AnalyserState state = threeObjects(9999);
    state.clustering.mergeLevels = (cv::Mat_<float>(1, 2) << 3e38f, 1e-30f);
    const QImage window = dendrogramImage(state);
    const QImage scaled = dendrogramImage(state, 2);
    ASSERT_EQ(scaled.size(), 2 * window.size());
    EXPECT_EQ(blocksDiffering(window, scaled, 2, QRect(0, 0, 90, 226)), 0);
}

// The grid and the dots are the window's pixels as 2 x 2 blocks; the letters are drawn anew
// and may reach a pixel further than the window's.
TEST_F(Plots, SilhouettePlotAtTwiceTheSizeIsTheWindowsDrawingScaled) {
    for (int clusters : {1, 4}) {
        SCOPED_TRACE(clusters);
        const QImage window = silhouettePlotImage(thirtyTwoObjects(clusters, 0.5f));
        const QImage scaled = silhouettePlotImage(thirtyTwoObjects(clusters, 0.5f), 2);
        ASSERT_EQ(scaled.size(), QSize(1602, 302));
        EXPECT_EQ(strayBlocks(window, scaled, 2, 2), 0);
        // Grid rows of s = 1.0 and 0.2 and the column of 0.4 clusters per object, clear of
        // the letters and of the marks.
        EXPECT_EQ(blocksDiffering(window, scaled, 2, QRect(40, 20, 730, 1)), 0);
        EXPECT_EQ(blocksDiffering(window, scaled, 2, QRect(40, 100, 730, 1)), 0);
        EXPECT_EQ(blocksDiffering(window, scaled, 2, QRect(330, 21, 1, 98)), 0);
        const int blue = countColour(window, window.rect(), kBlue);
        EXPECT_EQ(blue > 0, clusters > 1);
        EXPECT_NEAR(countColour(scaled, scaled.rect(), kBlue), 4 * blue, blue / 2);
    }
    // The current partition's mark, the window's 4 x 4 circle at (121, 68), and its dotted
    // lines drawn left to the axis (clear of the scale's letters) and down from the point.
    const QImage window = silhouettePlotImage(thirtyTwoObjects(4, 0.5f));
    const QImage scaled = silhouettePlotImage(thirtyTwoObjects(4, 0.5f), 2);
    EXPECT_GT(countColour(scaled, QRect(238, 132, 16, 16), kRed), 4 * 6);
    EXPECT_EQ(blocksDiffering(window, scaled, 2, QRect(40, 70, 75, 1)), 0);
    EXPECT_EQ(blocksDiffering(window, scaled, 2, QRect(123, 76, 1, 43)), 0);
}

// Files ------------------------------------------------------------------------------------

QImage decoded(const std::string& png) {
    return QImage::fromData(reinterpret_cast<const uchar*>(png.data()),
                            static_cast<int>(png.size()), "PNG")
        .convertToFormat(QImage::Format_RGB32);
}

// The dendrogram with a colour table is the same picture, in every state the window draws.
TEST_F(Plots, IndexedDendrogramHasTheSamePixels) {
    AnalyserState collapsed = threeObjects(9999);
    collapsed.clustering.mergeLevels = cv::Mat::zeros(1, 2, CV_32F);
    collapsed.clustering.cutLevel = 0.0;
    collapsed.clustering.clusterCount = 3;
    collapsed.clustering.objectLabel = {0, 1, 2};
    AnalyserState single = threeObjects(9999);
    single.clustering.clusterCount = 1;
    for (const AnalyserState& state : {threeObjects(1), threeObjects(5000), collapsed, single})
        for (int scale : {1, 2}) {
            SCOPED_TRACE(scale);
            const QImage indexed = indexedDendrogramImage(state, scale);
            EXPECT_EQ(indexed.format(), QImage::Format_Indexed8);
            EXPECT_TRUE(indexed.convertToFormat(QImage::Format_RGB32) ==
                        dendrogramImage(state, scale).convertToFormat(QImage::Format_RGB32));
        }
}

// A picture of a colour table and one of many colours both read back as their pixels.
TEST_F(Plots, PngFilesReadBackAsTheSamePixels) {
    const QImage indexed = indexedDendrogramImage(threeObjects(5000), 2);
    EXPECT_TRUE(decoded(pngBytes(indexed)) == indexed.convertToFormat(QImage::Format_RGB32));
    cv::Mat manyColours(40, 300, CV_8UC3);
    for (int x = 0; x < manyColours.cols; ++x)
        manyColours.col(x).setTo(cv::Scalar(x % 256, x / 256, 7));
    const QImage image = matToImage(manyColours);
    EXPECT_TRUE(decoded(pngBytes(image)) == image.convertToFormat(QImage::Format_RGB32));
    EXPECT_TRUE(pngBytes(QImage()).empty());
}

TEST_F(Plots, ClassicPlotFilesAreTheDrawingsAtTwiceTheSize) {
    const AnalyserState state = threeObjects(5000);
    const PlotFiles files = drawPlotFiles(state, PlotStyle::Classic);
    EXPECT_TRUE(decoded(files.dendrogramPng) ==
                dendrogramImage(state, 2).convertToFormat(QImage::Format_RGB32));
    EXPECT_TRUE(decoded(files.silhouettePng) ==
                silhouettePlotImage(state, 2).convertToFormat(QImage::Format_RGB32));
}

TEST_F(Plots, MatToImageSwapsToRgb) {
    cv::Mat bgr(2, 3, CV_8UC3, cv::Scalar(255, 0, 0)); // blue in blue-green-red order
    bgr.at<cv::Vec3b>(1, 2) = cv::Vec3b(0, 0, 255);    // red
    const QImage image = matToImage(bgr);
    ASSERT_EQ(image.size(), QSize(3, 2));
    EXPECT_EQ(pixel(image, 0, 0), kBlue);
    EXPECT_EQ(pixel(image, 2, 1), kRed);
    bgr.setTo(cv::Scalar(0, 0, 0));
    EXPECT_EQ(pixel(image, 0, 0), kBlue) << "the image shares the matrix's pixels";
    EXPECT_TRUE(matToImage(cv::Mat(2, 2, CV_8UC1)).isNull());
}

} // namespace
} // namespace subpop
