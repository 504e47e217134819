#include "comma_locale.h"
#include "parameter_selection.h"
#include "subpopulation_report.h"
#include "temp_dir.h"
#include "vPrincipal.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <deque>
#include <optional>

namespace subpop {
namespace {

using kestrin::testing::readFile;
using kestrin::testing::TempDir;
using kestrin::testing::writeFile;

QApplication& application() {
    static int argc = 1;
    static char name[] = "KestrinSubPopulations2";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

struct Cell {
    int label;
    float vcl;
};

// A data file as the tracker writes it: the count, then per track the label and the
// eight parameters with two decimals, a tab after every number, CR LF line ends. Only
// VCL differs between cells; VAP..BCF are fixed values derived from the label.
std::string trackerFile(const std::vector<Cell>& cells) {
    std::string text = std::to_string(cells.size()) + "\r\n";
    for (const Cell& cell : cells) {
        char line[256];
        std::snprintf(line, sizeof line, "%d\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t\r\n",
                      cell.label, cell.vcl, 30.0 + cell.label, 20.0, 60.0, 70.0, 80.0, 2.5,
                      5.0 + cell.label % 3);
        text += line;
    }
    return text;
}

// The message box of a failed save: where the report did not go, and why.
QStringList notSaved(const std::string& path, const std::string& reason) {
    return {
        QString::fromStdString("Results could not be saved completely:\n" + path + ": " + reason)};
}

// The real window with its dialogs answered by the test: file choosers hand out queued
// answers, message boxes are recorded.
class Road : public ::testing::Test {
protected:
    Road() {
        application();
        window = newWindow();
    }

    std::unique_ptr<vPrincipal> newWindow() {
        Dialogs answers;
        answers.openFileName = [this](QWidget*, const QString&, const QString&, const QString&) {
            return next(openAnswers);
        };
        answers.saveFileName = [this](QWidget*, const QString& caption, const QString&,
                                      const QString& filter) {
            saveCaptions << caption + " | " + filter;
            return next(saveAnswers);
        };
        answers.message = [this](const QString& text) { messages << text; };
        return std::make_unique<vPrincipal>(answers);
    }

    static QString next(std::deque<QString>& queue) {
        if (queue.empty())
            return {};
        QString answer = queue.front();
        queue.pop_front();
        return answer;
    }

    template <typename T> T* widget(const char* name) {
        T* found = window->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    void click(const char* button) {
        QTest::mouseClick(widget<QPushButton>(button), Qt::LeftButton);
    }

    QString text(const char* table, int row, int column) {
        const QTableWidgetItem* item = widget<QTableWidget>(table)->item(row, column);
        return item ? item->text() : QString("<none>");
    }

    void checkOnly(int parameter) {
        click("nada");
        const char* boxes[] = {"sVCL", "sVAP", "sVSL", "sLIN", "sSTR", "sWOB", "sALH", "sBCF"};
        widget<QCheckBox>(boxes[parameter])->setChecked(true);
    }

    void addReference(const std::string& path) {
        openAnswers.push_back(QString::fromStdString(path));
        click("cargar");
    }

    void addTest(const std::string& path) {
        openAnswers.push_back(QString::fromStdString(path));
        click("aniadir");
    }

    void save(const std::string& path) {
        saveAnswers.push_back(QString::fromStdString(path));
        click("guardar");
    }

    // The picture shown by a graphics view's one pixmap item.
    QImage picture(const char* view) {
        const QList<QGraphicsItem*> items = widget<QGraphicsView>(view)->scene()->items();
        if (items.size() != 1 || items.first()->type() != QGraphicsPixmapItem::Type)
            return {};
        return static_cast<QGraphicsPixmapItem*>(items.first())->pixmap().toImage();
    }

    int clusterOfReferenceCell(int pooledCell) const {
        return window->analyserState().clustering.cellLabel[static_cast<size_t>(pooledCell)];
    }

    TempDir folder;
    std::deque<QString> openAnswers, saveAnswers;
    QStringList messages, saveCaptions;
    std::unique_ptr<vPrincipal> window;
};

// Reference cells, VCL only, normalised by the maximum 85:
//   A: 10, 12, 80 -> 0.1176, 0.1412, 0.9412;  B: 85, 50 -> 1, 0.5882.
// Centroid linkage on VCL: {10, 12} at 0.0235, {80, 85} at 0.0588, {50} joins {80, 85} at
// 0.3824 (centroid 0.8431), the root at 0.7137. With the slider at 9999 the cut keeps two
// clusters {10, 12} and {80, 85, 50}; at 5000 (cut 0.3569) three: {10, 12}, {80, 85}, {50}.
const std::vector<Cell> kSampleA = {{1, 10.0f}, {2, 12.0f}, {4, 80.0f}};
const std::vector<Cell> kSampleB = {{3, 85.0f}, {7, 50.0f}};
// Test cells: 11 lies among {10, 12}, 49 next to 50, 200 beyond the maxima next to 85.
const std::vector<Cell> kTestSample = {{5, 11.0f}, {6, 49.0f}, {9, 200.0f}};

TEST_F(Road, AddApplyMoveCutTestAndSave) {
    const std::string a = folder.file("first.dat"), b = folder.file("second.dat");
    const std::string t = folder.file("test.dat"), report = folder.file("report.xls");
    ASSERT_TRUE(writeFile(a, trackerFile(kSampleA)));
    ASSERT_TRUE(writeFile(b, trackerFile(kSampleB)));
    ASSERT_TRUE(writeFile(t, trackerFile(kTestSample)));

    addReference(a);
    addReference(b);
    ASSERT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
    EXPECT_EQ(widget<QLabel>("numeroMuestras")->text(), "2");
    EXPECT_EQ(widget<QLabel>("numeroCelulas")->text(), "5");
    // The default choice reached the check boxes and the clustering.
    const AnalyserState& state = window->analyserState();
    const std::optional<ParameterMask> proposed =
        selectDefaultParameters(state.normalisation.clusterObjects, 5);
    ASSERT_TRUE(proposed.has_value());
    EXPECT_EQ(state.parameterMask, *proposed);
    EXPECT_EQ(widget<QStatusBar>("statusBar")->currentMessage(), "");

    // Apply on VCL alone with the slider at 9999: two clusters.
    checkOnly(0);
    click("aplicar");
    ASSERT_EQ(widget<QComboBox>("clusterSelector")->count(), 2);
    const int small = clusterOfReferenceCell(0), large = clusterOfReferenceCell(2);
    EXPECT_NE(small, large);
    EXPECT_EQ(clusterOfReferenceCell(1), small);
    EXPECT_EQ(clusterOfReferenceCell(3), large);
    EXPECT_EQ(clusterOfReferenceCell(4), large);
    // Sample B is shown: cells 3 and 7, both in the large cluster, VCL as read.
    EXPECT_EQ(widget<QComboBox>("listaR")->currentText(), QString::fromStdString(b));
    EXPECT_EQ(text("tablaMuestraR", 0, 1), "3");
    EXPECT_EQ(text("tablaMuestraR", 1, 2), QString::number(large));
    EXPECT_EQ(text("tablaMuestraR", 1, 3), "50");
    EXPECT_EQ(widget<QTableWidget>("tablaMuestraR")->columnCount(), 4);
    EXPECT_EQ(text("tablaEstadisticasR", large, 2), "100");
    // Sample A: two of its three cells in the small cluster.
    widget<QComboBox>("listaR")->setCurrentIndex(0);
    EXPECT_EQ(text("tablaEstadisticasR", small, 1), "2");
    EXPECT_EQ(text("tablaEstadisticasR", small, 2), "66.6667");
    // The small cluster's statistics: mean 11, std. dev. 1, min 10, max 12.
    widget<QComboBox>("clusterSelector")->setCurrentIndex(small);
    EXPECT_EQ(widget<QLabel>("conteoCluster")->text(), "2");
    EXPECT_EQ(text("tablaEstadisticasCluster", 0, 0), "11.00");
    EXPECT_EQ(text("tablaEstadisticasCluster", 1, 0), "1.00");
    EXPECT_EQ(text("tablaEstadisticasCluster", 3, 0), "12.00");
    EXPECT_EQ(text("tablaDatosCluster", 1, 1), "2");
    EXPECT_EQ(text("tablaDatosCluster", 1, 2), "-");

    // Moving the cut only moves the line; Apply makes three clusters.
    // The cut line of the classic drawing: row 254 - trunc(220 * cut / H + 30) of the
    // dendrogram, so row 5 at 9999 and row 114 at 5000.
    widget<QCheckBox>("readablePlots")->setChecked(false);
    const QRgb cutColour = 0xFF7F7F;
    const QImage before = picture("escena2");
    ASSERT_EQ(before.size(), QSize(5 * 20 + 30, 255));
    EXPECT_EQ(before.pixel(0, 5) & 0xFFFFFF, cutColour);
    widget<QSlider>("discorte_")->setValue(5000);
    EXPECT_EQ(widget<QComboBox>("clusterSelector")->count(), 2);
    const QImage moved = picture("escena2");
    EXPECT_EQ(moved.pixel(0, 114) & 0xFFFFFF, cutColour);
    EXPECT_NE(moved.pixel(0, 5) & 0xFFFFFF, cutColour);
    EXPECT_EQ(picture("escena3").size(), QSize(801, 151));
    click("aplicar");
    ASSERT_EQ(widget<QComboBox>("clusterSelector")->count(), 3);
    const int middle = clusterOfReferenceCell(2), lone = clusterOfReferenceCell(4);
    const int low = clusterOfReferenceCell(0);
    EXPECT_EQ(clusterOfReferenceCell(3), middle);
    EXPECT_NE(middle, lone);
    EXPECT_NE(low, middle);
    EXPECT_NE(low, lone);

    // A test sample: each cell in the cluster of its nearest reference cell.
    addTest(t);
    ASSERT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
    EXPECT_EQ(widget<QComboBox>("lista")->currentText(), QString::fromStdString(t));
    EXPECT_EQ(text("tablaMuestraT", 0, 1), "5");
    EXPECT_EQ(text("tablaMuestraT", 0, 2), QString::number(low));
    EXPECT_EQ(text("tablaMuestraT", 1, 2), QString::number(lone));
    EXPECT_EQ(text("tablaMuestraT", 2, 2), QString::number(middle));
    EXPECT_EQ(text("tablaMuestraT", 2, 3), "200");
    EXPECT_EQ(widget<QTableWidget>("tablaEstadisticasT")->rowCount(), 3);
    EXPECT_EQ(text("tablaEstadisticasT", lone, 1), "1");
    EXPECT_EQ(text("tablaEstadisticasT", lone, 2), "33.3333");

    // Back to two clusters: the test sample is classified again.
    widget<QSlider>("discorte_")->setValue(9999);
    click("aplicar");
    EXPECT_EQ(widget<QTableWidget>("tablaEstadisticasT")->rowCount(), 2);
    EXPECT_EQ(text("tablaMuestraT", 1, 2), QString::number(clusterOfReferenceCell(4)));
    EXPECT_EQ(text("tablaMuestraT", 2, 2), QString::number(clusterOfReferenceCell(4)));

    save(report);
    EXPECT_EQ(messages, QStringList{"Results were successfully saved"});
    EXPECT_EQ(saveCaptions, QStringList{"Save subpopulations analysis file | XLS files (*.xls)"});
    // The status bar names the file written.
    EXPECT_EQ(widget<QStatusBar>("statusBar")->currentMessage(),
              "Results saved to " + QString::fromStdString(report));
    const std::string saved = readFile(report);
    EXPECT_EQ(saved, subpopulationReport(window->analyserState(), window->testSide()));
    const int lowNow = clusterOfReferenceCell(0);
    const std::string firstCell = "\t1\t1\t\t=1000/100\t" + std::to_string(lowNow) + "\t\r\n";
    EXPECT_NE(saved.find("\tSample:\t1\r\n\t" + a + "\r\n"), std::string::npos);
    EXPECT_NE(saved.find("\tSample\tCell\tPartition\tVCL\tCluster\t\r\n" + firstCell),
              std::string::npos);
    EXPECT_NE(saved.find("File path:\t" + t + "\r\n\r\n"), std::string::npos);
    EXPECT_NE(saved.find("5\t" + std::to_string(lowNow) + "\t=1100/100\t\r\n"), std::string::npos);
    EXPECT_NE(saved.find("9\t" + std::to_string(clusterOfReferenceCell(4)) + "\t=20000/100\t\r\n"),
              std::string::npos);
}

// The report of point files read in the C locale is also that of the same files read in a
// comma locale, and that of the files with decimal commas (as earlier versions saved them in
// such a locale) read in the C locale.
TEST_F(Road, DataFilesReadTheSameInEveryLocaleWithEitherDecimalPoint) {
    const kestrin::testing::CommaLocale comma;
    ASSERT_TRUE(comma.compiled()) << "localedef cannot compile de_DE";
    const std::string a = folder.file("first.dat"), b = folder.file("second.dat");
    const std::string t = folder.file("test.dat");
    const auto withCommas = [](std::string text) {
        std::replace(text.begin(), text.end(), '.', ',');
        return text;
    };
    struct Run {
        const char* name;
        bool commaLocale, commaFiles;
    };
    const Run runs[] = {{"points, C locale", false, false},
                        {"points, comma locale", true, false},
                        {"commas, C locale", false, true}};
    std::string reports[3];
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(runs[run].name);
        window = newWindow();
        std::optional<kestrin::testing::InCommaLocale> inComma;
        if (runs[run].commaLocale) {
            inComma.emplace(comma);
            ASSERT_TRUE(inComma->set());
        }
        const auto file = [&](const std::vector<Cell>& cells) {
            return runs[run].commaFiles ? withCommas(trackerFile(cells)) : trackerFile(cells);
        };
        ASSERT_TRUE(writeFile(a, file(kSampleA)));
        ASSERT_TRUE(writeFile(b, file(kSampleB)));
        ASSERT_TRUE(writeFile(t, file(kTestSample)));
        addReference(a);
        addReference(b);
        checkOnly(0);
        click("aplicar");
        addTest(t);
        ASSERT_EQ(widget<QLabel>("numeroCelulas")->text(), "5");
        EXPECT_EQ(text("tablaMuestraT", 2, 3), "200");
        save(folder.file("report.xls"));
        ASSERT_FALSE(messages.isEmpty());
        EXPECT_EQ(messages.takeLast(), "Results were successfully saved");
        EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
        reports[run] = readFile(folder.file("report.xls"));
    }
    EXPECT_NE(reports[0].find("=1000/100"), std::string::npos);
    EXPECT_EQ(reports[1], reports[0]);
    EXPECT_EQ(reports[2], reports[0]);
}

class SavedRoad : public Road {
protected:
    void SetUp() override {
        ASSERT_TRUE(writeFile(folder.file("a.dat"), trackerFile(kSampleA)));
        ASSERT_TRUE(writeFile(folder.file("b.dat"), trackerFile(kSampleB)));
        addReference(folder.file("a.dat"));
        addReference(folder.file("b.dat"));
        checkOnly(0);
        click("aplicar");
        ASSERT_EQ(window->analyserState().clustering.clusterCount, 2);
        save(folder.file("report.xls"));
        ASSERT_EQ(messages, QStringList{"Results were successfully saved"});
        earlier = readFile(folder.file("report.xls"));
        ASSERT_FALSE(earlier.empty());
        messages.clear();
        // A different report from here on: one more cluster.
        widget<QSlider>("discorte_")->setValue(5000);
        click("aplicar");
        ASSERT_EQ(window->analyserState().clustering.clusterCount, 3);
    }
    std::string earlier;
};

// A report that cannot be written says so, not that a file cannot be read.
TEST_F(SavedRoad, TargetUnderARegularFileIsRefused) {
    ASSERT_TRUE(writeFile(folder.file("plain"), "x"));
    save(folder.file("plain") + "/report.xls");
    EXPECT_EQ(messages, notSaved(folder.file("plain") + "/report.xls",
                                 folder.file("plain") + " is a file, not a folder"));
    EXPECT_EQ(widget<QStatusBar>("statusBar")->currentMessage(), "");
    EXPECT_EQ(readFile(folder.file("report.xls")), earlier);
}

// "myreport" is saved as "myreport.xls", over the earlier report of that name; a name with
// an extension of its own is kept.
TEST_F(SavedRoad, NameWithoutExtensionIsSavedAsXls) {
    save(folder.file("report"));
    EXPECT_EQ(messages, QStringList{"Results were successfully saved"});
    EXPECT_EQ(widget<QStatusBar>("statusBar")->currentMessage(),
              "Results saved to " + QString::fromStdString(folder.file("report.xls")));
    EXPECT_FALSE(kestrin::testing::fileExists(folder.file("report")));
    const std::string saved = readFile(folder.file("report.xls"));
    EXPECT_EQ(saved, subpopulationReport(window->analyserState(), window->testSide()));
    EXPECT_NE(saved, earlier);

    save(folder.file("report.txt"));
    EXPECT_EQ(readFile(folder.file("report.txt")), saved);
    EXPECT_FALSE(kestrin::testing::fileExists(folder.file("report.txt.xls")));
}

TEST_F(SavedRoad, FullDeviceSaysTheReportIsIncomplete) {
    save("/dev/full");
    EXPECT_EQ(messages, notSaved("/dev/full", "the disk is full"));
    EXPECT_EQ(widget<QStatusBar>("statusBar")->currentMessage(), "");
    EXPECT_EQ(readFile(folder.file("report.xls")), earlier);
}

// A file-size limit stops root too: the new report cannot be written in full, and the
// earlier one at the same path stays as it was.
TEST_F(SavedRoad, FailedReplacementKeepsTheEarlierReport) {
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit small{100, saved.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    save(folder.file("report.xls"));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(messages, notSaved(folder.file("report.xls"),
                                 "the file would be larger than this system allows"));
    EXPECT_EQ(readFile(folder.file("report.xls")), earlier);
}

TEST_F(Road, SaveWithFewerThanTwoClustersDoesNothing) {
    ASSERT_TRUE(writeFile(folder.file("a.dat"), trackerFile(kSampleA)));
    click("guardar");
    ASSERT_TRUE(writeFile(folder.file("one.dat"), trackerFile({{1, 10.0f}})));
    addReference(folder.file("one.dat")); // a single cell: no partition to report
    ASSERT_LT(window->analyserState().clustering.clusterCount, 2);
    saveAnswers.push_back(QString::fromStdString(folder.file("report.xls")));
    click("guardar");
    EXPECT_TRUE(saveCaptions.isEmpty());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(Road, RemovingTestSamplesShowsTheNextOne) {
    ASSERT_TRUE(writeFile(folder.file("a.dat"), trackerFile(kSampleA)));
    ASSERT_TRUE(writeFile(folder.file("t1.dat"), trackerFile({{21, 10.0f}})));
    ASSERT_TRUE(writeFile(folder.file("t2.dat"), trackerFile({{22, 80.0f}, {23, 12.0f}})));
    ASSERT_TRUE(writeFile(folder.file("t3.dat"), trackerFile({{24, 11.0f}})));
    addReference(folder.file("a.dat"));
    click("remover"); // nothing to remove
    addTest(folder.file("t1.dat"));
    addTest(folder.file("t2.dat"));
    addTest(folder.file("t3.dat"));
    ASSERT_EQ(window->testSide().testCount, 3);
    widget<QComboBox>("lista")->setCurrentIndex(1);
    EXPECT_EQ(text("tablaMuestraT", 0, 1), "22");

    click("remover"); // the middle one: the following one is shown
    EXPECT_EQ(window->testSide().testCount, 2);
    EXPECT_EQ(window->testSide().currentTest, 1);
    EXPECT_EQ(text("tablaMuestraT", 0, 1), "24");
    EXPECT_EQ(text("tablaMuestraT", 0, 0), "2");
    click("remover"); // the last one: the previous one is shown
    EXPECT_EQ(text("tablaMuestraT", 0, 1), "21");
    click("remover"); // the only one: both tables empty
    EXPECT_EQ(window->testSide().testCount, 0);
    EXPECT_EQ(widget<QTableWidget>("tablaMuestraT")->rowCount(), 0);
    EXPECT_EQ(widget<QTableWidget>("tablaEstadisticasT")->rowCount(), 0);
    EXPECT_EQ(widget<QStatusBar>("statusBar")->currentMessage(),
              "Cells classification for test samples");
}

TEST_F(Road, RefusedTestFileLeavesTheTestSideUnchanged) {
    ASSERT_TRUE(writeFile(folder.file("bad.dat"), "2001\r\n"));
    widget<QStatusBar>("statusBar")->showMessage("earlier");
    addTest(folder.file("bad.dat"));
    EXPECT_EQ(messages, QStringList{"Selected file does not contain a valid number of cells"});
    EXPECT_EQ(widget<QStatusBar>("statusBar")->currentMessage(), "");
    addTest(folder.file("missing.dat"));
    EXPECT_EQ(messages.last(), "Selected file cannot be read");
    EXPECT_EQ(widget<QStatusBar>("statusBar")->currentMessage(), "");
    EXPECT_EQ(window->testSide().testCount, 0);
    EXPECT_EQ(widget<QComboBox>("lista")->count(), 0);
}

TEST_F(Road, DefaultButtonReplacesTheCheckedParameters) {
    ASSERT_TRUE(writeFile(folder.file("a.dat"), trackerFile(kSampleA)));
    click("automatico"); // nothing loaded: the boxes stay as they are
    EXPECT_FALSE(widget<QCheckBox>("sVCL")->isChecked());
    addReference(folder.file("a.dat"));
    click("todo");
    click("automatico");
    const std::optional<ParameterMask> proposed =
        selectDefaultParameters(window->analyserState().normalisation.clusterObjects, 3);
    ASSERT_TRUE(proposed.has_value());
    const char* boxes[] = {"sVCL", "sVAP", "sVSL", "sLIN", "sSTR", "sWOB", "sALH", "sBCF"};
    for (int k = 0; k < kParameterCount; ++k)
        EXPECT_EQ(widget<QCheckBox>(boxes[k])->isChecked(), (*proposed)[static_cast<size_t>(k)])
            << boxes[k];
}

} // namespace
} // namespace subpop
