/*
 * Drives the main window as a user would, through clicks, check boxes, combo boxes and the slider,
 * and compares the analyser state, captions, lists and status bar with expected values. Sample
 * files are generated in a temporary directory from VCL ramps, so that pool sizes, maxima and
 * merge levels can be worked out by hand. A path travels from the fixture's queue through the
 * replaced file dialog into the window's loading code, and the tests then read the outcome from
 * the state and the widgets. The path has to be queued before the click, because the click handler
 * asks for it before the click call returns. The fixture is built anew for each test, so no
 * samples carry over, while the application object is shared by the whole process.
 */
#include "parameter_selection.h"
#include "temp_dir.h"
#include "vPrincipal.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGraphicsView>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>

namespace subpop {
namespace {

using kestrin::testing::TempDir;
using kestrin::testing::writeFile;

// Qt allows one QApplication per process, so it is a local static, built on the first call and
// reused by later tests. QApplication keeps references to argc and argv, which is why they are
// static too and outlive it.
QApplication& application() {
    static int argc = 1;
    static char name[] = "KestrinSubPopulations2";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// A data file as the tracker writes it; cell r has VCL vcl[r], the other parameters are
// derived from r.
std::string trackerFile(const std::vector<float>& vcl, int firstLabel = 1) {
    // The first line announces the number of rows. RefusedFilesLeaveTheStateUnchanged falsifies
    // this line to get an incomplete file.
    std::string text = std::to_string(vcl.size()) + "\r\n";
    for (size_t r = 0; r < vcl.size(); ++r) {
        char line[256];
        // Nine columns, each closed by a tab, the last one included: the label, the VCL and seven
        // other parameters. The label is firstLabel + r, so a second sample can carry track
        // numbers that differ from its row numbers.
        std::snprintf(line, sizeof line, "%d\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t\r\n",
                      firstLabel + static_cast<int>(r), static_cast<double>(vcl[r]),
                      20.0 + static_cast<double>(r), 10.0, 50.0, 60.0, 70.0, 1.5,
                      3.0 + static_cast<double>(r % 4));
        text += line;
    }
    return text;
}

// Each value is computed from its index instead of by repeated addition, so rounding does not
// build up. ramp(30, 200, 2) runs from 200 to 200 + 2 x 29 = 258; n = 0 gives an empty vector.
std::vector<float> ramp(int n, float start, float step) {
    std::vector<float> values;
    for (int i = 0; i < n; ++i)
        values.push_back(start + step * static_cast<float>(i));
    return values;
}

// The real window; its file chooser hands out queued answers and its message boxes are
// recorded.
class Window : public ::testing::Test {
protected:
    // The application has to exist before the first widget is made, so it is requested ahead of
    // the window.
    Window() {
        application();
        // A fixed seed gives code that draws from rand the same sequence in every test, whatever
        // order the tests run in.
        std::srand(1);
        Dialogs answers;
        // Records the caption, directory and filter of each request, then takes the oldest queued
        // answer. The lambda works on the fixture's own members through this.
        answers.openFileName = [this](QWidget*, const QString& caption, const QString& directory,
                                      const QString& filter) {
            asked << caption + " | " + directory + " | " + filter;
            // With no answer queued the dialog behaves as if cancelled, so an unexpected request
            // cannot block the run waiting for a user.
            if (openAnswers.empty())
                return QString();
            const QString answer = openAnswers.front();
            openAnswers.pop_front();
            return answer;
        };
        // Saving is cancelled in all these tests, so no results file is chosen.
        answers.saveFileName = [](QWidget*, const QString&, const QString&, const QString&) {
            return QString();
        };
        // Messages are collected instead of shown, since a modal box would stop the test until
        // somebody closed it.
        answers.message = [this](const QString& text) { messages << text; };
        window = std::make_unique<vPrincipal>(answers);
    }

    // Finds a child by its object name and type; a child of another type under that name counts as
    // missing. The check is not fatal, so a null pointer is still returned after the failure has
    // been reported with the name.
    template <class T> T* widget(const char* name) const {
        T* found = window->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Writes the content into the test's temporary directory and returns the full path in the form
    // the file dialog would give.
    QString file(const char* name, const std::string& content) {
        const std::string path = dir.file(name);
        EXPECT_TRUE(writeFile(path, content));
        return QString::fromStdString(path);
    }

    // The answer is queued first because the click is delivered synchronously: the whole loading
    // flow has run when this returns. A null path stands for a cancelled dialog.
    void addReference(const QString& path) {
        openAnswers.push_back(path);
        QTest::mouseClick(widget<QPushButton>("cargar"), Qt::LeftButton);
    }

    // Clears all eight boxes before checking the named ones, so the result does not depend on the
    // default choice made when a sample was loaded. An empty list leaves no parameter checked.
    void checkOnly(std::initializer_list<const char*> names) {
        for (const char* box : {"sVCL", "sVAP", "sVSL", "sLIN", "sSTR", "sWOB", "sALH", "sBCF"})
            widget<QCheckBox>(box)->setChecked(false);
        for (const char* box : names)
            widget<QCheckBox>(box)->setChecked(true);
    }

    QString status() const { return window->statusBar()->currentMessage(); }
    QString text(const char* label) const { return widget<QLabel>(label)->text(); }
    const AnalyserState& state() const { return window->analyserState(); }

    TempDir dir;
    std::deque<QString> openAnswers;
    QStringList asked;
    QStringList messages;
    // Declared last and so destroyed first: the queue and the lists that the dialog functions use
    // outlive the window.
    std::unique_ptr<vPrincipal> window;
};

TEST_F(Window, FormAsDesigned) {
    EXPECT_EQ(window->objectName(), "vPrincipal");
    EXPECT_EQ(window->windowTitle(), "KestrinSubPopulations");
    // The designed 1161 x 643, grown where the offscreen platform's larger font needs more;
    // it can be enlarged from there.
    EXPECT_GE(window->width(), 1161);
    // Lower bounds are used because the size depends on the platform's font; an exact size would
    // tie the test to one font.
    EXPECT_GE(window->height(), 643);
    EXPECT_EQ(window->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    EXPECT_EQ(window->iconSize(), QSize(30, 30));
    EXPECT_EQ(window->centralWidget()->objectName(), "ventana");
    // The icon ships beside the programs, where the window looks for it.
    const QString icon = QDir(qEnvironmentVariable("KESTRIN_BIN_DIR")).filePath("Kestrinicon.png");
    EXPECT_TRUE(QFileInfo::exists(icon)) << icon.toStdString();
    EXPECT_FALSE(window->windowIcon().isNull());

    struct Caption {
        const char* name;
        const char* text;
    };
    const std::vector<Caption> buttons = {
        {"todo", "All"},
        {"nada", "None"},
        {"automatico", "Default"},
        {"aplicar", "Apply changes"},
        {"guardar", "Save Analysis Results"},
        {"cargar", "Add sample from data file"},
        {"removeR", "Remove sample"},
        {"aniadir", "Add sample from data file"},
        {"remover", "Remove sample"},
    };
    for (const Caption& c : buttons)
        EXPECT_EQ(widget<QPushButton>(c.name)->text(), c.text) << c.name;
    const std::vector<Caption> boxes = {{"sVCL", "VCL (μm/s)"}, {"sVAP", "VAP (μm/s)"},
                                        {"sVSL", "VSL (μm/s)"}, {"sLIN", "LIN (%)"},
                                        {"sSTR", "STR (%)"},    {"sWOB", "WOB (%)"},
                                        {"sALH", "ALH (μm)"},   {"sBCF", "BCF (Hz)"}};
    // The captions hold a μ, stored as UTF-8 in the source strings and decoded explicitly for the
    // comparison. No box is checked until a sample is loaded or the user chooses.
    for (const Caption& c : boxes) {
        EXPECT_EQ(widget<QCheckBox>(c.name)->text(), QString::fromUtf8(c.text)) << c.name;
        EXPECT_FALSE(widget<QCheckBox>(c.name)->isChecked()) << c.name;
    }
    const std::vector<Caption> labels = {
        {"label", "Curvilinear Velocity"},
        {"label_7", "Amplitude of Lateral Head displacement"},
        {"label_8", "Beat-Cross Frequency"},
        {"label_17", "Reference samples:"},
        {"numeroMuestras", "-"},
        {"label_21", "Analized cells:"},
        {"numeroCelulas", "-"},
        {"label_16", "Hierarchical clustering based on a similarity measure"},
        {"label_10", "100 %"},
        {"label_11", "0 %"},
        {"label_13", "Mean Silhouette Index"},
        {"label_15", "Clustering details for:"},
        {"label_23", "Cell count:"},
        {"conteoCluster", "-"},
        {"label_9", ""},
    };
    // The counts show a dash before the first load. After the last sample is removed the sample
    // and cell counts read 0 instead, as RemovingSamples checks.
    for (const Caption& c : labels)
        EXPECT_EQ(text(c.name), c.text) << c.name;
    EXPECT_EQ(widget<QGroupBox>("grupoParametros")->title(), "Parameters");
    EXPECT_EQ(widget<QGroupBox>("seleccionar")->title(), "Select");

    auto* tabs = widget<QTabWidget>("Pestanias");
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_EQ(tabs->currentIndex(), 0);
    const char* pages[][2] = {{"tab_9", "Reference samples"},
                              {"tab_2", "Dendrogram"},
                              {"tab", "Subpopulations"},
                              {"tab_4", "Compare new samples"}};
    // Pages are checked by position as well as by name, because code that selects a page by index
    // depends on this order.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(tabs->widget(i)->objectName(), pages[i][0]);
        EXPECT_EQ(tabs->tabText(i), pages[i][1]);
    }

    auto* slider = widget<QSlider>("discorte_");
    EXPECT_EQ(slider->orientation(), Qt::Vertical);
    EXPECT_EQ(slider->minimum(), 1);
    EXPECT_EQ(slider->maximum(), 9999);
    // The slider counts ten-thousandths of the top merge level. At 9999 the cut lies just under
    // the top merge, so applying at the starting position splits the tree into two clusters, as
    // the three-cell test shows.
    EXPECT_EQ(slider->value(), 9999);
    for (const char* table : {"tablaEstadisticasR", "tablaEstadisticasT"}) {
        auto* t = widget<QTableWidget>(table);
        ASSERT_EQ(t->columnCount(), 3) << table;
        EXPECT_EQ(t->horizontalHeaderItem(0)->text(), "Cluster");
        EXPECT_EQ(t->horizontalHeaderItem(1)->text(), "Tracks");
        EXPECT_EQ(t->horizontalHeaderItem(2)->text(), "Percentage (%)");
    }
    // These tables have no rows before data is loaded, and the sample and cluster lists below have
    // no entries.
    for (const char* table :
         {"tablaMuestraR", "tablaEstadisticasCluster", "tablaDatosCluster", "tablaMuestraT"})
        EXPECT_EQ(widget<QTableWidget>(table)->rowCount(), 0) << table;
    for (const char* combo : {"listaR", "lista", "clusterSelector"})
        EXPECT_EQ(widget<QComboBox>(combo)->count(), 0) << combo;
    // Each graphics view shows a scene of its own holding one pixmap item.
    auto* dendrogram = widget<QGraphicsView>("escena2");
    auto* silhouette = widget<QGraphicsView>("escena3");
    ASSERT_NE(dendrogram->scene(), nullptr);
    ASSERT_NE(silhouette->scene(), nullptr);
    EXPECT_NE(dendrogram->scene(), silhouette->scene());
    // One item in each scene even without data: the picture's item is there from the start.
    EXPECT_EQ(dendrogram->scene()->items().size(), 1);
    EXPECT_EQ(silhouette->scene()->items().size(), 1);
    EXPECT_EQ(window->statusBar()->locale(), QLocale(QLocale::English, QLocale::UnitedStates));

    // All and None set the eight boxes.
    QTest::mouseClick(widget<QPushButton>("todo"), Qt::LeftButton);
    for (const Caption& c : boxes)
        EXPECT_TRUE(widget<QCheckBox>(c.name)->isChecked()) << c.name;
    QTest::mouseClick(widget<QPushButton>("nada"), Qt::LeftButton);
    for (const Caption& c : boxes)
        EXPECT_FALSE(widget<QCheckBox>(c.name)->isChecked()) << c.name;
}

TEST_F(Window, AddingTwoReferenceSamplesPoolsThem) {
    // The ranges do not overlap: 120 cells with VCL 5 to 124, then 30 cells with VCL 200 to 258
    // and labels from 500. A pooled row therefore shows which sample it came from.
    const QString first = file("first.dat", trackerFile(ramp(120, 5.0f, 1.0f)));
    const QString second = file("second.dat", trackerFile(ramp(30, 200.0f, 2.0f), 500));
    addReference(first);
    // value(0) gives an empty string when no dialog was opened, so a missing request fails the
    // comparison instead of reading past the list.
    EXPECT_EQ(asked.value(0), "Open motility data file | . | DAT files (*.dat)");
    EXPECT_EQ(state().referenceCount, 1);
    EXPECT_EQ(state().pool.totalCells, 120);
    // sampleStart holds the first pooled row of each sample, counted from 0, while cellSample
    // numbers the samples from 1.
    EXPECT_EQ(state().pool.sampleStart, std::vector<int>{0});
    EXPECT_EQ(state().pool.cellSample, std::vector<int>(120, 1));
    EXPECT_EQ(state().referenceSamples[0].path, first.toStdString());
    auto* listaR = widget<QComboBox>("listaR");
    ASSERT_EQ(listaR->count(), 1);
    EXPECT_EQ(listaR->itemText(0), first);
    EXPECT_EQ(listaR->currentIndex(), 0);
    EXPECT_EQ(text("numeroMuestras"), "1");
    EXPECT_EQ(text("numeroCelulas"), "120");
    EXPECT_EQ(status(), "");
    EXPECT_TRUE(messages.isEmpty());

    // Boxes checked by hand give way to the default choice for the new pool.
    QTest::mouseClick(widget<QPushButton>("todo"), Qt::LeftButton);
    addReference(second);
    // The expected mask is computed from the window's own normalised data. The test thus checks
    // that the window applies the default choice to the new pool, not which parameters that choice
    // favours.
    const std::optional<ParameterMask> proposed =
        selectDefaultParameters(state().normalisation.clusterObjects, state().pool.totalCells);
    ASSERT_TRUE(proposed.has_value());
    EXPECT_EQ(state().parameterMask, *proposed);
    // Mask positions follow the order of the boxes, from VCL at 0 to BCF at 7. The two ends are
    // compared with the form.
    EXPECT_EQ(widget<QCheckBox>("sVCL")->isChecked(), (*proposed)[0]);
    EXPECT_EQ(widget<QCheckBox>("sBCF")->isChecked(), (*proposed)[7]);
    EXPECT_EQ(state().referenceCount, 2);
    EXPECT_EQ(state().currentReference, 1);
    EXPECT_EQ(state().pool.totalCells, 150);
    // The second sample is appended after the 120 rows of the first: row 119 is the last of sample
    // 1, row 120 the first of sample 2, with its label 500 from the file kept as track id.
    EXPECT_EQ(state().pool.sampleStart, (std::vector<int>{0, 120}));
    EXPECT_EQ(state().pool.cellSample[119], 1);
    EXPECT_EQ(state().pool.cellSample[120], 2);
    EXPECT_EQ(state().pool.cellTrackId[120], 500);
    EXPECT_EQ(state().pool.pooledValues.at<float>(120, 0), 200.0f);
    // Row 149 is the thirtieth row of the second sample: 200 + 2 x 29 = 258.
    EXPECT_EQ(state().pool.pooledValues.at<float>(149, 0), 258.0f);
    // The pool was normalised again: VCL is divided by the new maximum 258.
    EXPECT_EQ(state().normalisation.columnMax[0], 258.0f);
    EXPECT_EQ(state().normalisation.objectCount, 150);
    ASSERT_EQ(listaR->count(), 2);
    EXPECT_EQ(listaR->itemText(1), second);
    EXPECT_EQ(listaR->currentIndex(), 1);
    EXPECT_EQ(text("numeroMuestras"), "2");
    EXPECT_EQ(text("numeroCelulas"), "150");
    EXPECT_EQ(status(), "");
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(Window, RefusedFilesLeaveTheStateUnchanged) {
    addReference(file("good.dat", trackerFile(ramp(12, 5.0f, 3.0f))));
    ASSERT_EQ(state().referenceCount, 1);
    struct Case {
        const char* name;
        QString path;
        const char* message;
        const char* statusAfter; // cleared after "Loading data", untouched when never shown
    };
    std::string incomplete = trackerFile(ramp(10, 1.0f, 1.0f));
    // Replaces the leading "10" by "11": the file announces eleven cells but has ten rows.
    incomplete.replace(0, 2, "11");
    // The two count cases have no data rows, yet the message is about the count: the count is
    // judged before any row is read. The first case names a file that is never written, so it
    // fails before the loading phase is announced.
    const std::vector<Case> cases = {
        {"cannot be opened", QString::fromStdString(dir.file("missing.dat")),
         "Selected file cannot be read", "untouched"},
        {"no valid cell count", file("zero.dat", "0\r\n"),
         "Selected file does not contain a valid number of cells", ""},
        {"too many cells", file("many.dat", "60001\r\n"),
         "Selected file does not contain a valid number of cells", ""},
        {"incomplete", file("short.dat", incomplete), "Invalid format or incomplete data", ""},
        {"a word among the values", file("word.dat", "1\r\n1\t2\tthree\t4\t5\t6\t7\t8\t9\r\n"),
         "Invalid format or incomplete data", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        // A marker text tells two outcomes apart: it survives when the flow never touches the
        // status bar, and gives way to an empty text when a phase was shown and then cleared.
        window->statusBar()->showMessage("untouched");
        addReference(c.path);
        // Comparing the whole list requires exactly one message for each refusal, not merely the
        // right one among several.
        EXPECT_EQ(messages, QStringList{c.message});
        EXPECT_EQ(status(), c.statusAfter);
        // The list of samples, the pool and the widgets are all checked, since a refusal halfway
        // through loading could leave one of them changed while the others still agree.
        EXPECT_EQ(state().referenceCount, 1);
        EXPECT_EQ(state().referenceSamples.size(), 1u);
        EXPECT_EQ(state().pool.totalCells, 12);
        EXPECT_EQ(widget<QComboBox>("listaR")->count(), 1);
        EXPECT_EQ(text("numeroCelulas"), "12");
    }

    // A cancelled dialog changes nothing and shows nothing.
    messages.clear();
    window->statusBar()->showMessage("untouched");
    addReference(QString());
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(status(), "untouched");
    EXPECT_EQ(state().referenceCount, 1);
}

TEST_F(Window, RemovingSamples) {
    const QString first = file("first.dat", trackerFile(ramp(20, 5.0f, 1.0f)));
    const QString second = file("second.dat", trackerFile(ramp(8, 90.0f, 1.0f), 300));
    auto* removeR = widget<QPushButton>("removeR");
    auto* listaR = widget<QComboBox>("listaR");

    // Nothing loaded: nothing happens, not even a status message.
    window->statusBar()->showMessage("untouched");
    QTest::mouseClick(removeR, Qt::LeftButton);
    EXPECT_EQ(status(), "untouched");
    EXPECT_EQ(state().referenceCount, 0);

    addReference(first);
    addReference(second);
    // Adding a sample makes it the current one, so the first has to be selected again; otherwise
    // the second would be removed.
    listaR->setCurrentIndex(0);
    EXPECT_EQ(state().currentReference, 0);
    QTest::mouseClick(removeR, Qt::LeftButton);
    EXPECT_EQ(state().referenceCount, 1);
    EXPECT_EQ(state().referenceSamples[0].path, second.toStdString());
    EXPECT_EQ(state().pool.totalCells, 8);
    EXPECT_EQ(state().pool.cellSample, std::vector<int>(8, 1)); // renumbered
    EXPECT_EQ(state().pool.cellTrackId[0], 300);
    // The remaining sample runs from 90 to 90 + 7 = 97.
    EXPECT_EQ(state().normalisation.columnMax[0], 97.0f);
    ASSERT_EQ(listaR->count(), 1);
    EXPECT_EQ(listaR->itemText(0), second);
    EXPECT_EQ(state().currentReference, 0);
    EXPECT_EQ(text("numeroMuestras"), "1");
    EXPECT_EQ(text("numeroCelulas"), "8");
    EXPECT_EQ(status(), "");

    // Removing the last sample has to empty everything derived from it, the clusters and their
    // selector included, not just the list of samples.
    QTest::mouseClick(removeR, Qt::LeftButton);
    EXPECT_EQ(state().referenceCount, 0);
    EXPECT_EQ(state().pool.totalCells, 0);
    EXPECT_EQ(state().clustering.clusterCount, 0);
    EXPECT_EQ(listaR->count(), 0);
    // With the list empty there is no current sample, marked by -1, the index an empty combo box
    // also reports.
    EXPECT_EQ(state().currentReference, -1);
    EXPECT_EQ(text("numeroMuestras"), "0");
    EXPECT_EQ(text("numeroCelulas"), "0");
    EXPECT_EQ(text("conteoCluster"), "-");
    EXPECT_EQ(widget<QComboBox>("clusterSelector")->count(), 0);

    // Apply with no reference sample leaves zero clusters.
    QTest::mouseClick(widget<QPushButton>("aplicar"), Qt::LeftButton);
    EXPECT_EQ(state().clustering.clusterCount, 0);
    EXPECT_EQ(status(), "");
}

TEST_F(Window, ApplyUsesTheCheckedParametersAndTheSlider) {
    // VCL 0, 10, 30 normalise to 0, 1/3, 1: merges at 1/3 and 2.5/3.
    addReference(file("three.dat", trackerFile({0.0f, 10.0f, 30.0f})));
    // Done after loading, because adding a sample sets the boxes to the default choice and would
    // undo a selection made earlier.
    checkOnly({"sVCL"});
    auto* aplicar = widget<QPushButton>("aplicar");
    auto* slider = widget<QSlider>("discorte_");
    auto* selector = widget<QComboBox>("clusterSelector");
    QTest::mouseClick(aplicar, Qt::LeftButton);
    const ClusteringResult& r = state().clustering;
    EXPECT_EQ(state().parameterMask,
              (ParameterMask{true, false, false, false, false, false, false, false}));
    EXPECT_EQ(r.selectedCount, 1);
    EXPECT_EQ(r.clusterCount, 2);
    // The cut at 0.9999 x 2.5/3 lies above the first merge at 1/3 and below the second, so the
    // cells at 0 and 1/3 share a cluster and the cell at 1 stands alone.
    EXPECT_EQ(r.cellLabel, (std::vector<int>{0, 0, 1}));
    const float top = topMergeLevel(r);
    // The second level equals the mean of the distances from the last cell to the other two: (1 +
    // 2/3) / 2 = 2.5/3.
    EXPECT_FLOAT_EQ(top, 2.5f / 3.0f);
    ASSERT_EQ(selector->count(), 2);
    EXPECT_EQ(selector->itemText(1), "Cluster 1");
    EXPECT_EQ(text("conteoCluster"), "2");
    EXPECT_EQ(status(), "");

    // The slider moves only the cut: the partition waits for Apply.
    slider->setValue(3000);
    // The level is taken from the top merge of the existing tree, so moving the slider needs no
    // new clustering.
    EXPECT_DOUBLE_EQ(state().clustering.cutLevel, 3000 * static_cast<double>(top) / 10000);
    EXPECT_EQ(state().clustering.clusterCount, 2);
    EXPECT_EQ(selector->count(), 2);
    EXPECT_EQ(text("conteoCluster"), "2");

    // 3000 x (2.5/3) / 10000 = 0.25 lies below the first merge at 1/3: three clusters.
    QTest::mouseClick(aplicar, Qt::LeftButton);
    EXPECT_EQ(state().clustering.clusterCount, 3);
    // Cluster numbers need not follow the order of the cells: here the first cell is in cluster 2
    // and the last in cluster 0.
    EXPECT_EQ(state().clustering.cellLabel, (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(selector->count(), 3);
    EXPECT_EQ(state().currentCluster, 0);
    // Cluster 0 is shown after Apply and now holds the last cell alone, hence a count of 1 where
    // it was 2 before.
    EXPECT_EQ(text("conteoCluster"), "1");

    // With no parameter checked Apply is refused with a message, and the partition stays.
    ASSERT_TRUE(messages.isEmpty());
    checkOnly({});
    QTest::mouseClick(aplicar, Qt::LeftButton);
    EXPECT_EQ(messages, QStringList{"Select at least one parameter to cluster on before "
                                    "applying the changes"});
    // The three clusters from the previous Apply have to survive the refusal, in the state as well
    // as in the selector and the count.
    EXPECT_EQ(state().clustering.clusterCount, 3);
    EXPECT_EQ(selector->count(), 3);
    EXPECT_EQ(text("conteoCluster"), "1");
}

// The status bar tells which phase runs, in the order of each flow, and is cleared at the
// end. Repeated and empty messages in between are left out of the comparison.
TEST_F(Window, StatusMessagesFollowTheFlow) {
    QStringList shown;
    QObject::connect(window->statusBar(), &QStatusBar::messageChanged,
                     [&shown](const QString& message) { shown << message; });
    // Drops empty texts and a message equal to the last one kept. A phase that comes back after a
    // different one stays in the list, so a wrong order or a second run still shows up.
    const auto phases = [&shown] {
        QStringList phases;
        for (const QString& message : shown)
            if (!message.isEmpty() && (phases.isEmpty() || phases.back() != message))
                phases << message;
        return phases;
    };

    addReference(file("cells.dat", trackerFile(ramp(6, 5.0f, 4.0f))));
    // Classification is announced even though no test sample is loaded: the flow goes through its
    // phases whether or not there is work for them.
    EXPECT_EQ(phases(), (QStringList{"Loading data", "Parameters selection for clustering",
                                     "Clustering of data in reference samples",
                                     "Cells classification for test samples"}));
    EXPECT_EQ(status(), "");

    // Starts an empty record so that the next comparison covers Apply alone.
    shown.clear();
    QTest::mouseClick(widget<QPushButton>("aplicar"), Qt::LeftButton);
    // No parameter selection here: Apply clusters on the boxes as they are checked, whereas adding
    // or removing a sample chooses the parameters again.
    EXPECT_EQ(phases(), (QStringList{"Clustering of data in reference samples",
                                     "Cells classification for test samples"}));
    EXPECT_EQ(status(), "");

    shown.clear();
    QTest::mouseClick(widget<QPushButton>("removeR"), Qt::LeftButton);
    // This removes the only sample, and the later phases are still announced for the empty pool.
    EXPECT_EQ(phases(), (QStringList{"Deleting sample", "Parameters selection for clustering",
                                     "Clustering of data in reference samples",
                                     "Cells classification for test samples"}));
    EXPECT_EQ(status(), "");
}

} // namespace
} // namespace subpop
