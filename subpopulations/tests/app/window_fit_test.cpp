// The analyser window at its default size with results of three-digit values on show: every
// number, caption and header is seen whole on every page.
#include "analyser_window.h"
#include "clipped_widgets.h"
#include "readable_plots.h"
#include "temp_dir.h"
#include "window_size.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetricsF>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdio>

namespace subpop {
namespace {

using kestrin::testing::clippedWidgets;
using kestrin::testing::desktopFont;
using kestrin::testing::TempDir;
using kestrin::testing::writeFile;

// Rapid cells (VCL 100 and more, "182.5" among them) and slow ones, every value distinct
// enough to be chosen by the default parameter choice.
std::string dataFile(int cells, double vclBase) {
    std::string text = std::to_string(cells) + "\r\n";
    for (int i = 0; i < cells; ++i) {
        const bool rapid = i % 2 == 0;
        const double vcl = i == 0 ? 182.5 : (rapid ? vclBase + 3.25 * i : 20.0 + 1.5 * i);
        char line[256];
        std::snprintf(line, sizeof line, "%d\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t\r\n",
                      i + 1, vcl, 0.8 * vcl, 0.5 * vcl, 62.5 + i % 7, 100.0 - i % 5, 80.0 + i % 3,
                      rapid ? 3.75 : 1.25, 10.0 + i % 4);
        text += line;
    }
    return text;
}

QString joined(const std::vector<QString>& lines) {
    QStringList list;
    for (const QString& line : lines)
        list << line;
    return list.join("\n");
}

class WindowFit : public ::testing::Test {
protected:
    template <class T> T* widget(const char* name) {
        T* found = w.window().findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    std::string file(const char* name, const std::string& content) {
        EXPECT_TRUE(writeFile(dir.file(name), content));
        return dir.file(name);
    }

    // Two reference samples and one test sample, clustered on all eight parameters.
    void analyse() {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window()));
        w.addReference(file("a.dat", dataFile(40, 100.0)));
        w.addReference(file("b.dat", dataFile(30, 111.0)));
        w.apply();
        ASSERT_GE(w.window().analyserState().clustering.clusterCount, 2);
        w.addTest(file("t.dat", dataFile(12, 105.0)));
        ASSERT_TRUE(w.messages().isEmpty()) << w.messages().join("; ").toStdString();
    }

    TempDir dir;
    const QFont font = desktopFont();
    reliability::AnalyserWindow w{&font};
};

// The whole window drawn page by page at its default size, as a screenshot would show it:
// no visible widget is cut by its parent or too small for its text.
TEST_F(WindowFit, EveryPageShowsEverythingWhole) {
    analyse();
    QTabWidget* pages = widget<QTabWidget>("Pestanias");
    for (int page = 0; page < pages->count(); ++page) {
        SCOPED_TRACE(pages->tabText(page).toStdString());
        pages->setCurrentIndex(page);
        const QPixmap shot = w.window().grab();
        EXPECT_EQ(shot.size(), QSize(1161, 643));
        const std::vector<QString> clipped = clippedWidgets(w.window());
        EXPECT_TRUE(clipped.empty()) << joined(clipped).toStdString();
    }
}

// The width a table cell needs to show `text` without eliding it: the text and the item
// delegate's margin on both sides.
int neededCellWidth(const QTableWidget& table, const QString& text) {
    const int margin =
        table.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &table) + 1;
    return table.fontMetrics().horizontalAdvance(text) + 2 * margin;
}

