// kestrin-subpop against the analyser window driven through the same steps.
#include "pdf_pages.h"
#include "plot_files.h"
#include "report_figures.h"
#include "result_plots.h"
#include "session.h"
#include "tool_fixtures.h"
#include "tool_run.h"
#include "vPrincipal.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <sstream>

namespace {

using namespace kestrin::testing;
namespace fs = std::filesystem;

// Runs kestrin-subpop on generated data files and compares its reports, tables, pictures and PDF
// with the analyser window, or with the analysis library called in this process. Window drives the
// real window by button clicks, its file choosers answered from queues that must be filled before
// the click. The parameterised SameReport test takes both ways through the same choices and
// expects the same report bytes. Further tests cover the drawings, refused input, negative
// columns, number formatting and parameter names. Code that builds widgets or draws here calls
// application() first.
QApplication& application() {
    // QApplication keeps references to argc and argv, so they have to live as long as the
    // application does. Being static, they are also set up before it.
    static int argc = 1;
    static char name[] = "subpop_tool_test";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// The real analyser window with its file choosers answered from queues.
struct Window {
    // Answers are used in the order they were pushed, one for each chooser that opens.
    std::deque<QString> openAnswers, saveAnswers;
    QStringList messages;
    std::unique_ptr<subpop::vPrincipal> window;

    Window() {
        // Qt needs the application object before a widget is made, so this comes ahead of building
        // the window.
        application();
        subpop::Dialogs dialogs;
        // The callbacks hold a pointer to this Window, so the object must stay where it was
        // constructed while the window is in use.
        dialogs.openFileName = [this](QWidget*, const QString&, const QString&, const QString&) {
            return next(openAnswers);
        };
        dialogs.saveFileName = [this](QWidget*, const QString&, const QString&, const QString&) {
            return next(saveAnswers);
        };
        // Messages are collected and not shown, so no dialog waits for a user and a test can check
        // exactly what was said.
        dialogs.message = [this](const QString& text) { messages << text; };
        window = std::make_unique<subpop::vPrincipal>(dialogs);
    }
    static QString next(std::deque<QString>& queue) {
        // With no answer left the result is an empty name, which is what Qt's file dialogs return
        // when the user cancels.
        if (queue.empty())
            return {};
        QString answer = queue.front();
        queue.pop_front();
        return answer;
    }
    // Looks a child up by type and object name. A wrong name fails the test and returns null, so
    // the caller's next use of the pointer would crash.
    template <typename T> T* widget(const char* name) {
        T* found = window->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    void click(const char* name) { QTest::mouseClick(widget<QPushButton>(name), Qt::LeftButton); }
    // The answer is queued before the click because the chooser is called while the click is being
    // handled.
    void open(const char* button, const std::string& path) {
        openAnswers.push_back(QString::fromStdString(path));
        click(button);
    }
    void checkBoxes(const subpop::ParameterMask& mask) {
        // Same order as the positions in a ParameterMask, so mask[4] sets the STR box. A different
        // order here would tick the wrong boxes without an error.
        const char* boxes[] = {"sVCL", "sVAP", "sVSL", "sLIN", "sSTR", "sWOB", "sALH", "sBCF"};
        for (int k = 0; k < subpop::kParameterCount; ++k)
            widget<QCheckBox>(boxes[k])->setChecked(mask[static_cast<std::size_t>(k)]);
    }
};

// One set of choices, given twice: `options` in the tool's form, and `checked`, `slider` and
// `clusters` for the steps in the window. The two forms must mean the same, or the reports differ
// for that reason alone.
struct Case {
    const char* name;
    std::vector<int> referenceCells;
    std::vector<int> testCells;
    std::vector<std::string> options;   // for the tool
    std::optional<std::string> checked; // the boxes the user sets in the window
    std::optional<int> slider;          // where the user puts the cut slider
    std::optional<int> clusters;        // the tool is asked for this many clusters
};

// GoogleTest finds this by its name and type and prints the case's name in messages instead of the
// bytes of the object.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class SameReport : public ::testing::TestWithParam<Case> {};

// Splits at each comma and knows nothing of quoting, so it suits only tables whose cells hold no
// commas. An empty line becomes a line without fields.
std::vector<std::vector<std::string>> csvLines(const std::string& text) {
    std::vector<std::vector<std::string>> lines;
    std::stringstream stream(text);
    std::string line;
    while (std::getline(stream, line)) {
        std::vector<std::string> fields;
        std::stringstream fieldStream(line);
        std::string field;
        while (std::getline(fieldStream, field, ','))
            fields.push_back(field);
        // getline() does not report an empty field after the last comma. Without this step "a,b,"
        // would give two fields instead of three.
        if (!line.empty() && line.back() == ',')
            fields.push_back("");
        lines.push_back(fields);
    }
    return lines;
}

// The window adds the files, takes the user's boxes and cut, applies and saves; the tool gets
// the same files and choices. The reports must be the same bytes, and the tool's tables must
// hold the window's partition.
TEST_P(SameReport, AsTheWindowSavesIt) {
    const Case& c = GetParam();
    TempDir dir, output;
    std::vector<std::string> args;
    std::vector<std::string> references, tests;
    // The files are written and added to the arguments in one pass, so the tool and the window get
    // them in the same order. The order matters because cells and samples are listed by file.
    for (std::size_t i = 0; i < c.referenceCells.size(); ++i) {
        references.push_back(dir.file("reference" + std::to_string(i) + ".dat"));
        ASSERT_TRUE(writeFile(references.back(), dataFile(c.referenceCells[i], int(i) + 1)));
        args.insert(args.end(), {"-r", references.back()});
    }
    for (std::size_t i = 0; i < c.testCells.size(); ++i) {
        tests.push_back(dir.file("test" + std::to_string(i) + ".dat"));
        // The second argument starts at 10 here and at 1 for the references, so a test file is not
        // generated with the same value as a reference file.
        ASSERT_TRUE(writeFile(tests.back(), dataFile(c.testCells[i], int(i) + 10)));
        args.insert(args.end(), {"-t", tests.back()});
    }
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"--output", output.path(), "--print-silhouettes"});
    const ToolRun run = runProgram(builtProgram("kestrin-subpop"), args);
    ASSERT_EQ(run.exitCode, 0) << run.err;

    Window w;
    for (const std::string& path : references)
        w.open("cargar", path);
    for (const std::string& path : tests)
        w.open("aniadir", path);
    std::optional<int> slider = c.slider;
    if (c.clusters) {
        // The window has a cut slider but no field for a number of clusters. A session over the
        // same files finds the slider position that gives the wanted count, and the window is then
        // set to it.
        subpop::cli::Choices choices{references, tests, {}, {}, {}};
        const subpop::cli::SessionResult session = subpop::cli::runSession(choices);
        slider = subpop::cli::sliderForClusterCount(session.session, *c.clusters);
        ASSERT_TRUE(slider);
    }
    if (c.checked) {
        std::string error;
        // The result is an optional inside an optional: the outer one is empty when the text is
        // wrong, the inner one when it asks for the default. Only a real mask can be set on the
        // boxes.
        const auto mask = subpop::cli::parseParameters(*c.checked, &error);
        ASSERT_TRUE(mask && *mask) << error;
        w.checkBoxes(**mask);
    }
    if (slider)
        w.widget<QSlider>("discorte_")->setValue(*slider);
    // Without choices of the user nothing is applied, so the default case also checks that the
    // tool and the window start from the same defaults.
    if (c.checked || slider)
        w.click("aplicar");
    w.saveAnswers.push_back(QString::fromStdString(dir.file("window.xls")));
    w.click("guardar");
    // The list must hold this one message. An error shown while a file was loaded would be an
    // extra entry and end the test here.
    ASSERT_EQ(w.messages, QStringList{"Results were successfully saved"});

    const std::string saved = readFile(dir.file("window.xls"));
    ASSERT_FALSE(saved.empty());
    // Compared as a plain condition so that a mismatch does not print two whole reports.
    EXPECT_TRUE(readFile(output.file("SubpopulationReport.xls")) == saved);

    const subpop::AnalyserState& state = w.window->analyserState();
    const subpop::ClusteringResult& clustering = state.clustering;
    if (c.clusters) {
        EXPECT_EQ(clustering.clusterCount, *c.clusters);
    }
    const auto clusters = csvLines(readFile(output.file("clusters.csv")));
    // One line for the header and one for each cluster. This is fatal because the loop below
    // indexes the lines.
    ASSERT_EQ(clusters.size(), static_cast<std::size_t>(clustering.clusterCount) + 1);
    for (int j = 0; j < clustering.clusterCount; ++j)
        EXPECT_EQ(clusters[static_cast<std::size_t>(j) + 1][1],
                  std::to_string(clustering.clusterSize[static_cast<std::size_t>(j)]));

    const auto cells = csvLines(readFile(output.file("cells.csv")));
    const subpop::TestSide& side = w.window->testSide();
    // cells.csv lists the pooled reference cells first and the test cells after them, so the
    // expected number of lines is the pool plus the labels of every test file.
    std::size_t expectedCells = static_cast<std::size_t>(state.pool.totalCells);
    for (const auto& labels : side.testCellLabel)
        expectedCells += labels.size();
    ASSERT_EQ(cells.size(), expectedCells + 1);
    for (int p = 0; p < state.pool.totalCells; ++p)
        EXPECT_EQ(cells[static_cast<std::size_t>(p) + 1][5],
                  std::to_string(clustering.cellLabel[static_cast<std::size_t>(p)]));
    // Continues behind the header and the pool and runs on through the test files without starting
    // again, so a missing or extra cell in one file would shift those after it.
    std::size_t line = static_cast<std::size_t>(state.pool.totalCells) + 1;
    for (const auto& labels : side.testCellLabel)
        for (int label : labels)
            EXPECT_EQ(cells[line++][5],
                      label == subpop::kUnclassifiedCell ? "NA" : std::to_string(label));

    const auto silhouettes = csvLines(readFile(output.file("silhouette.csv")));
    ASSERT_EQ(silhouettes.size(), clustering.silhouetteByCount.size() + 1);
    // Entry 0 belongs to two clusters, since a silhouette needs at least two. Row i + 1 of the
    // table therefore starts with i + 2.
    for (std::size_t i = 0; i < clustering.silhouetteByCount.size(); ++i) {
        EXPECT_EQ(silhouettes[i + 1][0], std::to_string(i + 2));
        EXPECT_NEAR(std::stod(silhouettes[i + 1][1]), clustering.silhouetteByCount[i], 1e-5);
    }
    EXPECT_NE(run.out.find("<- current cut"), std::string::npos);
}

TEST(SubpopRun, SaysWhereItsFilesAreAndRecordsItsInputs) {
    TempDir dir, output;
    const std::string a = dir.file("a.dat"), b = dir.file("b.dat");
    ASSERT_TRUE(writeFile(a, dataFile(40, 1)));
    ASSERT_TRUE(writeFile(b, dataFile(30, 2)));
    const ToolRun run = runProgram(builtProgram("kestrin-subpop"),
                                   {"-r", a, "-t", b, "-k", "3", "--output", output.path()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.find("Mean silhouette"), std::string::npos) << "the table only when asked";
    // The first 30 characters end just after "0.", so the line's beginning and a mean silhouette
    // from 0 to below 1 are checked without fixing its decimals.
    EXPECT_EQ(run.out.substr(0, 30), "3 clusters, mean silhouette 0.") << run.out;
    EXPECT_NE(run.out.find("\nWritten to " + output.path() +
                           ": cells.csv clusters.csv sample_clusters.csv silhouette.csv "
                           "SubpopulationReport.xls dendrogram.png silhouette.png "
                           "Analysis.json\n"),
              std::string::npos)
        << run.out;
    // Every silhouette row stays in the CSV.
    EXPECT_GT(csvLines(readFile(output.file("silhouette.csv"))).size(), 10u);

    const QJsonObject record =
        QJsonDocument::fromJson(QByteArray::fromStdString(readFile(output.file("Analysis.json"))))
            .object();
    EXPECT_EQ(record["program"].toString(), "kestrin-subpop");
    EXPECT_EQ(record["clusters"].toInt(), 3);
    EXPECT_EQ(record["reference_cells"].toInt(), 40);
    EXPECT_GE(record["cut_slider"].toInt(), 1);
    EXPECT_FALSE(record["parameters"].toArray().isEmpty());
    const QJsonArray inputs = record["inputs"].toArray();
    ASSERT_EQ(inputs.size(), 2);
    const std::string roles[] = {"reference", "test"};
    const std::string paths[] = {a, b};
    for (int i = 0; i < 2; ++i) {
        const QJsonObject input = inputs[i].toObject();
        EXPECT_EQ(input["role"].toString().toStdString(), roles[i]);
        EXPECT_EQ(input["path"].toString().toStdString(), paths[i]);
        EXPECT_EQ(input["size"].toInt(), static_cast<int>(readFile(paths[i]).size()));
        // The checksum is compared with that of a separate program. sha256sum prints 64 hex digits
        // and then the file name, so the name is cut off.
        const ToolRun digest = runProgram("/usr/bin/sha256sum", {paths[i]});
        EXPECT_EQ(input["sha256"].toString().toStdString(), digest.out.substr(0, 64));
    }
}

// The picture a view of the window shows.
QImage shownPicture(Window& w, const char* view) {
    // Gives a null image unless the scene holds exactly one item and that item is a pixmap.
    // Callers check for null before they compare sizes.
    const QList<QGraphicsItem*> items = w.widget<QGraphicsView>(view)->scene()->items();
    if (items.size() != 1)
        return {};
    const auto* item = dynamic_cast<const QGraphicsPixmapItem*>(items.front());
    return item ? item->pixmap().toImage().convertToFormat(QImage::Format_RGB32) : QImage();
}

QImage pictureFile(const std::string& path) {
    // Both sides are brought to RGB32 because images in different formats can differ although they
    // look alike. A file that cannot be read gives a null image.
    return QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
}

// Pixels of `area` of the window's picture whose 2 x 2 block in the file is not that pixel.
int blocksDiffering(const QImage& shown, const QImage& file, QRect area) {
    int count = 0;
    // QRect's bottom() and right() are the last row and column inside the area, hence <= in both
    // loops.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb expected = shown.pixel(x, y);
            // Pixel (40, 20) of the window stands for the file's pixels (80, 40) to (81, 41). One
            // wrong pixel of the four makes the block count once.
            count += file.pixel(2 * x, 2 * y) == expected &&
                             file.pixel(2 * x + 1, 2 * y) == expected &&
                             file.pixel(2 * x, 2 * y + 1) == expected &&
                             file.pixel(2 * x + 1, 2 * y + 1) == expected
                         ? 0
                         : 1;
        }
    return count;
}

// Two reference samples and a test sample, each with three loose groups of cells.
void writeThreeSamples(const std::string& a, const std::string& b, const std::string& t) {
    // A fatal failure here only leaves this helper, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_TRUE(writeFile(a, dataFile(40, 1)));
    ASSERT_TRUE(writeFile(b, dataFile(30, 2)));
    ASSERT_TRUE(writeFile(t, dataFile(25, 10)));
}

// Three loose groups of cells cut into three clusters: the tool's classic pictures are the
// ones the window shows after the same steps with its readable plots off, drawn at twice the
// size.
TEST(SubpopPlots, AreTheWindowsDrawingsAtTwiceTheSize) {
    TempDir dir, output;
    const std::string a = dir.file("a.dat"), b = dir.file("b.dat"), t = dir.file("t.dat");
    ASSERT_NO_FATAL_FAILURE(writeThreeSamples(a, b, t));
    const ToolRun run =
        runProgram(builtProgram("kestrin-subpop"), {"-r", a, "-r", b, "-t", t, "-k", "3", "--plots",
                                                    "classic", "--output", output.path()});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    Window w;
    // Switched off before the files are opened, so the pictures that follow are drawn in the
    // classic style the tool was asked for.
    w.widget<QCheckBox>("readablePlots")->setChecked(false);
    w.open("cargar", a);
    w.open("cargar", b);
    w.open("aniadir", t);
    subpop::cli::Choices choices{{a, b}, {t}, {}, {}, {}};
    const std::optional<int> slider =
        subpop::cli::sliderForClusterCount(subpop::cli::runSession(choices).session, 3);
    ASSERT_TRUE(slider);
    w.widget<QSlider>("discorte_")->setValue(*slider);
    w.click("aplicar");
    ASSERT_EQ(w.window->analyserState().clustering.clusterCount, 3);

    const QImage dendrogram = pictureFile(output.file("dendrogram.png"));
    const QImage shownDendrogram = shownPicture(w, "escena2");
    ASSERT_FALSE(shownDendrogram.isNull());
    ASSERT_EQ(dendrogram.size(), 2 * shownDendrogram.size());
    // Compares the whole picture, captions included, with the drawing function called at scale 2.
    // The block check below ties the same picture to what the window shows.
    EXPECT_TRUE(dendrogram == subpop::dendrogramImage(w.window->analyserState(), 2)
                                  .convertToFormat(QImage::Format_RGB32));
    // Above the captions every pixel the window shows is a block of the file.
    EXPECT_EQ(
        blocksDiffering(shownDendrogram, dendrogram, QRect(0, 0, shownDendrogram.width(), 226)), 0);

    const QImage silhouette = pictureFile(output.file("silhouette.png"));
    const QImage shownSilhouette = shownPicture(w, "escena3");
    ASSERT_FALSE(shownSilhouette.isNull());
    ASSERT_EQ(silhouette.size(), 2 * shownSilhouette.size());
    EXPECT_TRUE(silhouette == subpop::silhouettePlotImage(w.window->analyserState(), 2)
                                  .convertToFormat(QImage::Format_RGB32));
    // One row of pixels, y = 20 and x from 40 to 769. The rest of the picture is covered by the
    // comparison just before.
    EXPECT_EQ(blocksDiffering(shownSilhouette, silhouette, QRect(40, 20, 730, 1)), 0);
}

// The tool opens no window: a display it cannot reach does not stop it.
TEST(SubpopPlots, DrawnWithoutADisplay) {
    TempDir dir, output;
    ASSERT_TRUE(writeFile(dir.file("a.dat"), dataFile(40, 1)));
    // The last argument is put in front of the command: it removes the variables that choose Qt's
    // platform or a Wayland display and names an X display that is not expected to exist.
    const ToolRun run = runProgram(
        builtProgram("kestrin-subpop"),
        {"-r", dir.file("a.dat"), "-k", "3", "--plots", "classic", "--output", output.path()},
        "env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY DISPLAY=:97");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Nothing from Qt's platform set-up (a sanitizer's summary may follow the run).
    for (const char* noise : {"qt.qpa", "QStandardPaths", "display", "kestrin-subpop:"})
        EXPECT_EQ(run.err.find(noise), std::string::npos) << run.err;
    // At normal size the picture has 11 pixels for each of the 40 cells and 30 more, 470 in all,
    // and twice that is 940.
    EXPECT_EQ(pictureFile(output.file("dendrogram.png")).width(), 2 * (40 * 11 + 30));
    EXPECT_EQ(pictureFile(output.file("silhouette.png")).size(), QSize(1602, 302));
}

