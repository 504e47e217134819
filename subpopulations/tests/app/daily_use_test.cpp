// The analyser window in daily use: result tables, the parameter choice and the cut slider.
#include "analyser_window.h"
#include "readable_plots.h"
#include "result_plots.h"
#include "temp_dir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <deque>

namespace subpop {
namespace {

using kestrin::testing::TempDir;
using kestrin::testing::writeFile;

// Rapid and slow cells in turn, every value distinct.
std::string dataFile(int cells, double vclBase) {
    std::string text = std::to_string(cells) + "\r\n";
    for (int i = 0; i < cells; ++i) {
        const double vcl = i % 2 == 0 ? vclBase + 3.25 * i : 20.0 + 1.5 * i;
        char line[256];
        std::snprintf(line, sizeof line, "%d\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t\r\n",
                      i + 1, vcl, 0.8 * vcl, 0.5 * vcl, 62.5 + i % 7, 100.0 - i % 5, 80.0 + i % 3,
                      i % 2 == 0 ? 3.75 : 1.25, 10.0 + i % 4);
        text += line;
    }
    return text;
}

const std::array<const char*, 8> kBoxes = {"sVCL", "sVAP", "sVSL", "sLIN",
                                           "sSTR", "sWOB", "sALH", "sBCF"};

class DailyUse : public ::testing::Test {
protected:
    template <class T> T* widget(const char* name) {
        T* found = w.window().findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    void addReferences(int count) {
        for (int k = 0; k < count; ++k) {
            const std::string path = dir.file("r" + std::to_string(k) + ".dat");
            ASSERT_TRUE(writeFile(path, dataFile(20 + 5 * k, 100.0 + 7 * k)));
            w.addReference(path);
        }
        ASSERT_TRUE(w.messages().isEmpty()) << w.messages().join("; ").toStdString();
    }

    ParameterMask checked() {
        ParameterMask mask{};
        for (size_t k = 0; k < kBoxes.size(); ++k)
            mask[k] = widget<QCheckBox>(kBoxes[k])->isChecked();
        return mask;
    }

    TempDir dir;
    reliability::AnalyserWindow w;
};

// Typing into a cell changes nothing; a range of cells is copied as tab-separated rows.
TEST_F(DailyUse, ResultTablesAreReadOnlySelectableAndCopyable) {
    addReferences(2);
    QTableWidget* table = widget<QTableWidget>("tablaMuestraR");
    ASSERT_GE(table->rowCount(), 2);
    ASSERT_GE(table->columnCount(), 4);
    const QString before = table->item(0, 3)->text();
    table->setFocus();
    table->setCurrentCell(0, 3);
    QTest::keyClicks(table->viewport(), "999");
    QTest::keyClick(table->viewport(), Qt::Key_Return);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {},
                       table->visualItemRect(table->item(0, 3)).center());
    // An editor, had one opened, would have the focus.
    QWidget* typedInto = QApplication::focusWidget() ? QApplication::focusWidget() : table;
    QTest::keyClicks(typedInto, "77");
    QTest::keyClick(typedInto, Qt::Key_Return);
    EXPECT_EQ(table->item(0, 3)->text(), before);
    EXPECT_EQ(table->editTriggers(), QAbstractItemView::NoEditTriggers);

