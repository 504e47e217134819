/*
 * Builds table contents from small analysis states made in memory and compares their texts,
 * headers and minimum widths with literal expectations. Most cases start from a fresh
 * smallAnalysis(), set the current sample or cluster, and call one builder; the test-side tables
 * get their data from oneTestSample(). The last three cases pass contents on to showTable and
 * measure the resulting Qt widgets, so they call application() before they create one. The
 * reference data has two samples, of three and two cells, split into two clusters.
 */
#include "analysis_fixture.h"
#include "clipped_widgets.h"
#include "result_tables.h"
#include "table_widgets.h"

#include <QApplication>
#include <QHeaderView>
#include <QStyle>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace subpop {
namespace {

using namespace subpop::testing;

// Both formatters get the same values, so each row shows where they part: 1e6 turns to an exponent
// in the general format, because its decimal exponent reaches the precision of 6, but stays
// written out in the fixed one.
TEST(ResultTables, NumberFormats) {
    struct Case {
        double value;
        const char* general;
        const char* statistic;
    };
    // 0.125 is exact in binary, so it is a real tie at two decimals and is expected to round up to
    // 0.13; -2.675 only looks like one.
    const Case cases[] = {
        {3.14159265358979, "3.14159", "3.14"},
        {45.2311, "45.2311", "45.23"},
        {100.0, "100", "100.00"},
        {1e6, "1e+06", "1000000.00"},
        {100.0 / 3, "33.3333", "33.33"},
        {0.125, "0.125", "0.13"},
        {-2.675, "-2.675", "-2.67"}, // -2.675 is -2.67499999... in binary
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.general);
        EXPECT_EQ(generalNumber(c.value), c.general);
        EXPECT_EQ(statisticNumber(c.value), c.statistic);
    }
}

// The cluster column comes from the labels of the whole pool, so the second sample is needed to
// check the offset into them; the first one starts at 0 and would pass without it.
TEST(ResultTables, ReferenceCellsOfTheCurrentSample) {
    AnalyserState state = smallAnalysis();
    state.currentReference = 0;
    const TableContent table = referenceCellTable(state);
    EXPECT_EQ(table.horizontalHeader, (QStringList{"Sample", "Cell", "Cluster", "VCL", "BCF"}));
    ASSERT_EQ(table.rows.size(), 3u);
    // 45.23f prints as 45.23 with six significant digits; pi as 3.14159; 1e6 as 1e+06.
    EXPECT_EQ(table.rows[0], (QStringList{"1", "7", "0", "45.23", "3.14159"}));
    EXPECT_EQ(table.rows[1], (QStringList{"1", "8", "0", "45.25", "1e+06"}));
    EXPECT_EQ(table.rows[2], (QStringList{"1", "9", "1", "100", "2"}));
    // Rows without a name still add an empty entry, so this header stays as long as the list of
    // rows.
    EXPECT_EQ(table.verticalHeader, (QStringList{"", "", ""}));

    state.currentReference = 1;
    const TableContent second = referenceCellTable(state);
    ASSERT_EQ(second.rows.size(), 2u);
    // Row 1 of sample 2 is pooled cell 3 + 1 = 4, in cluster 1. Read without the offset, it would
    // take the label of sample 1's cell 8, which is 0.
    EXPECT_EQ(second.rows[1], (QStringList{"2", "2", "1", "20", "6"}));
}

// The percentage is taken of the sample's own cells, not of the pool: 2 of 3 cells give 66.6667,
// while 2 of the 5 pooled cells would give 40.
TEST(ResultTables, ReferenceCountsWithPercentages) {
    AnalyserState state = smallAnalysis();
    const TableContent table = referenceCountTable(state);
    EXPECT_EQ(table.horizontalHeader, (QStringList{"Cluster", "Tracks", "Percentage (%)"}));
    ASSERT_EQ(table.rows.size(), 2u);
    EXPECT_EQ(table.rows[0], (QStringList{"0", "2", "66.6667"}));
    EXPECT_EQ(table.rows[1], (QStringList{"1", "1", "33.3333"}));
}