// Without plots the run writes the tables, the report and the record, and says so.
TEST(SubpopPlots, NoPlotsWritesNoPictures) {
    TempDir dir, output;
    ASSERT_TRUE(writeFile(dir.file("a.dat"), dataFile(40, 1)));
    const ToolRun run =
        runProgram(builtProgram("kestrin-subpop"),
                   {"-r", dir.file("a.dat"), "--no-plots", "--output", output.path()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The text starts at the colon before the first name and ends at the newline after the last,
    // so a picture listed anywhere in between would make it fail.
    EXPECT_NE(run.out.find(": cells.csv clusters.csv sample_clusters.csv silhouette.csv "
                           "SubpopulationReport.xls Analysis.json\n"),
              std::string::npos)
        << run.out;
    EXPECT_TRUE(fileExists(output.file("SubpopulationReport.xls")));
    EXPECT_FALSE(fileExists(output.file("dendrogram.png")));
    EXPECT_FALSE(fileExists(output.file("silhouette.png")));
}

// Decodes PNG bytes held in memory into the same format as pictureFile(), so the two results can
// be compared directly.
QImage pngPicture(const std::string& bytes) {
    return QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()),
                            static_cast<int>(bytes.size()), "PNG")
        .convertToFormat(QImage::Format_RGB32);
}