// VCL 182.5 in the cell tables and the rapid cluster's statistics and members, each shown
// whole in a column wide enough for it.
TEST_F(WindowFit, ThreeDigitValuesShowWhole) {
    analyse();
    const auto expectWhole = [](const QTableWidget& table, int row, int column,
                                const QString& text) {
        SCOPED_TRACE(table.objectName().toStdString());
        ASSERT_NE(table.item(row, column), nullptr);
        EXPECT_EQ(table.item(row, column)->text(), text);
        EXPECT_GE(table.columnWidth(column), neededCellWidth(table, text));
    };
    expectWhole(*widget<QTableWidget>("tablaMuestraR"), 0, 3, "182.5");
    expectWhole(*widget<QTableWidget>("tablaMuestraT"), 0, 3, "182.5");

    // The cluster of the first pooled cell (VCL 182.5) is shown: its first member is that
    // cell, and its VCL statistics have three digits before the point.
    const int rapid = w.window().analyserState().clustering.cellLabel[0];
    widget<QComboBox>("clusterSelector")->setCurrentIndex(rapid);
    expectWhole(*widget<QTableWidget>("tablaDatosCluster"), 0, 3, "182.5");
    const QTableWidget& statistics = *widget<QTableWidget>("tablaEstadisticasCluster");
    ASSERT_EQ(statistics.rowCount(), 4);
    for (int row = 0; row < 4; ++row) {
        ASSERT_NE(statistics.item(row, 0), nullptr);
        expectWhole(statistics, row, 0, statistics.item(row, 0)->text());
    }
    EXPECT_GE(statistics.item(0, 0)->text().toDouble(), 100.0);
    EXPECT_GE(statistics.columnWidth(0), 50); // never narrower than drawn in the form
}

// The count tables show their three headers whole and need no horizontal scrolling.
TEST_F(WindowFit, CountTablesFitTheirPage) {
    analyse();
    QTabWidget* pages = widget<QTabWidget>("Pestanias");
    const std::pair<int, const char*> tables[] = {{0, "tablaEstadisticasR"},
                                                  {3, "tablaEstadisticasT"}};
    for (const auto& [page, name] : tables) {
        SCOPED_TRACE(name);
        pages->setCurrentIndex(page);
        QTableWidget* table = widget<QTableWidget>(name);
        QApplication::processEvents();
        ASSERT_EQ(table->columnCount(), 3);
        EXPECT_EQ(table->horizontalHeaderItem(2)->text(), "Percentage (%)");
        for (int column = 0; column < 3; ++column)
            EXPECT_GE(table->columnWidth(column),
                      table->horizontalHeader()->sectionSizeHint(column));
        EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0);
        EXPECT_FALSE(table->horizontalScrollBar()->isVisible());
    }
}

// Each long name stands whole above its check box, wrapped where it is wider than its row;
// no row runs into the next, and the buttons below stay in the window.
TEST_F(WindowFit, ParameterNamesShowWholeAboveTheirBoxes) {
    const char* labels[] = {"label",   "label_2", "label_3", "label_4",
                            "label_5", "label_6", "label_7", "label_8"};
    const char* boxes[] = {"sVCL", "sVAP", "sVSL", "sLIN", "sSTR", "sWOB", "sALH", "sBCF"};
    int above = 0;
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(labels[k]);
        const QLabel* label = widget<QLabel>(labels[k]);
        const QCheckBox* box = widget<QCheckBox>(boxes[k]);
        EXPECT_GE(label->y(), above);
        const int needed =
            label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
        EXPECT_LE(needed, label->height());
        if (!label->wordWrap()) {
            EXPECT_LE(label->sizeHint().width(), label->width());
        }
        EXPECT_LE(label->geometry().bottom(), box->y() - 1);
        above = box->geometry().bottom() + 1;
    }
    EXPECT_EQ(widget<QLabel>("label_7")->text(), "Amplitude of Lateral Head displacement");
    EXPECT_LE(above, widget<QWidget>("grupoParametros")->height());
    EXPECT_GT(widget<QWidget>("seleccionar")->y(),
              widget<QWidget>("grupoParametros")->geometry().bottom());
    const QWidget* save = widget<QWidget>("guardar");
    EXPECT_GT(save->y(), widget<QWidget>("aplicar")->geometry().bottom());
    EXPECT_LE(save->geometry().bottom(), w.window().centralWidget()->height() - 1);
}

} // namespace
} // namespace subpop