// The expected VCL mean, 3.14, lies below the expected minimum, 10, so it cannot be derived from
// the members: the table prints the stored matrices and calculates no statistic itself.
TEST(ResultTables, ClusterStatisticsWithTwoDecimals) {
    AnalyserState state = smallAnalysis();
    state.currentCluster = 1;
    const TableContent table = clusterStatsTable(state);
    EXPECT_EQ(table.horizontalHeader, (QStringList{"VCL", "BCF"}));
    EXPECT_EQ(table.verticalHeader, (QStringList{"Mean", "Std. Dev.", "Min.", "Max."}));
    ASSERT_EQ(table.rows.size(), 4u);
    EXPECT_EQ(table.rows[0], (QStringList{"3.14", "4.00"}));
    EXPECT_EQ(table.rows[1], (QStringList{"40.00", "1.63"}));
    EXPECT_EQ(table.rows[2], (QStringList{"10.00", "2.00"}));
    EXPECT_EQ(table.rows[3], (QStringList{"100.00", "6.00"}));
    // Widths start at column 0 here because the row names sit in the vertical header and take no
    // column.
    EXPECT_EQ(table.minimumColumnWidths, (std::vector<std::pair<int, int>>{{0, 50}, {1, 50}}));
}

// The partition text depends on usesPrototypes alone: first every row shows "-", then the same
// members show "P" and their object number. Columns 0 and 1 get no minimum width, so the list of
// widths starts at column 2.
TEST(ResultTables, ClusterCellsWithPartitionColumn) {
    AnalyserState state = smallAnalysis();
    state.currentCluster = 1;
    TableContent table = clusterCellTable(state);
    EXPECT_EQ(table.horizontalHeader, (QStringList{"Sample", "Cell", "Partition", "VCL", "BCF"}));
    ASSERT_EQ(table.rows.size(), 3u);
    EXPECT_EQ(table.rows[0], (QStringList{"1", "9", "-", "100", "2"}));
    EXPECT_EQ(table.rows[2], (QStringList{"2", "2", "-", "20", "6"}));
    EXPECT_EQ(table.minimumColumnWidths,
              (std::vector<std::pair<int, int>>{{2, 60}, {3, 50}, {4, 50}}));

    state.normalisation.usesPrototypes = true;
    // One entry per pooled cell, not per row of the table. Cluster 1 holds the cells 2, 3 and 4,
    // so its rows read 31, 0 and 31; a 5 in the table would mean that the row number was used as
    // the index.
    state.normalisation.cellObject = {5, 5, 31, 0, 31};
    table = clusterCellTable(state);
    EXPECT_EQ(table.rows[0][2], "P31");
    EXPECT_EQ(table.rows[1][2], "P0");
}

// One test sample of three cells, the middle one unclassified. The summary therefore counts 2
// tracks, not 3, and its percentages add up to about 66.67 instead of 100.
TestSide oneTestSample() {
    TestSide tests;
    tests.testSamples.push_back(
        sampleOf("/data/test.dat", {4, 5, 6}, {{12.5f, 1.0f}, {99.999f, 2.5f}, {0.0f, 3.0f}}));
    tests.testCount = 1;
    tests.currentTest = 0;
    tests.testCellLabel = {{1, kUnclassifiedCell, 1}};
    tests.testSummary = {{{0, 0, 0.0f}, {1, 2, 66.666664f}}};
    return tests;
}

// An unclassified cell keeps its row and shows the label as the plain number, -5. The count table
// has no row for such cells, but it does list cluster 0, which got none.
TEST(ResultTables, TestCellsAndCounts) {
    const AnalyserState state = smallAnalysis();
    const TestSide tests = oneTestSample();
    const TableContent cells = testCellTable(state, tests);
    EXPECT_EQ(cells.horizontalHeader, (QStringList{"Sample", "Cell", "Cluster", "VCL", "BCF"}));
    ASSERT_EQ(cells.rows.size(), 3u);
    EXPECT_EQ(cells.rows[1], (QStringList{"1", "5", "-5", "99.999", "2.5"}));

    const TableContent counts = testCountTable(state, tests);
    ASSERT_EQ(counts.rows.size(), 2u);
    EXPECT_EQ(counts.rows[0], (QStringList{"0", "0", "0"}));
    EXPECT_EQ(counts.rows[1], (QStringList{"1", "2", "66.6667"}));
}

// The summary keeps its single row throughout while the cluster count goes from 1 to 0; the
// smaller of the two decides how many rows appear. With no cluster the column titles remain, so
// only the rows are checked for emptiness.
TEST(ResultTables, TrivialTestSummaryFollowsTheClusterCount) {
    AnalyserState state = smallAnalysis();
    TestSide tests = oneTestSample();
    tests.testSummary = {{{0, 3, 100.0f}}};
    state.clustering.clusterCount = 1;
    ASSERT_EQ(testCountTable(state, tests).rows.size(), 1u);
    EXPECT_EQ(testCountTable(state, tests).rows[0], (QStringList{"0", "3", "100"}));
    state.clustering.clusterCount = 0;
    EXPECT_TRUE(testCountTable(state, tests).rows.empty());
}