    table->clearSelection();
    table->setRangeSelected(QTableWidgetSelectionRange(0, 2, 1, 3), true);
    QApplication::clipboard()->clear();
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    const QString expected = table->item(0, 2)->text() + "\t" + table->item(0, 3)->text() + "\n" +
                             table->item(1, 2)->text() + "\t" + table->item(1, 3)->text();
    EXPECT_EQ(QApplication::clipboard()->text(), expected);
}

// A choice of parameters other than the default survives the removal of a reference sample:
// the remaining samples are clustered on it.
TEST_F(DailyUse, RemovingASampleKeepsTheUsersParameterChoice) {
    addReferences(3);
    ParameterMask mine{};
    mine[0] = mine[3] = mine[6] = true; // VCL, LIN, ALH
    ASSERT_NE(checked(), mine) << "the default choice would prove nothing";
    for (size_t k = 0; k < kBoxes.size(); ++k)
        widget<QCheckBox>(kBoxes[k])->setChecked(mine[k]);
    QTest::mouseClick(widget<QWidget>("aplicar"), Qt::LeftButton);
    ASSERT_EQ(w.window().analyserState().parameterMask, mine);

    w.removeReference();
    EXPECT_EQ(w.window().analyserState().referenceCount, 2);
    EXPECT_EQ(checked(), mine);
    EXPECT_EQ(w.window().analyserState().parameterMask, mine);
    EXPECT_EQ(w.window().analyserState().clustering.selectedCount, 3);
    EXPECT_TRUE(w.messages().isEmpty()) << w.messages().join("; ").toStdString();
}

// Moving the cut to where it gives another number of clusters says that "Apply changes"
// shows them; Apply, or a cut back at the shown partition, clears the note.
TEST_F(DailyUse, TheCutSliderSaysWhenApplyIsNeeded) {
    addReferences(2);
    const int shown = w.window().analyserState().clustering.clusterCount;
    ASSERT_GE(shown, 2);
    auto* slider = widget<QSlider>("discorte_");
    auto* note = widget<QLabel>("cutPending");
    EXPECT_TRUE(note->text().isEmpty());
    slider->setValue(1); // at the leaves: one cluster per object
    EXPECT_EQ(w.window().analyserState().clustering.clusterCount, shown);
    EXPECT_TRUE(note->text().contains("Apply changes")) << note->text().toStdString();
    EXPECT_TRUE(note->text().contains(QString(" show %1 ").arg(shown)))
        << note->text().toStdString();
    slider->setValue(9999);
    EXPECT_TRUE(note->text().isEmpty()) << note->text().toStdString();
    slider->setValue(1);
    QTest::mouseClick(widget<QWidget>("aplicar"), Qt::LeftButton);
    EXPECT_GT(w.window().analyserState().clustering.clusterCount, shown);
    EXPECT_TRUE(note->text().isEmpty()) << note->text().toStdString();
}

// Two files chosen at once in the open dialog are both added, in the order chosen, on the
// reference side and on the test side; a refused file stops the files after it.
TEST_F(DailyUse, SeveralFilesChosenAtOnceAreAllAdded) {
    std::vector<QString> paths;
    for (int k = 0; k < 4; ++k) {
        const std::string path = dir.file("s" + std::to_string(k) + ".dat");
        ASSERT_TRUE(writeFile(path, dataFile(20 + k, 100.0 + 5 * k)));
        paths.push_back(QString::fromStdString(path));
    }
    std::deque<QStringList> answers = {{paths[0], paths[1]},
                                       {paths[2], paths[3]},
                                       {QString::fromStdString(dir.file("missing.dat")), paths[0]}};
    QStringList messages;
    Dialogs dialogs;
    dialogs.openFileNames = [&](QWidget*, const QString&, const QString&, const QString&) {
        QStringList next = answers.front();
        answers.pop_front();
        return next;
    };
    dialogs.openFileName = [](QWidget*, const QString&, const QString&, const QString&) {
        ADD_FAILURE() << "the one-file chooser was asked";
        return QString();
    };
    dialogs.message = [&](const QString& text) { messages << text; };
    vPrincipal window(dialogs);
    QTest::mouseClick(window.findChild<QWidget*>("cargar"), Qt::LeftButton);
    EXPECT_EQ(window.analyserState().referenceCount, 2);
    auto* references = window.findChild<QComboBox*>("listaR");
    ASSERT_EQ(references->count(), 2);
    EXPECT_EQ(references->itemText(0), paths[0]);
    EXPECT_EQ(references->itemText(1), paths[1]);
    QTest::mouseClick(window.findChild<QWidget*>("aniadir"), Qt::LeftButton);
    EXPECT_EQ(window.testSide().testCount, 2);
    EXPECT_EQ(window.findChild<QComboBox*>("lista")->itemText(1), paths[3]);
    EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
    QTest::mouseClick(window.findChild<QWidget*>("cargar"), Qt::LeftButton);
    EXPECT_EQ(messages, QStringList{"Selected file cannot be read"});
    EXPECT_EQ(window.analyserState().referenceCount, 2);
}

QImage shownPicture(QGraphicsView* view) {
    for (QGraphicsItem* item : view->scene()->items())
        if (auto* pixmap = dynamic_cast<QGraphicsPixmapItem*>(item))
            return pixmap->pixmap().toImage();
    return {};
}

// The window shows the readable plots: the silhouette plot with numbers on both axes and the
// dendrogram with sample-and-track captions, in the window's font. Unchecking "Readable
// plots" shows the classic drawings; checking it again, the readable ones.
TEST_F(DailyUse, ThePlotsAreReadableUnlessClassicIsAsked) {
    addReferences(2);
    auto* view = widget<QGraphicsView>("escena3");
    auto* tree = widget<QGraphicsView>("escena2");
    auto* readablePlots = widget<QCheckBox>("readablePlots");
    EXPECT_TRUE(readablePlots->isChecked());
    const AnalyserState& state = w.window().analyserState();
    const auto expectReadable = [&] {
        const int rowWidth = tree->maximumViewportSize().width() -
                             tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tree);
        EXPECT_EQ(shownPicture(tree).convertToFormat(QImage::Format_RGB32),
                  readableDendrogramPicture(state, w.window().font(), 1, rowWidth)
                      .convertToFormat(QImage::Format_RGB32));
        EXPECT_EQ(
            shownPicture(view).convertToFormat(QImage::Format_RGB32),
            readableSilhouettePlot(state, w.window().font()).convertToFormat(QImage::Format_RGB32));
    };
    expectReadable();
    readablePlots->setChecked(false);
    EXPECT_EQ(shownPicture(view).convertToFormat(QImage::Format_RGB32),
              silhouettePlotImage(state).convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(shownPicture(tree).convertToFormat(QImage::Format_RGB32),
              dendrogramImage(state).convertToFormat(QImage::Format_RGB32));
    // Applying again keeps the choice.
    QTest::mouseClick(widget<QWidget>("aplicar"), Qt::LeftButton);
    EXPECT_EQ(shownPicture(view).size(), QSize(801, 151));
    readablePlots->setChecked(true);
    expectReadable();
}

// Every control of the window and every table and plot says what it is for when the pointer
// rests on it; Qt's own parts (unnamed, named qt_*, a tab bar's arrows) are left out.
TEST_F(DailyUse, EveryControlExplainsItself) {
    int looked = 0;
    for (QWidget* each : w.window().findChildren<QWidget*>()) {
        const bool control =
            qobject_cast<QAbstractButton*>(each) || qobject_cast<QComboBox*>(each) ||
            qobject_cast<QAbstractSlider*>(each) || qobject_cast<QAbstractItemView*>(each) ||
            qobject_cast<QGraphicsView*>(each);
        const QString name = each->objectName();
        if (!control || name.isEmpty() || name.startsWith("qt_") ||
            qobject_cast<QScrollBar*>(each) || qobject_cast<QTabBar*>(each->parentWidget()))
            continue;
        ++looked;
        EXPECT_FALSE(each->toolTip().isEmpty()) << name.toStdString();
    }
    EXPECT_EQ(looked, 30); // the form's own controls, tables and plots
}

} // namespace
} // namespace subpop