namespace subpop {
namespace {

// A desktop at a font resolution, and a screen size.
struct Desktop {
    int dpi;
    QSize screen;
};

std::string desktopName(const ::testing::TestParamInfo<Desktop>& info) {
    return std::to_string(info.param.dpi) + "dpi_" + std::to_string(info.param.screen.width()) +
           "x" + std::to_string(info.param.screen.height());
}

class WindowFitOnDesktop : public ::testing::TestWithParam<Desktop> {
protected:
    TempDir dir;
    const QFont font = desktopFont(GetParam().dpi);
    reliability::AnalyserWindow w{&font};
};

// Maximised on the screen (less a title bar and borders), with results on show: every page
// shows every text whole, and the window fits the screen.
TEST_P(WindowFitOnDesktop, EveryPageShowsEverythingWholeOnTheScreen) {
    const QSize screen = GetParam().screen - kestrin::common::kWindowFrame;
    vPrincipal& window = w.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_LE(window.minimumSizeHint().width(), screen.width());
    EXPECT_LE(window.minimumSizeHint().height(), screen.height());
    window.resize(screen);
    ASSERT_TRUE(writeFile(dir.file("a.dat"), dataFile(40, 100.0)));
    ASSERT_TRUE(writeFile(dir.file("b.dat"), dataFile(30, 111.0)));
    ASSERT_TRUE(writeFile(dir.file("t.dat"), dataFile(12, 105.0)));
    w.addReference(dir.file("a.dat"));
    w.addReference(dir.file("b.dat"));
    w.apply();
    w.addTest(dir.file("t.dat"));
    ASSERT_TRUE(w.messages().isEmpty()) << w.messages().join("; ").toStdString();
    QTabWidget* pages = window.findChild<QTabWidget*>("Pestanias");
    ASSERT_NE(pages, nullptr);
    for (int page = 0; page < pages->count(); ++page) {
        SCOPED_TRACE(pages->tabText(page).toStdString());
        pages->setCurrentIndex(page);
        QApplication::processEvents();
        EXPECT_EQ(window.grab().size(), window.size());
        const std::vector<QString> clipped = clippedWidgets(window);
        EXPECT_TRUE(clipped.empty()) << joined(clipped).toStdString();
    }
    // The silhouette plot is seen from its top caption to the axis title below, without
    // scrolling up or down.
    pages->setCurrentIndex(1);
    QApplication::processEvents();
    const auto* silhouette = window.findChild<QGraphicsView*>("escena3");
    ASSERT_NE(silhouette, nullptr);
    EXPECT_EQ(silhouette->verticalScrollBar()->maximum(), 0);
    EXPECT_GE(silhouette->viewport()->height(), silhouette->scene()->itemsBoundingRect().height());
    // No taller than that (and the form's 175 pixels): a tall window's room goes to the
    // dendrogram.
    const int needed =
        static_cast<int>(silhouette->scene()->itemsBoundingRect().height()) +
        2 * silhouette->frameWidth() +
        silhouette->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, silhouette);
    EXPECT_LE(silhouette->height(), std::max(175, needed));
}

INSTANTIATE_TEST_SUITE_P(Desktops, WindowFitOnDesktop,
                         ::testing::Values(Desktop{96, {1280, 720}}, Desktop{96, {1366, 768}},
                                           Desktop{96, {1920, 1080}}, Desktop{120, {1280, 720}},
                                           Desktop{120, {1366, 768}}, Desktop{120, {1920, 1080}},
                                           Desktop{144, {1280, 720}}, Desktop{144, {1366, 768}},
                                           Desktop{144, {1920, 1080}}),
                         desktopName);

} // namespace
} // namespace subpop