// Stricter than having no rows: a table that still has its column titles does not count as empty.
bool isEmpty(const TableContent& table) {
    return table.rows.empty() && table.horizontalHeader.isEmpty();
}

// With two reference samples and two clusters, 2 is the first index past the end, -1 lies before
// the start and 7 well beyond.
TEST(ResultTables, IndexOutOfRangeLeavesTheTableEmpty) {
    for (int index : {-1, 2, 7}) {
        SCOPED_TRACE(index);
        AnalyserState state = smallAnalysis();
        state.currentReference = index;
        state.currentCluster = index;
        TestSide tests = oneTestSample();
        // The test side has only one sample, so its first index past the end is 1, not 2.
        tests.currentTest = index == 2 ? 1 : index;
        EXPECT_TRUE(isEmpty(referenceCellTable(state)));
        EXPECT_TRUE(isEmpty(referenceCountTable(state)));
        EXPECT_TRUE(isEmpty(clusterStatsTable(state)));
        EXPECT_TRUE(isEmpty(clusterCellTable(state)));
        EXPECT_TRUE(isEmpty(testCellTable(state, tests)));
        EXPECT_TRUE(isEmpty(testCountTable(state, tests)));
        EXPECT_EQ(clusterCountText(state, state.currentCluster), "-");
    }
}

// A default state has no sample, label or matrix row to read, so each builder has to return before
// it indexes anything.
TEST(ResultTables, NothingLoadedShowsNothing) {
    const AnalyserState state;
    const TestSide tests;
    EXPECT_TRUE(isEmpty(referenceCellTable(state)));
    EXPECT_TRUE(isEmpty(referenceCountTable(state)));
    EXPECT_TRUE(isEmpty(clusterStatsTable(state)));
    EXPECT_TRUE(isEmpty(clusterCellTable(state)));
    EXPECT_TRUE(isEmpty(testCellTable(state, tests)));
    EXPECT_TRUE(isEmpty(testCountTable(state, tests)));
    EXPECT_EQ(clusterCountText(state, 0), "-");
}

// The stored cluster sizes stay as they are when totalCells drops to 1; the label changes to "-"
// because of the pool size alone.
TEST(ResultTables, ClusterCountLabel) {
    AnalyserState state = smallAnalysis();
    EXPECT_EQ(clusterCountText(state, 0), "2");
    EXPECT_EQ(clusterCountText(state, 1), "3");
    state.pool.totalCells = 1;
    EXPECT_EQ(clusterCountText(state, 0), "-");
}