// "width x height" of every picture in the PDF, in the order drawn.
std::vector<std::string> pdfPictureSizes(const std::string& pdf) {
    std::vector<std::string> sizes;
    for (const PdfImage& image : pdfImages(pdf))
        sizes.push_back(std::to_string(image.width) + "x" + std::to_string(image.height));
    return sizes;
}

std::string sizeText(const QImage& image) {
    return std::to_string(image.width()) + "x" + std::to_string(image.height());
}

// Without --plots the files and the PDF hold the readable drawings; --plots classic gives the
// window's original ones; another name is refused before anything is read.
TEST(SubpopPlots, ReadableUnlessClassicIsAsked) {
    // The expected drawings are made in this process, which needs the Qt application even though
    // no window is opened.
    application();
    TempDir dir;
    const std::string a = dir.file("a.dat"), b = dir.file("b.dat"), t = dir.file("t.dat");
    ASSERT_NO_FATAL_FAILURE(writeThreeSamples(a, b, t));
    // The last entry asks for three clusters, as -k 3 does for the tool. The files are in the same
    // order too, so both sides draw the same analysis.
    const subpop::cli::SessionResult session = subpop::cli::runSession({{a, b}, {t}, {}, {}, 3});
    ASSERT_EQ(session.error, "");
    const subpop::AnalyserState& state = session.session.analysis.state();
    struct Case {
        const char* name;
        std::vector<std::string> options;
        subpop::PlotStyle style;
    };
    const Case cases[] = {{"default", {}, subpop::PlotStyle::Readable},
                          {"readable", {"--plots", "readable"}, subpop::PlotStyle::Readable},
                          {"classic", {"--plots", "classic"}, subpop::PlotStyle::Classic}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir output;
        std::vector<std::string> arguments = {"-r", a,   "-r",    b,          "-t",         t,
                                              "-k", "3", "--pdf", "--output", output.path()};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ToolRun run = runProgram(builtProgram("kestrin-subpop"), arguments);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // The pictures are drawn in the style the case expects, so the default run passes only if
        // it used the readable one.
        const subpop::PlotFiles expected = subpop::drawPlotFiles(state, c.style);
        const QImage dendrogram = pngPicture(expected.dendrogramPng);
        const QImage silhouette = pngPicture(expected.silhouettePng);
        EXPECT_TRUE(pictureFile(output.file("dendrogram.png")) == dendrogram);
        EXPECT_TRUE(pictureFile(output.file("silhouette.png")) == silhouette);
        // Sizes are compared in drawing order, so the PDF must hold exactly two pictures, the
        // dendrogram first.
        EXPECT_EQ(pdfPictureSizes(output.file("SubpopulationReport.pdf")),
                  (std::vector<std::string>{sizeText(dendrogram), sizeText(silhouette)}));
        const bool classic = c.style == subpop::PlotStyle::Classic;
        // 1602 x 302 is the size of the classic drawing. The equality works both ways: a readable
        // silhouette of that size would fail too.
        EXPECT_EQ(silhouette.size() == QSize(1602, 302), classic);
    }
    TempDir output;
    // Exit code 2 is for a command line that is refused, while a run that fails later ends with 1.
    // The message has to name the option.
    const ToolRun refused = runProgram(builtProgram("kestrin-subpop"),
                                       {"-r", a, "--plots", "fixed", "--output", output.path()});
    EXPECT_EQ(refused.exitCode, 2) << refused.err;
    EXPECT_NE(refused.err.find("--plots"), std::string::npos) << refused.err;
    EXPECT_FALSE(fileExists(output.file("dendrogram.png")));
}