namespace subpop {
namespace {

struct TreeCase {
    int cells, dpi;
};

std::string treeCaseName(const ::testing::TestParamInfo<TreeCase>& info) {
    return std::to_string(info.param.cells) + "cells_" + std::to_string(info.param.dpi) + "dpi";
}

class DendrogramInTheWindow : public ::testing::TestWithParam<TreeCase> {
protected:
    TempDir dir;
    const QFont font = desktopFont(GetParam().dpi);
    reliability::AnalyserWindow w{&font};
};

QImage shownPicture(const QGraphicsView& view) {
    for (QGraphicsItem* item : view.scene()->items())
        if (auto* pixmap = dynamic_cast<QGraphicsPixmapItem*>(item))
            return pixmap->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
    return {};
}

// On the Dendrogram page the readable tree is shown in rows as wide as the view: it is read
// by scrolling down, never sideways, the rows laid out again when the window is resized;
// each row with its part of the cut line, every leaf captioned in the window's font, no two
// captions overlapping.
TEST_P(DendrogramInTheWindow, IsShownInRowsAsWideAsTheView) {
    vPrincipal& window = w.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.resize(QSize(1366, 768) - kestrin::common::kWindowFrame);
    const int cells = GetParam().cells;
    ASSERT_TRUE(writeFile(dir.file("a.dat"), dataFile(cells / 2, 100.0)));
    ASSERT_TRUE(writeFile(dir.file("b.dat"), dataFile(cells - cells / 2, 111.0)));
    w.addReference(dir.file("a.dat"));
    w.addReference(dir.file("b.dat"));
    ASSERT_TRUE(w.messages().isEmpty()) << w.messages().join("; ").toStdString();
    const AnalyserState& state = window.analyserState();
    ASSERT_EQ(state.normalisation.objectCount, cells);
    ASSERT_GE(state.clustering.clusterCount, 2);
    window.findChild<QTabWidget*>("Pestanias")->setCurrentIndex(1);
    auto* view = window.findChild<QGraphicsView*>("escena2");
    ASSERT_NE(view, nullptr);

    for (const QSize screen : {QSize(1366, 768), QSize(1280, 720), QSize(1920, 1080)}) {
        SCOPED_TRACE(std::to_string(screen.width()) + "x" + std::to_string(screen.height()));
        window.resize(screen - kestrin::common::kWindowFrame);
        QApplication::processEvents();
        const QImage picture = shownPicture(*view);
        const int rowWidth = view->maximumViewportSize().width() -
                             view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
        EXPECT_EQ(picture, readableDendrogramPicture(state, window.font(), 1, rowWidth)
                               .convertToFormat(QImage::Format_RGB32));
        EXPECT_LE(picture.width(), view->viewport()->width());
        EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);
        EXPECT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->minimum());

        const DendrogramLayout layout = readableDendrogramLayout(state, window.font(), rowWidth);
        ASSERT_EQ(QSize(layout.width, layout.height), picture.size());
        if (cells > 100) {
            EXPECT_GE(layout.rows.size(), 3u);
            EXPECT_GT(1.0 * picture.height() / picture.width(), 0.5);
        }
        std::vector<PlotBox> captions;
        for (const DendrogramLayout::Row& row : layout.rows) {
            int red = 0;
            for (int x = 0; x < picture.width(); ++x)
                red += (picture.pixel(x, row.cutY) & 0xFFFFFF) == 0xFF7F7F ? 1 : 0;
            EXPECT_GE(red, (row.leaves.last - row.leaves.first) * layout.spacing);
            for (const DendrogramLayout::Caption& caption : row.captions)
                captions.push_back(caption.box);
        }
        ASSERT_EQ(static_cast<int>(captions.size()), cells);
        EXPECT_GE(captions.front().width, QFontMetricsF(window.font()).height() - 0.01);
        for (size_t a = 0; a + 1 < captions.size(); ++a)
            for (size_t b = a + 1; b < captions.size(); ++b)
                ASSERT_FALSE(captions[a].overlaps(captions[b])) << a << " and " << b;
    }
}

INSTANTIATE_TEST_SUITE_P(Trees, DendrogramInTheWindow,
                         ::testing::Values(TreeCase{20, 96}, TreeCase{20, 120}, TreeCase{20, 144},
                                           TreeCase{400, 96}, TreeCase{400, 120},
                                           TreeCase{400, 144}),
                         treeCaseName);

} // namespace
} // namespace subpop