// Qt allows one QApplication per process, so the first call creates it and later calls return the
// same one. It keeps references to argc and argv, which is why these are static too and outlive
// the call.
QApplication& application() {
    static int argc = 1;
    static char name[] = "tables";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

TEST(ResultTables, WidgetShowsTheContentAndClearsTheOldOne) {
    application();
    AnalyserState state = smallAnalysis();
    state.currentCluster = 0;
    // Starts larger than the new content, with an item in the far corner, so leftover rows,
    // columns or items would show up in the counts below.
    QTableWidget widget(9, 9);
    widget.setItem(8, 8, new QTableWidgetItem("old"));
    showTable(widget, clusterStatsTable(state));
    ASSERT_EQ(widget.rowCount(), 4);
    ASSERT_EQ(widget.columnCount(), 2);
    EXPECT_EQ(widget.horizontalHeaderItem(1)->text(), "BCF");
    EXPECT_EQ(widget.verticalHeaderItem(1)->text(), "Std. Dev.");
    EXPECT_EQ(widget.item(0, 0)->text(), "45.24");
    EXPECT_GE(widget.columnWidth(1), 50);
    EXPECT_TRUE(widget.item(0, 0)->flags() & Qt::ItemIsEditable);

    // Empty content has to shrink the table to no rows and no columns, not just blank its texts.
    showTable(widget, TableContent{});
    EXPECT_EQ(widget.rowCount(), 0);
    EXPECT_EQ(widget.columnCount(), 0);
}

// Each column is as wide as its widest cell or its header needs, and never narrower than
// the minimum the content asks for: a narrow column keeps it exactly, a value of 100 and
// more (182.5, far down the table) or a long header widens its column.
TEST(ResultTables, ColumnsFitTheirWidestCellAndHeader) {
    application();
    TableContent content;
    content.horizontalHeader = QStringList{"VCL", "Percentage (%)", "C"};
    // The widest value stands in the last of 301 rows, far below the 400 pixel high page. A width
    // measured only from the rows in view would cut it off.
    for (int r = 0; r <= 300; ++r) {
        content.rows.push_back(r < 300 ? QStringList{"1.5", "2", "1"}
                                       : QStringList{"182.5", "100", "3"});
        content.verticalHeader << "";
    }
    // The minimum of 20 is less than "182.5" needs, so the text decides column 0; column 1 has no
    // minimum and follows its title; 50 is more than column 2 needs, so it must come out as
    // exactly 50.
    content.minimumColumnWidths = {{0, 20}, {2, 50}};

    // Declared before the table, so it is destroyed after it: the table leaves its parent first,
    // and the page never tries to delete an object on the stack.
    QWidget page;
    page.setObjectName("page");
    page.resize(600, 400);
    QTableWidget table(&page);
    table.setObjectName("table");
    table.setGeometry(0, 0, 600, 400);
    showTable(table, content);
    page.show();

    EXPECT_EQ(table.item(300, 0)->text(), "182.5");
    // Qt's item delegate leaves this margin on both sides of the text, hence twice the margin in
    // the width below.
    const int margin =
        table.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &table) + 1;
    EXPECT_GE(table.columnWidth(0), table.fontMetrics().horizontalAdvance("182.5") + 2 * margin);
    EXPECT_GE(table.columnWidth(1), table.horizontalHeader()->sectionSizeHint(1));
    EXPECT_EQ(table.columnWidth(2), 50);
    // Qt's own measures agree, with the widest row in view.
    table.scrollToBottom();
    const std::vector<QString> clipped = kestrin::testing::clippedWidgets(page);
    EXPECT_TRUE(clipped.empty()) << (clipped.empty() ? "" : clipped[0].toStdString());
}

// Every row is one text line high, the line whole, at a small and a large font; the row
// header shows only for a table whose rows have names (the statistics), not as an empty
// strip beside the others.
TEST(ResultTables, RowsAreOneLineHighAndNamelessRowsHaveNoHeader) {
    application();
    AnalyserState state = smallAnalysis();
    state.currentCluster = 1;
    state.currentReference = 0;
    struct Case {
        const char* name;
        TableContent content;
        bool rowHeader;
    };
    // The contents are plain texts and do not depend on the font, so they are built once and shown
    // at both sizes.
    const Case cases[] = {{"cells of a sample", referenceCellTable(state), false},
                          {"members of a cluster", clusterCellTable(state), false},
                          {"statistics", clusterStatsTable(state), true}};
    for (const int pixels : {12, 24}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(pixels) + " px");
            QWidget page;
            QFont font("DejaVu Sans");
            // Set before the table is created and filled, so the table inherits the font and
            // showTable works with the metrics that are checked below.
            font.setPixelSize(pixels);
            page.setFont(font);
            page.resize(600, 400);
            QTableWidget table(&page);
            table.setGeometry(0, 0, 600, 400);
            showTable(table, c.content);
            page.show();
            // Without rows the loop below would check nothing and pass.
            ASSERT_GE(table.rowCount(), 2);
            EXPECT_EQ(table.verticalHeader()->isVisible(), c.rowHeader);
            const int line = table.fontMetrics().height();
            const QAbstractItemView& view = table; // where the row's size hint is public
            for (int row = 0; row < table.rowCount(); ++row) {
                EXPECT_GE(table.rowHeight(row), view.sizeHintForRow(row)) << row;
                // The limit leaves room for padding but not for a second line: with a line of 14
                // pixels it is 14 + 7 + 2 = 23, and two lines would take 28.
                EXPECT_LT(table.rowHeight(row), line + line / 2 + 2) << row;
            }
            // The left edge of the viewport shows how much room the row header really takes: none
            // beyond the frame when the rows have no names.
            const int firstColumn = c.rowHeader ? table.verticalHeader()->width() : 0;
            EXPECT_EQ(table.viewport()->mapTo(&table, QPoint(0, 0)).x(),
                      table.frameWidth() + firstColumn);
        }
    }
}

} // namespace
} // namespace subpop