// A drawing that cannot be written fails the set: none of the run's files appear.
TEST(SubpopPlots, ADrawingThatCannotBeWrittenLeavesNothing) {
    struct Blocked {
        const char* file;
        std::vector<std::string> options;
    };
    // Blocks either picture or the PDF in turn. The other files of the set could be written, which
    // is what makes the check for leftovers below worthwhile.
    for (const Blocked& c : {Blocked{"silhouette.png", {}}, Blocked{"dendrogram.png", {"--pdf"}},
                             Blocked{"SubpopulationReport.pdf", {"--pdf"}}}) {
        SCOPED_TRACE(c.file);
        TempDir dir, output;
        ASSERT_TRUE(writeFile(dir.file("a.dat"), dataFile(40, 1)));
        // A folder with the output's name stands in the way, so the file cannot be put there.
        // Unlike removed write permission, this also works when the tests run as root.
        ASSERT_TRUE(fs::create_directory(output.file(c.file)));
        std::vector<std::string> args = {"-r", dir.file("a.dat"), "--output", output.path()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolRun run = runProgram(builtProgram("kestrin-subpop"), args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find("cannot write " + output.file(c.file)), std::string::npos)
            << run.err;
        std::vector<std::string> entries;
        for (const auto& entry : fs::directory_iterator(output.path()))
            entries.push_back(entry.path().filename().string());
        // The folder made above must be the only entry, so finished tables and leftover temporary
        // files both count as failures.
        EXPECT_EQ(entries, std::vector<std::string>{c.file});
    }
}

// Splits at runs of spaces, so the width of the PDF's table columns does not matter, only the
// words and their order.
std::vector<std::vector<std::string>> wordsOfLines(const std::string& text) {
    std::vector<std::vector<std::string>> lines;
    std::stringstream stream(text);
    std::string line;
    while (std::getline(stream, line)) {
        std::stringstream words(line);
        std::vector<std::string> fields;
        std::string word;
        while (words >> word)
            fields.push_back(word);
        lines.push_back(fields);
    }
    return lines;
}

// Matches a line as a whole: a row with one more or one fewer word is not found.
bool hasLine(const std::vector<std::vector<std::string>>& lines,
             const std::vector<std::string>& words) {
    return std::find(lines.begin(), lines.end(), words) != lines.end();
}

// The PDF report's tables hold the numbers of the same analysis done here, and its last
// lines the program and the checksums of the inputs that Analysis.json records.
TEST(SubpopPdf, ShowsTheClustersTheSharesAndWhereTheResultsCameFrom) {
    TempDir dir, output;
    const std::string a = dir.file("a.dat"), b = dir.file("b.dat"), t = dir.file("t.dat");
    ASSERT_NO_FATAL_FAILURE(writeThreeSamples(a, b, t));
    const ToolRun run = runProgram(builtProgram("kestrin-subpop"),
                                   {"-r", a, "-r", b, "-t", t, "-k", "3", "-p", "vcl,alh,bcf",
                                    "--pdf", "--output", output.path()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string pdf = output.file("SubpopulationReport.pdf");

    EXPECT_GE(pdfPageCount(pdf), 1);
    EXPECT_NE(pdfPageSize(pdf).find("(A4)"), std::string::npos) << pdfPageSize(pdf);

    // The -layout option keeps the cells of a table row on one line of text, which the row checks
    // rely on. The dash sends the text to standard output.
    const ToolRun text = runProgram("pdftotext", {"-layout", pdf, "-"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    const auto lines = wordsOfLines(text.out);

    subpop::cli::Choices choices{{a, b}, {t}, {}, {}, 3};
    std::string error;
    // Removes the outer optional, which is filled because the names are valid. The inner one,
    // holding the mask, is what the choices take.
    choices.parameters = *subpop::cli::parseParameters("vcl,alh,bcf", &error);
    const subpop::cli::SessionResult session = subpop::cli::runSession(choices);
    ASSERT_EQ(session.error, "");
    const subpop::AnalyserState& state = session.session.analysis.state();
    ASSERT_EQ(state.clustering.clusterCount, 3);

    const subpop::ClusterTable table = subpop::clusterTable(state);
    EXPECT_TRUE(hasLine(lines, {"Cluster", "Cells", "%", "of", "pool", "VCL", "mean", "VCL", "SD",
                                "ALH", "mean", "ALH", "SD", "BCF", "mean", "BCF", "SD"}))
        << text.out;
    for (const subpop::ClusterRow& row : table.rows) {
        // Builds a row as the PDF shows it: number, cells, percentage, then mean and SD for each
        // chosen parameter. With three parameters that is 3 + 2 * 3 = 9 words.
        std::vector<std::string> words = {std::to_string(row.cluster), std::to_string(row.cells),
                                          subpop::reportNumber(row.percentage)};
        for (std::size_t q = 0; q < row.mean.size(); ++q) {
            words.push_back(subpop::reportNumber(row.mean[q]));
            words.push_back(subpop::reportNumber(row.sd[q]));
        }
        EXPECT_TRUE(hasLine(lines, words)) << "cluster " << row.cluster << "\n" << text.out;
    }
    const auto samples = subpop::sampleShares(state, session.session.analysis.tests());
    ASSERT_EQ(samples.size(), 3u);
    // A sample's row starts with R or T for reference or test, joined to its number, and goes on
    // with its cell count and its share in each cluster.
    for (const subpop::SampleShares& sample : samples) {
        std::vector<std::string> words = {(sample.test ? "T" : "R") + std::to_string(sample.number),
                                          std::to_string(sample.cells)};
        for (const subpop::ClusterShare& share : sample.shares)
            words.push_back(subpop::reportNumber(share.percentage));
        EXPECT_TRUE(hasLine(lines, words)) << words[0] << "\n" << text.out;
    }

    const QJsonObject record =
        QJsonDocument::fromJson(QByteArray::fromStdString(readFile(output.file("Analysis.json"))))
            .object();
    EXPECT_NE(text.out.find("kestrin-subpop " + record["version"].toString().toStdString() +
                            " (commit " + record["source_commit"].toString().toStdString() + "), " +
                            record["date"].toString().toStdString()),
              std::string::npos)
        << text.out;
    const QJsonArray inputs = record["inputs"].toArray();
    ASSERT_EQ(inputs.size(), 3);
    // Hashes the input again with sha256sum, then looks for the same digest in the record and on
    // the PDF's line for that file. The line is matched word by word, so the temporary path must
    // hold no spaces.
    for (const QJsonValue& value : inputs) {
        const QJsonObject input = value.toObject();
        const std::string path = input["path"].toString().toStdString();
        const std::string digest = runProgram("/usr/bin/sha256sum", {path}).out.substr(0, 64);
        EXPECT_EQ(input["sha256"].toString().toStdString(), digest);
        EXPECT_TRUE(
            hasLine(lines, {input["role"].toString().toStdString(), path, "SHA-256", digest}))
            << path << "\n"
            << text.out;
    }
}

// The parameter names are given in mixed case to the tool and in capitals for the window, so their
// case must not matter. The cluster count appears both as a tool option and as the last entry,
// which makes the test look up the slider position.
INSTANTIATE_TEST_SUITE_P(
    Choices, SameReport,
    ::testing::Values(
        Case{"DefaultChoices", {40, 30}, {25}, {}, std::nullopt, std::nullopt, std::nullopt},
        Case{"ParametersAndCut",
             {40, 30},
             {25, 12},
             {"--parameters", "vcl,STR,ALH", "--cut", "5000"},
             "VCL,STR,ALH",
             5000,
             std::nullopt},
        // The second addition passes 500 cells, so the prototypes draw from rand() twice.
        Case{"Prototypes", {300, 300, 250}, {40}, {}, std::nullopt, std::nullopt, std::nullopt},
        Case{"ThreeClusters", {40, 30}, {25}, {"--clusters", "3"}, std::nullopt, std::nullopt, 3}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
    const char* name;
    std::string reference; // content; empty: no file at all
    // Empty when the case has no test file; -t is then left out.
    std::string test;
    std::string message;
};

TEST(Refused, AFileTheWindowRefusesEndsTheRunWithItsNameAndMessage) {
    // The first case leaves the reference unwritten. The second has a count line of 0. The last
    // pairs a good reference with a test file that announces three cells but holds a single,
    // incomplete row.
    const RefusedCase cases[] = {
        {"missing reference", "", "", "Selected file cannot be read"},
        {"cell count 0", "0\r\n", "", "Selected file does not contain a valid number of cells"},
        {"test file cut short", dataFile(20, 1), "3\r\n1\t2.0\t3.0\r\n",
         "Invalid format or incomplete data"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string reference = dir.file("ref.dat"), test = dir.file("test.dat");
        if (!c.reference.empty()) {
            ASSERT_TRUE(writeFile(reference, c.reference));
        }
        std::vector<std::string> args = {"-r", reference, "--output", dir.file("out")};
        if (!c.test.empty()) {
            ASSERT_TRUE(writeFile(test, c.test));
            args.insert(args.end(), {"-t", test});
        }
        const ToolRun run = runProgram(builtProgram("kestrin-subpop"), args);
        EXPECT_EQ(run.exitCode, 1);
        // The message must name the file that is at fault. In the case with a test file the
        // reference is valid, so it is the test file's path.
        const std::string named = c.test.empty() ? reference : test;
        EXPECT_NE(run.err.find(named + ": " + c.message), std::string::npos) << run.err;
        EXPECT_FALSE(fileExists(dir.file("out/SubpopulationReport.xls")));
    }
}

TEST(Refused, ANumberOfClustersNoCutGives) {
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("ref.dat"), dataFile(30, 1)));
    // 30 objects: the slider never applies the last merge, so 2 ... 30 clusters; 1 and 31 are
    // out of reach.
    for (const char* clusters : {"1", "31"}) {
        SCOPED_TRACE(clusters);
        const ToolRun run =
            runProgram(builtProgram("kestrin-subpop"), {"-r", dir.file("ref.dat"), "--clusters",
                                                        clusters, "--output", dir.file("out")});
        // The number is a valid option and turns out to be impossible only once the data is known,
        // so the code is 1 and not 2.
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(std::string("no cut gives ") + clusters + " clusters"),
                  std::string::npos)
            << run.err;
    }
}

// The data file with the values of one column negated.
std::string withColumnNegated(const std::string& text, int column) {
    std::stringstream lines(text);
    std::string line, result;
    // The first line is the number of cells and is copied unchanged.
    std::getline(lines, line);
    result = line + "\n";
    while (std::getline(lines, line)) {
        size_t start = 0;
        // Skips column + 1 tabs, since the first field of a row is not one of the parameters. For
        // column 0 the row "1\t2.0\t3.0" becomes "1\t-2.0\t3.0". The value must not have a sign
        // yet.
        for (int field = 0; field <= column; ++field)
            start = line.find('\t', start) + 1;
        result += line.substr(0, start) + "-" + line.substr(start) + "\n";
    }
    return result;
}

// The cluster of every cell, the sixth field of cells.csv.
std::vector<std::string> clusterColumn(const std::string& cellsCsv) {
    std::vector<std::string> clusters;
    // The header line gives an entry as well, and a line with too few fields gives "?", so the
    // result keeps one entry for each line of the table.
    for (const std::vector<std::string>& fields : csvLines(cellsCsv))
        clusters.push_back(fields.size() > 5 ? fields[5] : "?");
    return clusters;
}

// A column without a positive value is divided by its negative maximum, as the window does:
// the tool says so, and the subpopulations are those of the column's magnitudes.
TEST(Normalisation, AColumnWithoutPositiveValueKeepsThePartitionOfItsMagnitudes) {
    TempDir dir;
    const std::string cells = dataFile(40, 1);
    ASSERT_TRUE(writeFile(dir.file("positive.dat"), cells));
    ASSERT_TRUE(writeFile(dir.file("negative.dat"), withColumnNegated(cells, 0)));
    // One partition for each of the two files, index 0 for the positive and 1 for the negated
    // values.
    std::vector<std::string> partitions[2];
    const char* names[] = {"positive", "negative"};
    for (int k = 0; k < 2; ++k) {
        const std::string out = dir.file(std::string(names[k]) + "-out");
        const ToolRun run =
            runProgram(builtProgram("kestrin-subpop"),
                       {"-r", dir.file(std::string(names[k]) + ".dat"), "--parameters", "VCL,VSL",
                        "-k", "3", "--no-plots", "--output", out});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const bool noted = run.err.find("note: VCL has no positive value") != std::string::npos;
        // The note must appear for the negated file and must stay away for the other one.
        EXPECT_EQ(noted, k == 1) << run.err;
        partitions[k] = clusterColumn(readFile(out + "/cells.csv"));
    }
    // 40 cells and the header. Without this check two empty results would compare as equal.
    ASSERT_EQ(partitions[0].size(), 41u);
    // Dividing by a negative maximum makes the negated column positive again and reorders nothing,
    // so the cluster numbers are expected to match cell by cell and not only as groups.
    EXPECT_EQ(partitions[0], partitions[1]);
}

// The cell values of the CSV tables as printf writes them with "%.6g": values the data files
// hold (two decimals), numbers at the edges of the fixed notation and of six digits, ties at
// the seventh digit, and random bit patterns of every exponent, subnormals and the values
// that are no numbers among them.
TEST(CellValues, AreWrittenAsPrintfsSixDigits) {
    // Chosen where the form of the output changes: 0.0001 stays in fixed notation while 0.00001
    // becomes 1e-05, and 999999.5 rounds up to 1e+06. The ties 12345.25 and 12345.75 go to the
    // even digit and give 12345.2 and 12345.8.
    std::vector<float> values = {
        0.0f,    -0.0f,     1.0f,      -1.0f,     100.0f,     0.1f,       0.0001f,   0.00001f,
        1.5e-5f, 123456.0f, 999999.0f, 999999.5f, 1000000.0f, 1234567.0f, 12345.25f, 12345.75f,
        0.5f,    2.5e-5f,   1e-38f,    1e-45f,    3e38f,      -45.678f,   1e10f,     9.999995e5f};
    // Covers -200.00 to 200.00 in steps of 0.01, which makes 40001 values.
    for (int hundredths = -20000; hundredths <= 20000; ++hundredths)
        values.push_back(static_cast<float>(hundredths / 100.0));
    // The seed is fixed and the standard defines the generator's sequence, so a failure comes back
    // with the same values in the next run.
    std::mt19937 generator(5);
    for (int i = 0; i < 300000; ++i) {
        const std::uint32_t bits = generator();
        float value = 0.0f;
        // Copies the bits into the float unchanged. A numeric conversion would give whole numbers
        // only and miss subnormals, infinities and NaNs.
        std::memcpy(&value, &bits, sizeof value);
        values.push_back(value);
    }
    int differing = 0;
    for (const float value : values) {
        char expected[64];
        // Widening a float to double is exact, so the expected text is that of the float's own
        // value.
        std::snprintf(expected, sizeof expected, "%.6g", static_cast<double>(value));
        std::string text;
        subpop::cli::appendSixDigits(text, value);
        // Prints the first five mismatches and goes on counting the others, so a broad failure
        // does not flood the log but its size is still reported at the end.
        if (text != expected && ++differing <= 5)
            ADD_FAILURE() << text << " instead of " << expected;
    }
    EXPECT_EQ(differing, 0);
}

TEST(Parameters, NamesAllAndDefault) {
    // `isDefault` stands for a text that is accepted but names no mask, which leaves the choice of
    // parameters to the analysis.
    struct NameCase {
        const char* text;
        bool valid;
        bool isDefault;
        subpop::ParameterMask mask;
    };
    // The masks follow the order VCL, VAP, VSL, LIN, STR, WOB, ALH, BCF, so "vcl,bcf" sets the
    // first and the last. One unknown name spoils the whole list, and an empty text is an error,
    // not the default.
    const NameCase cases[] = {
        {"default", true, true, {}},
        {"all", true, false, {true, true, true, true, true, true, true, true}},
        {"vcl,bcf", true, false, {true, false, false, false, false, false, false, true}},
        {"STR", true, false, {false, false, false, false, true, false, false, false}},
        {"VCL,speed", false, false, {}},
        {"", false, false, {}},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        const auto parsed = subpop::cli::parseParameters(c.text, &error);
        ASSERT_EQ(parsed.has_value(), c.valid) << error;
        // A refused text has no value inside, so the checks that look into the result must be
        // skipped.
        if (!c.valid)
            continue;
        EXPECT_EQ(!parsed->has_value(), c.isDefault);
        if (!c.isDefault) {
            EXPECT_EQ(**parsed, c.mask);
        }
    }
}

} // namespace
