// The real main window on a written video: browsing frames, the class filters, individual
// mode, deleting tracks and saving, with the message boxes answered through the seam.

#include "vPrincipal.h"

#include "child_process.h"
#include "comma_locale.h"
#include "folder_files.h"
#include "pdf_pages.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <sys/stat.h>
#include <utility>

namespace {

namespace fs = std::filesystem;
using kestrin::MotilityClass;
using kestrin::testing::TempDir;

// Qt allows one QApplication per process, and it keeps references to argc and argv for its whole
// life. Function-local statics meet both needs: the first fixture builds the object, later ones
// get the same object back, and the arguments live as long as it does.
QApplication& application() {
    static int argc = 1;
    static char name[] = "results_window_test";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// The fastest cell is at x = 20 + 4 * 29 = 136 in the last frame and has a radius of 3, so it is
// still whole within the 160 pixel width. More frames or a bigger step would push it over the edge
// and cut its track short.
constexpr int kFrameCount = 30;
const cv::Size frameSize(160, 120);
// Dark but not black: RegionIsDrawnAtOnce tells a plain field pixel from one blacked out by the
// region, and the scale bar test takes a grey below 100 as the field.
const int kBackground = 40;

// Four bright cells on a dark field, one per row, moving right at 0, 1, 3 and 4 pixels per
// frame. At 25 fps and 100/120 um per pixel that is 0, 20.8, 62.5 and 83.3 um/s: one track
// of each class.
struct Cell {
    // The row of the cell's centre and the pixels it moves right per frame. All cells start at x =
    // 20.
    int y, step;
};
// The rows lie at least 25 pixels apart. Tests that look at a small neighbourhood of one cell,
// such as the 12 pixels either way of the green ring search, rely on no other cell reaching into
// it.
const Cell kCells[] = {{20, 0}, {50, 1}, {80, 3}, {105, 4}};

// The target folder must exist already. The writer is closed by its destructor when the function
// returns, so the caller has a complete file by the time it uses the path it gets back.
std::string writeSampleVideo(const std::string& path) {
    cv::VideoWriter writer(path, cv::CAP_FFMPEG, 0, 25.0, frameSize, true);
    for (int k = 0; k < kFrameCount; ++k) {
        cv::Mat frame(frameSize, CV_8UC3, cv::Scalar::all(kBackground));
        // In frame 10, for example, the cells are at x = 20, 30, 50 and 60. At 25 fps and 5/6 um
        // per pixel the third one moves 3 * 25 * 5/6 = 62.5 um/s.
        for (const Cell& c : kCells)
            cv::circle(frame, cv::Point(20 + c.step * k, c.y), 3, cv::Scalar::all(255), cv::FILLED);
        writer.write(frame);
    }
    return path;
}

// The orange of a track's filled outline, as the picture shows it.
const QRgb kOutlineOrange = qRgb(255, 127, 0);

// Gives each test its own window, temporary folder and scripted dialog answers. A test sets the
// answer first (nextFile, nextFolder, confirmAnswer), then clicks a widget found by its object
// name, and then reads the window's state, the picture, the written files or what the dialogs
// recorded. Helpers look things up through the window member at each call, so they follow when a
// test replaces the window.
class ResultsWindowTest : public ::testing::Test {
public:
    // application() has to run first, because no widget may be created before the QApplication
    // exists. The second argument is the test's own folder;
    // SaveToAChosenFolderWritesTheSameFilesThere puts the program that Continue starts there.
    ResultsWindowTest() {
        application();
        window = std::make_unique<vPrincipal>(dialogs(), QString::fromStdString(dir.path()));
        window->show();
    }

    // The callbacks capture the fixture and read its members when they are called, not when the
    // window is built. A test can therefore change an answer between two clicks, and a second
    // window made with dialogs() adds to the same recorded lists.
    Dialogs dialogs() {
        Dialogs d;
        d.openFileName = [this](QWidget*, const QString&, const QString&, const QString&) {
            return nextFile;
        };
        d.message = [this](const QString& text) { messages << text; };
        // The question is recorded before the answer is given, so a test can check both that it
        // was asked and what it named. The answer is no unless a test sets confirmAnswer.
        d.confirm = [this](const QString& question) {
            questions << question;
            return confirmAnswer;
        };
        // Records the folder in which the dialog would open, which is how the tests see what the
        // window remembers. An empty nextFolder plays the part of a cancelled dialog.
        d.existingFolder = [this](QWidget*, const QString&, const QString& start) {
            offeredFolders << start;
            return nextFolder;
        };
        return d;
    }

    // The search goes through all descendants by object name and by type, so T may also be a base
    // class such as QWidget or QAbstractButton. A missing name is reported but null is still
    // returned, and callers use the result directly: the name has to exist in the window.
    template <typename T> T* widget(const char* name) {
        T* found = window->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // A widget on a tab that is not in front is not visible, so a click that is meant to reach it
    // needs its page shown first. The page must itself be one of the pages of the tab widget.
    void showPage(const char* page) {
        auto* tabs = widget<QTabWidget>("grupos");
        tabs->setCurrentWidget(widget<QWidget>(page));
    }
    // A check box takes clicks on its box and text only, so it is clicked on its box.
    void click(const char* page, const char* button) {
        // The page is brought to the front before the geometry is read, as the click position
        // below is computed from the button's current rectangle.
        showPage(page);
        QAbstractButton* target = widget<QAbstractButton>(button);
        QPoint at = target->rect().center();
        if (qobject_cast<QCheckBox*>(target)) {
            // The style computes the indicator's place from the option, so the option first takes
            // over the widget's rectangle, state and layout direction. The result is in the
            // widget's own coordinates, which is what mouseClick expects.
            QStyleOptionButton option;
            option.initFrom(target);
            at = target->style()
                     ->subElementRect(QStyle::SE_CheckBoxIndicator, &option, target)
                     .center();
        }
        QTest::mouseClick(target, Qt::LeftButton, {}, at);
    }
    QString field(const char* name) { return widget<QLineEdit>(name)->text(); }

    // Loads the sample video; false when the analysis did not find the four cells.
    // Loads the four-cell sample; fails unless the analysis found one track per cell.
    testing::AssertionResult loadSample(const std::string& folder) {
        // The video writer does not make folders. After that the order matters: the path goes into
        // nextFile before the click, because the load button's handler asks the open dialog seam
        // for it at once.
        fs::create_directories(folder);
        videoPath = writeSampleVideo(folder + "/sample.avi");
        nextFile = QString::fromStdString(videoPath);
        QTest::mouseClick(widget<QPushButton>("botonCargar"), Qt::LeftButton);
        // The tracks are read straight after the click with no wait, so this counts on loading and
        // analysis being finished when the button's handler returns.
        if (tracks().size() == 4)
            return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << "the analysis found " << tracks().size() << " tracks, not the four cells";
    }

    // This is a reference into the window's current result. Deleting a track or running Apply
    // changes what it refers to, so tests copy a label or a value first if they need it
    // afterwards.
    const std::vector<kestrin::Track>& tracks() { return window->trackingResult().tracks; }
    const kestrin::Measurement& measurement() { return window->measurementResult(); }

    // Gives the position of the first track of the class, or -1 if there is none. The same index
    // is used for tracks(), trackParameters and trackClasses, which run in parallel. Deleting a
    // track shifts the ones behind it, so an index has to be looked up again afterwards; callers
    // that cast it to size_t need the class to be present.
    int indexOfClass(MotilityClass c) {
        const auto& classes = measurement().trackClasses;
        const auto found = std::find(classes.begin(), classes.end(), c);
        return found == classes.end() ? -1 : static_cast<int>(found - classes.begin());
    }

    // Returns the frame as the window drew it, in frame pixels whatever the zoom of the view,
    // since it reads the pixmap and not the screen. The fixed RGB32 format makes pixels comparable
    // with qRgb values and whole pictures comparable with each other. Without a pixmap in the
    // scene the image is null, with a size of 0 x 0.
    QImage picture() {
        const auto items = widget<QGraphicsView>("escena")->scene()->items();
        for (QGraphicsItem* item : items)
            if (auto* pixmap = dynamic_cast<QGraphicsPixmapItem*>(item))
                return pixmap->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
        return {};
    }

    // Whether track i shows its filled outline in the picture: two pixels below its
    // position, off its path and its label.
    bool outlineShown(int i) {
        // Positions are stored from the track's first frame on, so the frame index is shifted:
        // with firstFrame 2, frame 10 is positions[8]. A frame outside the track also gives false,
        // so a test that wants to prove a track is hidden has to know that the track covers the
        // shown frame.
        const kestrin::Track& t = tracks()[static_cast<std::size_t>(i)];
        const int k = window->shownFrameIndex() - t.firstFrame;
        if (k < 0 || k >= static_cast<int>(t.positions.size()))
            return false;
        const cv::Point p = t.positions[static_cast<std::size_t>(k)];
        // The cells have a radius of 3, so two pixels below the centre is still inside the filled
        // shape. The cell itself is white in the video, so orange there comes from the drawing.
        return picture().pixel(p.x, p.y + 2) == kOutlineOrange;
    }

    // Declared before window: it exists when the constructor passes its path on, and it is
    // destroyed after the window.
    TempDir dir;
    std::unique_ptr<vPrincipal> window;
    // The answer of the open dialog; it must be set before the load button is clicked.
    QString nextFile;
    QString nextFolder; // the answer of the folder dialog
    // The start folder of each folder dialog, in the order they were opened.
    QStringList offeredFolders;
    QStringList questions; // asked through the seam, answered with confirmAnswer
    bool confirmAnswer = false;
    // The text of each message box shown, in order. An empty list is how the tests state that
    // nothing was reported.
    QStringList messages;
    // The video loaded last. Result files are named by adding a suffix to the whole name,
    // extension included: sample.avi gives sample.aviMotilityData.dat.
    std::string videoPath;
};

// The four cells fall into one class each, which gives 1 and 25.00 % for every class. The static
// cell does not count as motile, so the motile total is 3 of 4, or 75.00 %.
TEST_F(ResultsWindowTest, LoadFillsTheResultsPanel) {
    ASSERT_TRUE(loadSample(dir.file("videos")));
    EXPECT_EQ(field("info_totalTracks"), "4");
    for (const char* count : {"info_nStatic", "info_nLow", "info_nMid", "info_nRapid"})
        EXPECT_EQ(field(count), "1") << count;
    for (const char* share : {"info_pStatic", "info_pLow", "info_pMid", "info_pRapid"})
        EXPECT_EQ(field(share), "25.00") << share;
    EXPECT_EQ(field("info_nTotalMotile"), "3");
    EXPECT_EQ(field("info_pTotalMotile"), "75.00");
    // Four cells per frame on 160 x 120 pixels of 5/6 um and 10 um depth: 0.13333 nL.
    EXPECT_EQ(field("info_density2D"), "4.00");
    // The field is 133.33 x 100 um and 10 um deep, so 4 cells / 0.13333 nL = 30 cells per nL. A
    // millilitre is a million nanolitres, hence 30 million cells per mL.
    EXPECT_EQ(field("info_Concentration"), "30.0000");
    // The selectors count from zero: four tracks end at 3 and thirty frames at 29.
    EXPECT_EQ(widget<QSlider>("cellSelector")->maximum(), 3);
    EXPECT_EQ(widget<QSpinBox>("spinBox")->maximum(), kFrameCount - 1);
    EXPECT_EQ(widget<QSlider>("horizontalSlider")->maximum(), kFrameCount - 1);

    // Track 0 is selected: its label and row are in the individual group.
    const kestrin::TrackParameterRow& row = measurement().trackParameters[0];
    EXPECT_EQ(widget<QLabel>("cellId")->text(), QString::number(tracks()[0].label));
    // Column 1 of a parameter row is the first frame, held as a float, so it is cast back to an
    // integer before it is turned into text. Column 3 is the VCL, shown with two decimals.
    EXPECT_EQ(field("info_firstF"), QString::number(static_cast<int>(row[1])));
    EXPECT_EQ(field("info_vcl"), QString::number(double{row[3]}, 'f', 2));
    EXPECT_EQ(field("info_type"), kestrin::displayName(measurement().trackClasses[0]));
}

// Moves each control in turn and checks that the other follows, so both directions of the link are
// covered. The outline check looks at the track's position in the new frame, which proves that the
// drawing moved along with the numbers.
TEST_F(ResultsWindowTest, SliderAndSpinBoxBrowseTheFramesInStep) {
    ASSERT_TRUE(loadSample(dir.file("videos")));
    const int rapid = indexOfClass(MotilityClass::Rapid);
    widget<QSpinBox>("spinBox")->setValue(7);
    EXPECT_EQ(widget<QSlider>("horizontalSlider")->value(), 7);
    EXPECT_EQ(window->shownFrameIndex(), 7);
    EXPECT_EQ(picture().size(), QSize(160, 120));
    EXPECT_TRUE(outlineShown(rapid));
    const QImage atSeven = picture();

    widget<QSlider>("horizontalSlider")->setValue(12);
    EXPECT_EQ(widget<QSpinBox>("spinBox")->value(), 12);
    EXPECT_EQ(window->shownFrameIndex(), 12);
    EXPECT_TRUE(outlineShown(rapid));
    // The rapid cell has moved from x = 48 to x = 68 between the two frames, so an equal picture
    // would mean that the frame was not redrawn.
    EXPECT_NE(picture(), atSeven);
}

TEST_F(ResultsWindowTest, RegionIsDrawnAtOnce) {
    ASSERT_TRUE(loadSample(dir.file("videos")));
    showPage("Settings");
    // Row 60 lies between the cells at 50 and 80, so this pixel is plain field, grey and not
    // black, before the bound is moved. Without this check the black pixel below would prove
    // nothing.
    EXPECT_NE(picture().pixel(30, 60), qRgb(0, 0, 0));
    widget<QSlider>("xmin")->setValue(30);
    // There is no Apply here: the bound reaches the settings and the picture as soon as the slider
    // moves. The pixel tested is in the column of the bound itself.
    EXPECT_EQ(window->trackerSettings().roi.xmin, 30);
    EXPECT_EQ(picture().pixel(30, 60), qRgb(0, 0, 0));
    EXPECT_EQ(widget<QSlider>("xmax")->minimum(), 0); // the other bound's range stays
    EXPECT_EQ(widget<QLabel>("xinicial")->text(), "30");
}

TEST_F(ResultsWindowTest, ClassFilterHidesItsTracksAndRedrawsAtOnce) {
    ASSERT_TRUE(loadSample(dir.file("videos")));
    const int rapid = indexOfClass(MotilityClass::Rapid);
    const int mid = indexOfClass(MotilityClass::Mid);
    widget<QSpinBox>("spinBox")->setValue(10);
    // Establishes that the track covers frame 10 and is drawn, so that a missing outline after the
    // click can only be the work of the filter.
    ASSERT_TRUE(outlineShown(rapid));

    click("Resultados", "showrapid");
    EXPECT_FALSE(window->viewFlags().showRapid);
    EXPECT_FALSE(outlineShown(rapid));
    // The mid track must survive, otherwise a filter that cleared the whole drawing would pass as
    // well.
    EXPECT_TRUE(outlineShown(mid));

    click("Resultados", "showrapid");
    EXPECT_TRUE(outlineShown(rapid));
}

// Each display switch redraws the shown frame at once and its second click gives back the
// same picture, on the same frame.
TEST_F(ResultsWindowTest, DisplaySwitchesRedrawAtOnce) {
    ASSERT_TRUE(loadSample(dir.file("videos")));
    const int rapid = indexOfClass(MotilityClass::Rapid);
    widget<QSpinBox>("spinBox")->setValue(10);
    for (const char* name : {"showdetection", "showlabels", "showtrajectories"}) {
        SCOPED_TRACE(name);
        // Taken anew for each switch, so each is compared with the picture just before its own
        // click, and the next switch starts from a restored state.
        const QImage before = picture();
        click("Settings", name);
        EXPECT_NE(picture(), before);
        EXPECT_EQ(window->shownFrameIndex(), 10);
        EXPECT_EQ(widget<QSpinBox>("spinBox")->value(), 10);
        click("Settings", name);
        EXPECT_EQ(picture(), before);
    }
    // The loop shows that the picture changes and comes back, but not what changed. This part ties
    // the detection switch to the view flag and to the outlines.
    click("Settings", "showdetection");
    EXPECT_FALSE(window->viewFlags().showDetection);
    EXPECT_FALSE(outlineShown(rapid));
    click("Settings", "showdetection");
    EXPECT_TRUE(outlineShown(rapid));
}

// A click on a track in the frame view selects it in the track selector, on the same frame.
TEST_F(ResultsWindowTest, ClickingATrackInTheFrameSelectsIt) {
    ASSERT_TRUE(loadSample(dir.file("videos")));
    widget<QSpinBox>("spinBox")->setValue(10);
    auto* view = widget<QGraphicsView>("escena");
    // Half a pixel is added to aim at the middle of the frame pixel in scene coordinates, and
    // mapFromScene takes the view's zoom and scrolling into account. The event goes to the
    // viewport, because that is the widget through which a graphics view receives its mouse input.
    const auto clickFramePixel = [&](cv::Point p) {
        const QPoint at = view->mapFromScene(QPointF(p.x + 0.5, p.y + 0.5));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    };
    const auto positionAt = [&](int i, int frame) {
        const kestrin::Track& t = tracks()[static_cast<std::size_t>(i)];
        return t.positions[static_cast<std::size_t>(frame - t.firstFrame)];
    };
    // Each class differs from the one before, so from the second round on the click has to change
    // the selection for the checks to pass.
    for (MotilityClass c : {MotilityClass::Rapid, MotilityClass::Low, MotilityClass::Mid}) {
        const int i = indexOfClass(c);
        SCOPED_TRACE(i);
        // The offset of (2, 1) is about 2.2 pixels, still inside the cell's radius of 3.
        clickFramePixel(positionAt(i, 10) + cv::Point(2, 1)); // a little beside its centre
        EXPECT_EQ(window->selectedTrackIndex(), i);
        EXPECT_EQ(widget<QSlider>("cellSelector")->value(), i);
        EXPECT_EQ(widget<QLabel>("cellId")->text(),
                  QString::number(tracks()[static_cast<std::size_t>(i)].label));
        EXPECT_EQ(window->shownFrameIndex(), 10);
    }
    // Far from every track: the selection stays.
    const int selected = window->selectedTrackIndex();
    // In frame 10 the nearest cell centre, that of the mid track at (50, 80), is more than 100
    // pixels away.
    clickFramePixel({150, 35});
    EXPECT_EQ(window->selectedTrackIndex(), selected);
    EXPECT_TRUE(messages.isEmpty());
}

// In individual mode only the selected track is drawn, but the others' cells are in the frame:
// a click on one selects it, on the same frame, and it is then the one drawn.
TEST_F(ResultsWindowTest, ClickingAnotherTrackInIndividualModeSelectsIt) {
    ASSERT_TRUE(loadSample(dir.file("videos")));
    click("Resultados", "showindividual");
    ASSERT_TRUE(window->viewFlags().showIndividual);
    auto* view = widget<QGraphicsView>("escena");
    // Every other track, then the first selected again.
    const int first = window->selectedTrackIndex();
    // The index wraps around: with track 0 selected first, the rounds visit 1, 2, 3 and then 0
    // again. Each round therefore clicks a track that is not the selected one.
    for (const int step : {1, 2, 3, 4}) {
        const int i = (first + step) % 4;
        SCOPED_TRACE(i);
        const int before = window->selectedTrackIndex();
        // Read again in every round, since the click that follows must leave the frame where it
        // is.
        const int frame = window->shownFrameIndex();
        const kestrin::Track& t = tracks()[static_cast<std::size_t>(i)];
        // The clicked track must exist in the shown frame, both for its position to be looked up
        // and for the next line to mean "not drawn" and not "outside its span".
        ASSERT_TRUE(frame >= t.firstFrame && frame <= t.lastFrame);
        ASSERT_FALSE(outlineShown(i));
        const cv::Point p = t.positions[static_cast<std::size_t>(frame - t.firstFrame)];
        // One pixel to the right of the track's position, plus the half pixel that aims at the
        // middle of the frame pixel.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->mapFromScene(QPointF(p.x + 1.5, p.y + 0.5)));
        EXPECT_EQ(window->selectedTrackIndex(), i);
        EXPECT_EQ(widget<QSlider>("cellSelector")->value(), i);
        EXPECT_EQ(widget<QLabel>("cellId")->text(), QString::number(t.label));
        EXPECT_EQ(window->shownFrameIndex(), frame);
        EXPECT_TRUE(outlineShown(i));
        // The earlier selection must disappear from the drawing, since the mode shows a single
        // track.
        EXPECT_FALSE(outlineShown(before));
    }
    EXPECT_TRUE(messages.isEmpty());
}

// The overview marks the selected track with a green ring that nothing else is drawn in; the
// individual mode, where it is the only track drawn, does not.
TEST_F(ResultsWindowTest, TheSelectedTrackIsMarkedInTheOverview) {
    ASSERT_TRUE(loadSample(dir.file("videos")));
    widget<QSpinBox>("spinBox")->setValue(10);
    // Counts the pure green pixels in a square of 25 x 25 around the track's position in frame 10,
    // clipped to the picture. For the rapid cell at y = 105 this covers rows 93 to 117 and for the
    // low one at y = 50 rows 38 to 62, so the two counts cannot share a pixel. The picture is
    // fetched once, as each call converts the whole pixmap.
    const auto greenNear = [&](int i) {
        const kestrin::Track& t = tracks()[static_cast<std::size_t>(i)];
        const cv::Point p = t.positions[static_cast<std::size_t>(10 - t.firstFrame)];
        const QImage shown = picture();
        int n = 0;
        for (int y = std::max(0, p.y - 12); y <= std::min(shown.height() - 1, p.y + 12); ++y)
            for (int x = std::max(0, p.x - 12); x <= std::min(shown.width() - 1, p.x + 12); ++x)
                n += shown.pixel(x, y) == qRgb(0, 255, 0);
        return n;
    };
    auto* view = widget<QGraphicsView>("escena");
    const int low = indexOfClass(MotilityClass::Low);
    const int rapid = indexOfClass(MotilityClass::Rapid);
    for (const int i : {low, rapid}) {
        SCOPED_TRACE(i);
        const kestrin::Track& t = tracks()[static_cast<std::size_t>(i)];
        const cv::Point p = t.positions[static_cast<std::size_t>(10 - t.firstFrame)];
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->mapFromScene(QPointF(p.x + 0.5, p.y + 0.5)));
        ASSERT_EQ(window->selectedTrackIndex(), i);
        // More than 20 pixels asks for a drawn shape and not a few stray ones. The other track
        // must have none, so the ring has to move when the selection changes.
        EXPECT_GT(greenNear(i), 20);
        EXPECT_EQ(greenNear(i == low ? rapid : low), 0);
    }
    click("Resultados", "showindividual");
    // A null image would give no green pixels either and let the next check pass, so the picture
    // is first shown to be there.
    EXPECT_EQ(picture().size(), QSize(160, 120));
    EXPECT_EQ(greenNear(rapid), 0);
}

// The scale bar is drawn by the view over the frame, from the calibration of the analysis;
// the picture itself holds the frame as drawn.
TEST_F(ResultsWindowTest, ScaleBarShowsRoundMicrometresFromTheGrid) {
    ASSERT_TRUE(loadSample(dir.file("videos")));
    // Finds the bar by its type: the first visible rectangle item in the scene. It is looked up
    // again at each call, so no test line depends on the item surviving a redraw. A scene without
    // a visible bar gives null, which is asserted once before the width is read.
    const auto barItem = [&]() -> QGraphicsRectItem* {
        for (QGraphicsItem* item : widget<QGraphicsView>("escena")->scene()->items())
            if (auto* bar = dynamic_cast<QGraphicsRectItem*>(item); bar && bar->isVisible())
                return bar;
        return nullptr;
    };
    const auto caption = [&]() {
        for (QGraphicsItem* item : widget<QGraphicsView>("escena")->scene()->items())
            if (auto* text = dynamic_cast<QGraphicsSimpleTextItem*>(item);
                text && text->isVisible())
                return text->text();
        return QString();
    };
    // A fifth of 160 pixels of 5/6 um (a float) is 26.7 um: a 20 um bar of 24 pixels.
    ASSERT_NE(barItem(), nullptr);
    EXPECT_NEAR(barItem()->rect().width(), 24.0, 1e-4);
    EXPECT_EQ(caption(), QString::fromUtf8("20 \u00b5m"));
    // Drawn over the picture, not into it: the picture keeps the dark field under the bar.
    const QPoint underBar = barItem()->rect().center().toPoint();
    EXPECT_LT(qGray(picture().pixel(underBar)), 100);

    // 60 pixels per 0.1 mm: 53.3 um, a 50 um bar of 30 pixels, once applied.
    showPage("Settings");
    widget<QSpinBox>("val_arista")->setValue(60);
    // The new grid value alone must not move the bar, because the picture still shows results
    // measured with 120 pixels per 0.1 mm.
    EXPECT_NEAR(barItem()->rect().width(), 24.0, 1e-4);
    click("Settings", "aplicar1");
    // At 60 pixels per 100 um a pixel is 1.667 um, so 50 um takes 50 / 1.667 = 30 pixels.
    EXPECT_NEAR(barItem()->rect().width(), 30.0, 1e-4);
    EXPECT_EQ(caption(), QString::fromUtf8("50 \u00b5m"));
}

// Every result field tells what it holds, in which unit.
TEST_F(ResultsWindowTest, EveryResultFieldHasATooltipWithItsUnit) {
    // Each field is paired with a piece of text that its tooltip has to contain. The frame number
    // entries leave the bracket open so that more words may follow the unit, and the class has no
    // unit, so it is checked for naming the VCL it is based on.
    const std::pair<const char*, const char*> units[] = {
        {"info_nStatic", "(cells)"},
        {"info_pStatic", "(%)"},
        {"info_nLow", "(cells)"},
        {"info_pLow", "(%)"},
        {"info_nMid", "(cells)"},
        {"info_pMid", "(%)"},
        {"info_nRapid", "(cells)"},
        {"info_pRapid", "(%)"},
        {"info_nTotalMotile", "(cells)"},
        {"info_pTotalMotile", "(%)"},
        {"info_nProgMotile", "(cells)"},
        {"info_pProgMotile", "(%)"},
        {"info_totalTracks", "(cells)"},
        {"info_density2D", "(cells/frame)"},
        {"info_Concentration", "(million cells/mL)"},
        {"info_firstF", "(frame number"},
        {"info_lastF", "(frame number"},
        {"info_vcl", "(\u00b5m/s)"},
        {"info_vap", "(\u00b5m/s)"},
        {"info_vsl", "(\u00b5m/s)"},
        {"info_lin", "(%)"},
        {"info_str", "(%)"},
        {"info_wob", "(%)"},
        {"info_alh", "(\u00b5m)"},
        {"info_bcf", "(Hz)"},
        {"info_type", "VCL"},
    };
    // Counts the line edits in both result groups, 15 global and 11 individual. A field added to
    // the window without a row in the table makes the numbers differ and fails the test.
    int fields = 0;
    for (const char* group : {"grupoResultadosGlobales", "grupoResultadosIndividuales"})
        fields += widget<QWidget>(group)->findChildren<QLineEdit*>().size();
    EXPECT_EQ(fields, static_cast<int>(std::size(units))); // every field is in the table
    for (const auto& [name, unit] : units)
        EXPECT_TRUE(widget<QLineEdit>(name)->toolTip().contains(QString::fromUtf8(unit)))
            << name << ": " << widget<QLineEdit>(name)->toolTip().toStdString();
    // The class limits of 10, 45 and 75 um/s are what sorts the sample's speeds of 0, 20.8, 62.5
    // and 83.3 um/s into four classes.
    EXPECT_TRUE(widget<QLineEdit>("info_nStatic")
                    ->toolTip()
                    .contains(QString::fromUtf8("below 10 \u00b5m/s")));
    EXPECT_TRUE(widget<QLineEdit>("info_pMid")
                    ->toolTip()
                    .contains(QString::fromUtf8("from 45 to 75 \u00b5m/s")));
}

TEST_F(ResultsWindowTest, GlobalResultFieldsRejectTyping) {
    ASSERT_TRUE(loadSample(dir.file("videos")));
    showPage("Resultados");
    const auto fields = widget<QWidget>("grupoResultadosGlobales")->findChildren<QLineEdit*>();
    // Fixes the number of fields, so the loop cannot pass by finding none.
    ASSERT_EQ(fields.size(), 15);
    for (QLineEdit* field : fields) {
        SCOPED_TRACE(field->objectName().toStdString());
        const QString shown = field->text();
        // A disabled field would also ignore the keys. Being enabled shows that the field refuses
        // the edit itself while it can still take the focus.
        ASSERT_TRUE(field->isEnabled());
        field->setFocus();
        // The digits try to add text and Backspace tries to remove some, so both ways of changing
        // the field are covered.
        QTest::keyClicks(field, "999");
        QTest::keyClick(field, Qt::Key_Backspace);
        EXPECT_EQ(field->text(), shown);
    }
}

// "Files saved successfully" holds until the results change: a later Apply or a deleted
// track puts the plain video path back.
TEST_F(ResultsWindowTest, SaveMessageGoesWhenTheResultsChange) {
    ASSERT_TRUE(loadSample(dir.file("videos")));
    const QString path = QString::fromStdString(videoPath);
    const QString saved = path + " - Files saved successfully";
    click("Save", "botonGuardar");
    ASSERT_EQ(window->statusBar()->currentMessage(), saved);
    // A setting moved and back: Apply runs the same analysis again.
    auto* threshold = widget<QSlider>("umbralbinarizacion");
    // The slider must be below its maximum here, or the first step would be clamped and the second
    // would end one lower than the start. The two moves leave the value as it was but still make
    // Apply available.
    threshold->setValue(threshold->value() + 1);
    threshold->setValue(threshold->value() - 1);
    ASSERT_TRUE(widget<QPushButton>("aplicar1")->isEnabled());
    click("Settings", "aplicar1");
    EXPECT_EQ(window->statusBar()->currentMessage(), path);

    click("Save", "botonGuardar");
    ASSERT_EQ(window->statusBar()->currentMessage(), saved);
    // The delete button acts on the selected track and is used in individual mode throughout these
    // tests, so the mode is switched on first.
    click("Resultados", "showindividual");
    click("Resultados", "boton_borrar");
    ASSERT_EQ(tracks().size(), 3u);
    EXPECT_EQ(window->statusBar()->currentMessage(), path);
    EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
}

// Loads a video in which nothing is bright enough to be a cell and expects a dash wherever a
// number would have no meaning, instead of zeros or the results of an earlier video.
TEST_F(ResultsWindowTest, VideoWithoutCellsShowsADashInEveryField) {
    fs::create_directories(dir.file("empty"));
    videoPath = dir.file("empty/blank.avi");
    {
        // The inner block closes the writer, and with it the file, before the window opens the
        // video.
        cv::VideoWriter writer(videoPath, cv::CAP_FFMPEG, 0, 25.0, frameSize, true);
        for (int k = 0; k < 10; ++k)
            writer.write(cv::Mat(frameSize, CV_8UC3, cv::Scalar::all(kBackground)));
    }
    nextFile = QString::fromStdString(videoPath);
    QTest::mouseClick(widget<QPushButton>("botonCargar"), Qt::LeftButton);
    // Ten stored frames show that the video was read, so the empty track list is a result of the
    // analysis and not of a failed load.
    ASSERT_EQ(window->storedFrames().size(), 10u);
    ASSERT_TRUE(tracks().empty());
    EXPECT_TRUE(widget<QWidget>("grupoResultadosGlobales")->isEnabled());
    EXPECT_EQ(widget<QLabel>("cellId")->text(), "-");
    // The range stays at 0 to 0 when there is no track, and does not become negative.
    EXPECT_EQ(widget<QSlider>("cellSelector")->maximum(), 0);
    for (const char* name :
         {"info_nStatic",      "info_nLow",        "info_nMid",          "info_nRapid",
          "info_nTotalMotile", "info_nProgMotile", "info_totalTracks",   "info_pStatic",
          "info_pLow",         "info_pMid",        "info_pRapid",        "info_density2D",
          "info_pTotalMotile", "info_pProgMotile", "info_Concentration", "info_firstF",
          "info_lastF",        "info_vcl",         "info_vap",           "info_vsl",
          "info_lin",          "info_str",         "info_wob",           "info_alh",
          "info_bcf",          "info_type"})
        EXPECT_EQ(field(name), "-") << name;
    // Neither the mode nor the delete button may fail on an empty track list; the picture stays as
    // it was.
    click("Resultados", "showindividual");
    click("Resultados", "boton_borrar"); // nothing to delete
    EXPECT_TRUE(tracks().empty());
    EXPECT_EQ(picture().size(), QSize(160, 120));
}

TEST_F(ResultsWindowTest, IndividualModeShowsOnlyTheSelectedTrackWhateverItsClass) {
    ASSERT_TRUE(loadSample(dir.file("videos")));
    const int rapid = indexOfClass(MotilityClass::Rapid);
    const int low = indexOfClass(MotilityClass::Low);
    click("Resultados", "showrapid"); // Rapid hidden before the mode is turned on
    click("Resultados", "showindividual");
    EXPECT_TRUE(widget<QWidget>("grupoResultadosIndividuales")->isEnabled());
    EXPECT_FALSE(widget<QCheckBox>("showrapid")->isEnabled());
    // Entering the mode ticks the box that was cleared above and disables it, as the class filters
    // have no say while a single track is shown.
    EXPECT_TRUE(widget<QCheckBox>("showrapid")->isChecked());

    widget<QSlider>("cellSelector")->setValue(rapid);
    const kestrin::Track& selected = tracks()[static_cast<std::size_t>(rapid)];
    // Selecting a track jumps to a frame near its end: one before lastFrame, but no later than the
    // last frame of the video. With lastFrame 20 that is 19, with lastFrame 31 it is 29.
    EXPECT_EQ(window->shownFrameIndex(), std::min(selected.lastFrame - 1, kFrameCount - 1));
    EXPECT_EQ(widget<QSpinBox>("spinBox")->value(), window->shownFrameIndex());
    EXPECT_EQ(widget<QLabel>("cellId")->text(), QString::number(selected.label));
    EXPECT_EQ(field("info_type"), "Rapid");
    EXPECT_TRUE(outlineShown(rapid));
    EXPECT_FALSE(outlineShown(low));

    click("Resultados", "showindividual");
    EXPECT_FALSE(window->viewFlags().showIndividual);
    // Leaving the mode enables all four filters and leaves them ticked. The rapid filter, cleared
    // before the mode was turned on, does not come back as cleared.
    for (const char* box : {"showstatic", "showlow", "showmid", "showrapid"}) {
        EXPECT_TRUE(widget<QCheckBox>(box)->isChecked()) << box;
        EXPECT_TRUE(widget<QCheckBox>(box)->isEnabled()) << box;
    }
    EXPECT_TRUE(outlineShown(low));
}

// Undo gives the deleted cells back last first, each selected where it was, with the totals
// the panel showed before and the warnings of four cells.
TEST_F(ResultsWindowTest, UndoDeleteGivesTheCellsBackWithTheirTotals) {
    ASSERT_TRUE(loadSample(dir.file("videos")));
    // One total, two class counts and a percentage: deleting a track changes the share of the
    // classes that remain, so undo has to restore more than the count of its own class.
    const char* fields[] = {"info_totalTracks", "info_nRapid", "info_pStatic", "info_nMid"};
    QStringList before;
    for (const char* name : fields)
        before << field(name);
    click("Resultados", "showindividual");
    auto* undo = widget<QPushButton>("undoDelete");
    EXPECT_FALSE(undo->isEnabled());
    // The original places are kept here, because the end of the test requires each track to return
    // to its old index and not to the end of the list.
    const int rapid = indexOfClass(MotilityClass::Rapid);
    const int mid = indexOfClass(MotilityClass::Mid);
    widget<QSlider>("cellSelector")->setValue(rapid);
    click("Resultados", "boton_borrar");
    ASSERT_EQ(tracks().size(), 3u);
    // Looked up again and not taken from mid, as the first deletion may have shifted the track.
    widget<QSlider>("cellSelector")->setValue(indexOfClass(MotilityClass::Mid));
    click("Resultados", "boton_borrar");
    ASSERT_EQ(tracks().size(), 2u);
    ASSERT_TRUE(undo->isEnabled());

    click("Resultados", "undoDelete");
    EXPECT_EQ(tracks().size(), 3u);
    // The mid track was deleted last and so returns first; the rapid one is still missing at this
    // point.
    EXPECT_EQ(indexOfClass(MotilityClass::Rapid), -1);
    click("Resultados", "undoDelete");
    ASSERT_EQ(tracks().size(), 4u);
    EXPECT_EQ(indexOfClass(MotilityClass::Rapid), rapid);
    EXPECT_EQ(indexOfClass(MotilityClass::Mid), mid);
    EXPECT_EQ(window->selectedTrackIndex(), rapid);
    QStringList after;
    for (const char* name : fields)
        after << field(name);
    EXPECT_EQ(after, before);
    // With both deletions taken back there is nothing left to undo.
    EXPECT_FALSE(undo->isEnabled());
    // rfind with position 0 tests whether the text starts with the given words. The warning about
    // few cells is expected first in the list and must count four cells again.
    EXPECT_EQ(window->calibrationWarnings().front().text.rfind("Only 4 cells", 0), 0u);
}

TEST_F(ResultsWindowTest, DeletingATrackUpdatesEveryListAndTheTotals) {
    ASSERT_TRUE(loadSample(dir.file("videos")));
    const QString concentration = field("info_Concentration");
    // Copied by value before anything is deleted, to compare with the same track's VCL afterwards,
    // when it may be at another index.
    const float midVcl =
        measurement()
            .trackParameters[static_cast<std::size_t>(indexOfClass(MotilityClass::Mid))][3];
    // Calibration changed without Apply: the remaining tracks keep the analysis's values.
    showPage("Settings");
    // If the deletion measured the remaining tracks again with these settings, their speeds would
    // double, as 60 pixels per 0.1 mm makes each pixel twice as large. The VCL and concentration
    // checks below would then fail.
    widget<QSpinBox>("val_arista")->setValue(60);
    widget<QDoubleSpinBox>("val_depth")->setValue(20.0);
    click("Resultados", "showindividual");
    const int rapid = indexOfClass(MotilityClass::Rapid);
    widget<QSlider>("cellSelector")->setValue(rapid);
    const int deletedLabel = tracks()[static_cast<std::size_t>(rapid)].label;

    click("Resultados", "boton_borrar");
    ASSERT_EQ(tracks().size(), 3u);
    EXPECT_EQ(measurement().trackParameters.size(), 3u);
    EXPECT_EQ(measurement().trackClasses.size(), 3u);
    // All three lists must lose the same entry. Column 0 of a parameter row is the track's label,
    // which ties each row to its track after the shift.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NE(tracks()[i].label, deletedLabel);
        EXPECT_EQ(measurement().trackParameters[i][0], static_cast<float>(tracks()[i].label));
    }
    EXPECT_EQ(indexOfClass(MotilityClass::Rapid), -1);
    // The selection moves to the track before the deleted one, or stays at 0 when the first was
    // deleted.
    EXPECT_EQ(window->selectedTrackIndex(), std::max(rapid - 1, 0));
    EXPECT_EQ(widget<QSlider>("cellSelector")->maximum(), 2);
    EXPECT_EQ(field("info_totalTracks"), "3");
    EXPECT_EQ(field("info_nRapid"), "0");
    EXPECT_EQ(field("info_pRapid"), "0.00");
    // The shares are taken of the tracks that are left: one static cell of three is 33.33 %.
    EXPECT_EQ(field("info_pStatic"), "33.33");
    // The concentration does not follow the number of tracks: it keeps the analysis's value with
    // three of them left.
    EXPECT_EQ(field("info_Concentration"), concentration);
    EXPECT_EQ(measurement()
                  .trackParameters[static_cast<std::size_t>(indexOfClass(MotilityClass::Mid))][3],
              midVcl);
    EXPECT_EQ(
        widget<QLabel>("cellId")->text(),
        QString::number(tracks()[static_cast<std::size_t>(window->selectedTrackIndex())].label));

    // Deleting the last of three selects the one before it.
    widget<QSlider>("cellSelector")->setValue(2);
    // The label is read before the deletion. Removing index 2 leaves index 1 in place, so the
    // selected track must carry this label.
    const int keptLabel = tracks()[1].label;
    click("Resultados", "boton_borrar");
    ASSERT_EQ(tracks().size(), 2u);
    EXPECT_EQ(window->selectedTrackIndex(), 1);
    EXPECT_EQ(widget<QSlider>("cellSelector")->value(), 1);
    EXPECT_EQ(widget<QLabel>("cellId")->text(), QString::number(keptLabel));
    EXPECT_EQ(field("info_totalTracks"), "2");

    // Two tracks are left, so two more clicks empty the list. Each click deletes whichever track
    // the previous one left selected.
    for (int i = 0; i < 2; ++i)
        click("Resultados", "boton_borrar");
    EXPECT_TRUE(tracks().empty());
    EXPECT_EQ(widget<QLabel>("cellId")->text(), "-");
    for (const char* name : {"info_totalTracks", "info_nStatic", "info_pLow", "info_Concentration",
                             "info_density2D", "info_vcl", "info_type"})
        EXPECT_EQ(field(name), "-") << name;
    click("Resultados", "boton_borrar"); // nothing left to delete
    EXPECT_TRUE(tracks().empty());
}

// The folder name has letters outside ASCII, so the path has to survive the way from the dialog's
// QString to the libraries that write the files. Reading the files back shows that they landed
// under the right name.
TEST_F(ResultsWindowTest, SaveWritesTheFourFilesBesideTheVideo) {
    ASSERT_TRUE(loadSample(dir.file("vídeos ñandú")));
    click("Save", "botonGuardar");
    EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
    EXPECT_EQ(window->statusBar()->currentMessage(),
              QString::fromStdString(videoPath) + " - Files saved successfully");
    const std::string data = kestrin::testing::readFile(videoPath + "MotilityData.dat");
    // The data file starts with the number of tracks on a line of its own, ended by a carriage
    // return and a line feed.
    EXPECT_EQ(data.substr(0, 3), "4\r\n");
    EXPECT_NE(
        kestrin::testing::readFile(videoPath + "MotilityResults.xls").find("DETECTED 4 TRACKS"),
        std::string::npos);
    EXPECT_TRUE(kestrin::testing::fileExists(videoPath + "TrajectoriesMap.bmp"));
    // The annotated video is opened again to prove that it can be read and has one frame per frame
    // of the source, at the source's width.
    cv::VideoCapture annotated(videoPath + "Tracking.avi");
    EXPECT_EQ(annotated.get(cv::CAP_PROP_FRAME_COUNT), kFrameCount);
    EXPECT_EQ(annotated.get(cv::CAP_PROP_FRAME_WIDTH), 160);
}

TEST_F(ResultsWindowTest, SaveThatFailsNamesEachFileAndClaimsNoSuccess) {
    ASSERT_TRUE(loadSample(dir.file("videos")));
    ASSERT_FALSE(window->storedFrames().empty());
    // A folder that is not empty now stands where the report should go, and a file cannot be moved
    // over such a folder. The failure is thus caused by one name while the others could have been
    // written.
    fs::create_directories(videoPath + "MotilityResults.xls/kept");
    click("Save", "botonGuardar");
    ASSERT_EQ(messages.size(), 1);
    // The files are replaced as one set: one that cannot be written holds back the others.
    EXPECT_TRUE(messages[0].contains(QString::fromStdString(videoPath + "MotilityResults.xls")));
    EXPECT_TRUE(messages[0].contains("MotilityData.dat"));
    EXPECT_FALSE(window->statusBar()->currentMessage().contains("successfully"));
    EXPECT_FALSE(kestrin::testing::fileExists(videoPath + "MotilityData.dat"));

    // The folder of the video gives way to a regular file: no file can be written.
    fs::rename(dir.file("videos"), dir.file("moved"));
    ASSERT_TRUE(kestrin::testing::writeFile(dir.file("videos"), "not a folder"));
    // The window still holds the results and the old path, but that path now leads through a
    // regular file, so all six names have to be in the message.
    click("Save", "botonGuardar");
    ASSERT_EQ(messages.size(), 2);
    for (const char* suffix : {"MotilityResults.xls", "TrajectoriesMap.bmp", "Tracking.avi",
                               "MotilityData.dat", "Tracks.csv", "Analysis.json"})
        EXPECT_TRUE(messages[1].contains(QString::fromStdString(videoPath + suffix))) << suffix;
    EXPECT_FALSE(window->statusBar()->currentMessage().contains("successfully"));
}

// Root ignores folder permissions, so the save runs in a child that has given up root.
TEST_F(ResultsWindowTest, SaveIntoAReadOnlyFolderNamesEveryFile) {
    // The child that has given up root must still be able to pass through the temporary folder to
    // reach the video's folder.
    chmod(dir.path().c_str(), 0755);
    ASSERT_TRUE(loadSample(dir.file("videos")));
    ASSERT_FALSE(window->storedFrames().empty());
    ASSERT_TRUE(kestrin::testing::writeFile(videoPath + "MotilityData.dat", "earlier data"));
    // Without write permission on the folder no file in it can be created or replaced by a rename,
    // although the older data file exists already.
    ASSERT_EQ(chmod(dir.file("videos").c_str(), 0555), 0);
    // The checks run in another process, so they are passed back as a number: 1 means that root
    // was not given up, 2 a wrong message count or a false claim of success, and 3 a file missing
    // from the message.
    const int result = kestrin::testing::inChildProcess([&] {
        if (!kestrin::testing::dropRoot())
            return 1;
        click("Save", "botonGuardar");
        if (messages.size() != 1 || window->statusBar()->currentMessage().contains("successfully"))
            return 2;
        for (const char* suffix : {"MotilityResults.xls", "TrajectoriesMap.bmp", "Tracking.avi",
                                   "MotilityData.dat", "Tracks.csv", "Analysis.json"})
            if (!messages[0].contains(QString::fromStdString(videoPath + suffix)))
                return 3;
        return 0;
    });
    // Write permission is needed to remove the folder's entries again, so it comes back before the
    // results are checked.
    chmod(dir.file("videos").c_str(), 0755);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(kestrin::testing::readFile(videoPath + "MotilityData.dat"), "earlier data");
}

// Save to... writes into the chosen folder what Save writes beside the video, byte for byte
// (the record differs in its date only, and names the video analysed); the folder is offered
// again, also by the next window, and Continue hands over the data file from there.
TEST_F(ResultsWindowTest, SaveToAChosenFolderWritesTheSameFilesThere) {
    const std::string store = dir.file("settings.ini");
    // The settings go to a file in the test's own folder, where they can be read back below and
    // given to a second window.
    window->rememberIn(
        std::make_unique<QSettings>(QString::fromStdString(store), QSettings::IniFormat));
    const std::string log = dir.file("analyser.log");
    const std::string program = dir.file("KestrinSubPopulations2");
    // A small script takes the place of the analysis program. It copies each line from its
    // standard input to the log, which shows what the window sent.
    ASSERT_TRUE(kestrin::testing::writeFile(
        program, "#!/bin/sh\nwhile read line; do echo \"$line\" >> '" + log + "'; done\n"));
    ASSERT_EQ(chmod(program.c_str(), 0700), 0);
    ASSERT_TRUE(loadSample(dir.file("videos")));
    click("Save", "botonGuardar");
    const std::string chosen = dir.file("chosen folder ñ");
    fs::create_directories(chosen);
    nextFolder = QString::fromStdString(chosen);

    click("Save", "saveTo");

    EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
    ASSERT_EQ(offeredFolders, QStringList{QString::fromStdString(dir.file("videos"))});
    const std::string base = chosen + "/sample.avi";
    EXPECT_EQ(window->statusBar()->currentMessage(),
              QString::fromStdString(base) + " - Files saved successfully");
    const std::vector<std::string> suffixes = {"MotilityResults.xls", "TrajectoriesMap.bmp",
                                               "Tracking.avi",        "MotilityData.dat",
                                               "Tracks.csv",          "Analysis.json"};
    // The count must match exactly, so a leftover temporary file in the chosen folder fails the
    // test too.
    ASSERT_EQ(kestrin::testing::folderEntries(chosen).size(), suffixes.size());
    for (const std::string& suffix : suffixes) {
        SCOPED_TRACE(suffix);
        const std::string beside = kestrin::testing::readFile(videoPath + suffix);
        const std::string there = kestrin::testing::readFile(base + suffix);
        ASSERT_FALSE(there.empty());
        // The record holds details of the single save, so both copies pass through
        // withoutRunDetails before they are compared. The other five files must match as they are.
        if (suffix == "Analysis.json")
            EXPECT_EQ(kestrin::testing::withoutRunDetails(there, "\x01"),
                      kestrin::testing::withoutRunDetails(beside, "\x01"));
        else
            EXPECT_TRUE(there == beside);
    }
    // The record names the video that was analysed in its own folder, not a path in the folder
    // chosen for the results.
    EXPECT_NE(kestrin::testing::readFile(base + "Analysis.json").find(videoPath),
              std::string::npos);
    EXPECT_EQ(QSettings(QString::fromStdString(store), QSettings::IniFormat)
                  .value("saveFolder")
                  .toString(),
              QString::fromStdString(chosen));

    showPage("Clustering");
    QTest::mouseClick(widget<QPushButton>("continuar_2"), Qt::LeftButton);
    const std::string handed = "reference " + base + "MotilityData.dat\n";
    // The script runs as a process of its own, so its log is polled for up to 100 * 50 ms = 5
    // seconds. The loop ends as soon as the text is complete, and the check after it reports what
    // was there if it never was.
    for (int i = 0; i < 100 && kestrin::testing::readFile(log) != handed; ++i)
        QTest::qWait(50);
    EXPECT_EQ(kestrin::testing::readFile(log), handed);

    // The next window starts the dialog in the folder chosen last.
    window = std::make_unique<vPrincipal>(dialogs(), QString::fromStdString(dir.path()));
    // The second window gets the same settings file, which is the one link between the two: the
    // folder it offers can come from nowhere else.
    window->rememberIn(
        std::make_unique<QSettings>(QString::fromStdString(store), QSettings::IniFormat));
    window->show();
    ASSERT_TRUE(loadSample(dir.file("videos 2")));
    nextFolder.clear(); // cancelled: nothing is written
    click("Save", "saveTo");
    EXPECT_EQ(offeredFolders.last(), QString::fromStdString(chosen));
    // The one entry is the sample video itself.
    EXPECT_EQ(kestrin::testing::folderEntries(dir.file("videos 2")).size(), 1u);
    EXPECT_TRUE(messages.isEmpty());
}

// The chosen folder may hold the results of another video of the same name: they are
// replaced only when the user says so. The window's own results there are replaced without
// asking.
TEST_F(ResultsWindowTest, SaveToAsksBeforeReplacingAnotherVideosResults) {
    const std::string chosen = dir.file("chosen");
    fs::create_directories(chosen);
    nextFolder = QString::fromStdString(chosen);
    // Both videos are called sample.avi and differ by folder, so their results get the same names
    // in the chosen folder.
    ASSERT_TRUE(loadSample(dir.file("day 1")));
    const std::string first = videoPath;
    // The second save replaces files that this window wrote for the same video, which must not
    // raise a question.
    click("Save", "saveTo");
    click("Save", "saveTo");
    EXPECT_TRUE(questions.isEmpty());
    const std::string base = chosen + "/sample.avi";
    const std::string record = kestrin::testing::readFile(base + "Analysis.json");
    ASSERT_NE(record.find(first), std::string::npos);

    ASSERT_TRUE(loadSample(dir.file("day 2")));
    // The refusal has to come first: it leaves the first video's results in place, so the second
    // round meets the same conflict. The other way round, the files would already be the window's
    // own and no question would follow.
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace);
        confirmAnswer = replace;
        questions.clear();
        click("Save", "saveTo");
        ASSERT_EQ(questions.size(), 1);
        for (const char* suffix : {"MotilityResults.xls", "MotilityData.dat", "Analysis.json"})
            EXPECT_TRUE(questions[0].contains(QString::fromStdString(base + suffix))) << suffix;
        EXPECT_TRUE(questions[0].contains(QString::fromStdString(videoPath)));
        const std::string now = kestrin::testing::readFile(base + "Analysis.json");
        // A refusal keeps the old record byte for byte; a yes replaces it by one that names the
        // second video.
        EXPECT_EQ(now == record, !replace);
        EXPECT_EQ(now.find(videoPath) != std::string::npos, replace);
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
}

// A folder that takes no file is named with the reason; nothing is written anywhere and it is
// not remembered. Root may write any folder, so the read-only one is tried by a child that
// gave root up.
TEST_F(ResultsWindowTest, SaveToAFolderThatTakesNoFilesSaysWhyAndWritesNothing) {
    chmod(dir.path().c_str(), 0755);
    const std::string store = dir.file("settings.ini");
    window->rememberIn(
        std::make_unique<QSettings>(QString::fromStdString(store), QSettings::IniFormat));
    ASSERT_TRUE(loadSample(dir.file("videos")));
    ASSERT_TRUE(kestrin::testing::writeFile(dir.file("plain"), "a file"));
    const std::string readOnly = dir.file("read-only");
    ASSERT_EQ(mkdir(readOnly.c_str(), 0555), 0);
    // Each case has a folder that cannot take files and the reason the system gives for it. asUser
    // marks the case that means nothing while running as root.
    struct Case {
        const char* name;
        std::string folder;
        const char* reason;
        bool asUser;
    };
    const Case cases[] = {
        {"a folder gone since it was chosen", dir.file("gone"), "No such file or directory", false},
        {"a file", dir.file("plain"), "Not a directory", false},
        {"a read-only folder", readOnly, "Permission denied", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list is compared as a whole with the one expected message, so the messages of the
        // case before must go.
        messages.clear();
        nextFolder = QString::fromStdString(c.folder);
        const QString expected = QString::fromStdString("The results were not saved: no file can "
                                                        "be made in " +
                                                        c.folder + ": " + c.reason + ".");
        // Returns a number instead of using test macros, so the same check can run here or as the
        // result of a child process: 2 is a wrong message, 3 a false claim of success. The child
        // uses 1 for itself, when root could not be given up.
        const auto tryIt = [&] {
            click("Save", "saveTo");
            if (messages != QStringList{expected})
                return 2;
            return window->statusBar()->currentMessage().contains("successfully") ? 3 : 0;
        };
        if (c.asUser)
            EXPECT_EQ(kestrin::testing::inChildProcess(
                          [&] { return kestrin::testing::dropRoot() ? tryIt() : 1; }),
                      0);
        else
            EXPECT_EQ(tryIt(), 0) << messages.join("|").toStdString();
    }
    chmod(readOnly.c_str(), 0755);
    // The folders and the file are inspected after all the cases: nothing was added, the plain
    // file kept its text, and the missing folder was not created to make the save work.
    EXPECT_TRUE(kestrin::testing::folderEntries(readOnly).empty());
    EXPECT_EQ(kestrin::testing::folderEntries(dir.file("videos")).size(), 1u);
    EXPECT_EQ(kestrin::testing::readFile(dir.file("plain")), "a file");
    EXPECT_FALSE(fs::exists(dir.file("gone")));
    EXPECT_FALSE(
        QSettings(QString::fromStdString(store), QSettings::IniFormat).contains("saveFolder"));
}

// A file size limit stops the video partway, as a full disk would. The files are replaced as
// one set, so none of them is: the folder never holds new tables beside the old video.
TEST_F(ResultsWindowTest, VideoCutShortKeepsEveryEarlierFile) {
    ASSERT_TRUE(loadSample(dir.file("videos")));
    ASSERT_FALSE(window->storedFrames().empty());
    const std::vector<std::string> files = {"MotilityResults.xls", "TrajectoriesMap.bmp",
                                            "Tracking.avi",        "MotilityData.dat",
                                            "Tracks.csv",          "Analysis.json"};
    for (const std::string& file : files)
        ASSERT_TRUE(kestrin::testing::writeFile(videoPath + file, "earlier " + file));
    // 30 frames of 160 x 120 take 864 kB; the report, the data file and the 58 kB map fit.
    const int result = kestrin::testing::inChildProcess([&] {
        // The limit is set in the child, so it does not hold for the tests that follow. At 864 kB
        // for 30 frames a frame takes 28.8 kB, so 200,000 bytes are used up within the seventh
        // frame, well after the file was opened without trouble.
        if (!kestrin::testing::limitFileSize(200000))
            return 1;
        click("Save", "botonGuardar");
        if (messages.size() != 1 || window->statusBar()->currentMessage().contains("successfully"))
            return 2;
        for (const std::string& file : files)
            if (!messages[0].contains(QString::fromStdString(file)))
                return 3;
        return 0;
    });
    EXPECT_EQ(result, 0);
    for (const std::string& file : files)
        EXPECT_EQ(kestrin::testing::readFile(videoPath + file), "earlier " + file);
    // The six result files and the video itself, nothing more.
    EXPECT_EQ(kestrin::testing::folderEntries(dir.file("videos")).size(), files.size() + 1)
        << "a temporary file was left behind";
}

TEST_F(ResultsWindowTest, ShippedSampleIsAnalysedAndSavedWhole) {
    const fs::path sample = fs::path(KESTRIN_SAMPLE_DIR) / "sample.avi";
    ASSERT_TRUE(fs::exists(sample)) << sample;
    fs::create_directories(dir.file("muestra ñ"));
    // Results are written beside the video, so the sample is copied and its own folder stays as it
    // was.
    videoPath = dir.file("muestra ñ/sample.avi");
    fs::copy_file(sample, videoPath);
    nextFile = QString::fromStdString(videoPath);
    QTest::mouseClick(widget<QPushButton>("botonCargar"), Qt::LeftButton);
    const std::size_t trackCount = tracks().size();
    ASSERT_GT(trackCount, 0u);
    ASSERT_EQ(window->storedFrames().size(), 100u);
    EXPECT_EQ(field("info_totalTracks"), QString::number(trackCount));

    click("Save", "botonGuardar");
    EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
    EXPECT_EQ(window->statusBar()->currentMessage(),
              QString::fromStdString(videoPath) + " - Files saved successfully");

    const std::string data = kestrin::testing::readFile(videoPath + "MotilityData.dat");
    EXPECT_EQ(data.substr(0, data.find("\r\n")), std::to_string(trackCount));
    // One line for the count and one line per track.
    EXPECT_EQ(static_cast<std::size_t>(std::count(data.begin(), data.end(), '\n')), trackCount + 1);
    EXPECT_NE(kestrin::testing::readFile(videoPath + "MotilityResults.xls")
                  .find("DETECTED " + std::to_string(trackCount) + " TRACKS"),
              std::string::npos);
    // The map is read back as an image and has the same 640 x 480 size as the annotated video.
    EXPECT_EQ(cv::imread(videoPath + "TrajectoriesMap.bmp").size(), cv::Size(640, 480));
    EXPECT_NE(kestrin::testing::readFile(videoPath + "Analysis.json")
                  .find("\"action\": \"Save Results (window)\""),
              std::string::npos);
    cv::VideoCapture annotated(videoPath + "Tracking.avi");
    EXPECT_EQ(annotated.get(cv::CAP_PROP_FRAME_COUNT), 100);
    EXPECT_EQ(annotated.get(cv::CAP_PROP_FRAME_WIDTH), 640);
    EXPECT_EQ(annotated.get(cv::CAP_PROP_FRAME_HEIGHT), 480);
}

// The toolkit takes its numeric locale from the environment; a lab with a decimal comma
// still saves files that read as the C locale's, in every file and in the PDF.
TEST_F(ResultsWindowTest, SavedFilesAreTheSameInACommaLocale) {
    const kestrin::testing::CommaLocale comma;
    ASSERT_TRUE(comma.compiled()) << "localedef cannot compile de_DE";
    const fs::path sample = fs::path(KESTRIN_SAMPLE_DIR) / "sample.avi";
    std::map<std::string, std::string> saved[2];
    for (int run = 0; run < 2; ++run) {
        const std::string folder = dir.file(run == 0 ? "c" : "de");
        fs::create_directories(folder);
        videoPath = folder + "/sample.avi";
        fs::copy_file(sample, videoPath);
        // Declared inside the loop, so it lives until the end of its own round and covers loading,
        // analysis and saving alike. The first round leaves it empty and gives the files to
        // compare with.
        std::optional<kestrin::testing::InCommaLocale> inComma;
        if (run == 1) {
            inComma.emplace(comma);
            ASSERT_TRUE(inComma->set());
        }
        nextFile = QString::fromStdString(videoPath);
        QTest::mouseClick(widget<QPushButton>("botonCargar"), Qt::LeftButton);
        ASSERT_GT(tracks().size(), 0u);
        click("Save", "botonGuardar");
        click("Save", "botonPdf");
        EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
        // The copied video is an input, so it is removed before the files are collected and the
        // comparison covers the outputs alone.
        fs::remove(videoPath);
        saved[run] = kestrin::testing::filesOf(folder);
    }
    // Equal counts, together with each name of the first run being found in the second, mean that
    // both runs wrote the same set of files.
    ASSERT_EQ(saved[1].size(), saved[0].size());
    EXPECT_GE(saved[0].size(), 5u);
    for (const auto& [name, bytes] : saved[0]) {
        SCOPED_TRACE(name);
        ASSERT_EQ(saved[1].count(name), 1u);
        EXPECT_EQ(saved[1].at(name), bytes);
    }
}

// The panel shows the WHO categories and the concentration's interval in the PDF report's
// figures, written the same in a comma locale.
TEST_F(ResultsWindowTest, WhoCategoriesAndTheIntervalShowAsTheReportWritesThem) {
    const kestrin::testing::CommaLocale comma;
    ASSERT_TRUE(comma.compiled()) << "localedef cannot compile de_DE";
    QString shown[2];
    for (int run = 0; run < 2; ++run) {
        std::optional<kestrin::testing::InCommaLocale> inComma;
        if (run == 1) {
            inComma.emplace(comma);
            ASSERT_TRUE(inComma->set());
        }
        ASSERT_TRUE(loadSample(dir.file(run == 0 ? "c" : "de")));
        shown[run] = widget<QLabel>("whoResults")->text();
    }
    EXPECT_EQ(shown[1], shown[0]);
    const QStringList lines = shown[0].split("\n");
    // Four category lines, then the PR line, then the interval of the concentration.
    ASSERT_EQ(lines.size(), 6) << shown[0].toStdString();
    const char* categories[] = {
        "Rapid progressive: ", "Slow progressive: ", "Non-progressive: ", "Immotile: "};
    int counted = 0;
    for (int k = 0; k < 4; ++k) {
        ASSERT_TRUE(lines[k].startsWith(categories[k])) << lines[k].toStdString();
        // Takes the number between the category's name and the next space. The four numbers must
        // add up to the four cells, so no cell is left out or counted twice.
        counted +=
            lines[k].mid(static_cast<int>(std::strlen(categories[k]))).section(' ', 0, 0).toInt();
        EXPECT_TRUE(lines[k].endsWith(" %)")) << lines[k].toStdString();
    }
    EXPECT_EQ(counted, 4);
    EXPECT_TRUE(lines[4].startsWith("PR: ")) << lines[4].toStdString();

    click("Save", "botonPdf");
    const std::string text = kestrin::testing::pdfText(videoPath + "Report.pdf");
    const QString interval = lines[5];
    ASSERT_TRUE(interval.startsWith("Concentration 95 % interval: ")) << interval.toStdString();
    // The words before the bounds, "Concentration 95 % interval: ", are 29 characters long. The
    // rest of the line must appear unchanged in the report after its own shorter label.
    const std::string bounds = interval.mid(29).toStdString();
    EXPECT_NE(bounds.find(" to "), std::string::npos) << bounds;
    EXPECT_NE(text.find("95 % interval: " + bounds), std::string::npos) << bounds << "\n" << text;
}

TEST_F(ResultsWindowTest, ExportPdfReportWritesOnePageWithTheTotalsThePanelShows) {
    ASSERT_TRUE(loadSample(dir.file("vídeos ñandú")));
    widget<QTextEdit>("infoadicional")->setPlainText("donor 3");
    click("Save", "botonPdf");
    EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
    const std::string pdf = videoPath + "Report.pdf";
    EXPECT_EQ(window->statusBar()->currentMessage(),
              QString::fromStdString(pdf) + " - PDF report written");
    ASSERT_TRUE(kestrin::testing::fileExists(pdf));
    EXPECT_EQ(kestrin::testing::pdfPageCount(pdf), 1);
    const std::string text = kestrin::testing::pdfText(pdf);
    // The expected lines are put together from the panel's fields and not from fixed numbers, so
    // the test fails if the panel and the report round or format a value differently.
    const std::string expected[] = {
        "Tracks: " + field("info_totalTracks").toStdString(),
        "Concentration: " + field("info_Concentration").toStdString() + " M/mL",
        "Total motility (VCL >= 10 \u00b5m/s): " + field("info_pTotalMotile").toStdString() +
            " % (" + field("info_nTotalMotile").toStdString() + " tracks)",
        "Sample information: donor 3",
        "Video: " + videoPath,
        "Kestrin "};
    for (const std::string& line : expected)
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    // Exporting the report writes nothing else.
    EXPECT_FALSE(kestrin::testing::fileExists(videoPath + "MotilityData.dat"));
}

TEST_F(ResultsWindowTest, ExportPdfReportThatCannotBeWrittenSaysWhereAndWhy) {
    ASSERT_TRUE(loadSample(dir.file("videos")));
    // The video's folder becomes a regular file, so the report's path can no longer be opened for
    // writing while the window still holds its results.
    fs::rename(dir.file("videos"), dir.file("moved"));
    ASSERT_TRUE(kestrin::testing::writeFile(dir.file("videos"), "not a folder"));
    click("Save", "botonPdf");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("The PDF report cannot be written to " +
                                       QString::fromStdString(videoPath + "Report.pdf")))
        << messages[0].toStdString();
    EXPECT_FALSE(window->statusBar()->currentMessage().contains("written"));
}

// The analysis record without its date line, which names the moment of the save.
std::string recordWithoutDate(const std::string& path) {
    // Cuts from the key up to the line break but leaves the break itself, so records of different
    // moments compare equal when the rest agrees. A record without the key comes back unchanged.
    std::string text = kestrin::testing::readFile(path);
    const std::size_t at = text.find("\"date\"");
    if (at == std::string::npos)
        return text;
    return text.erase(at, text.find('\n', at) - at);
}

// Settings moved without Apply change nothing that Save or the report write: every file still
// describes the analysis that ran, and the window says its results are out of date.
TEST_F(ResultsWindowTest, SettingsEditedWithoutApplyReachNoSavedFile) {
    ASSERT_TRUE(loadSample(dir.file("videos")));
    EXPECT_FALSE(window->resultsOutOfDate());
    EXPECT_TRUE(widget<QLabel>("sessionNotice")->isHidden());
    const std::string suffixes[] = {"MotilityResults.xls", "MotilityData.dat", "Tracks.csv"};
    click("Save", "botonGuardar");
    std::vector<std::string> before;
    for (const std::string& suffix : suffixes)
        before.push_back(kestrin::testing::readFile(videoPath + suffix));
    const std::string recordBefore = recordWithoutDate(videoPath + "Analysis.json");
    // Makes sure that the record does name the grid value, as the comparisons below would say
    // little about a record that lacks it.
    ASSERT_NE(recordBefore.find("\"grid_pixels\": 120"), std::string::npos) << recordBefore;

    showPage("Settings");
    // One setting each for the detection, the calibration and the filter size, all different from
    // the values 20, 120 and 5 that the analysis used.
    widget<QSlider>("umbralbinarizacion")->setValue(60);
    widget<QSpinBox>("val_arista")->setValue(60);
    widget<QSlider>("radiostrel")->setValue(7);
    EXPECT_TRUE(window->resultsOutOfDate());
    // isHidden asks whether the label itself was hidden, so the answer does not depend on which
    // tab is in front.
    EXPECT_FALSE(widget<QLabel>("sessionNotice")->isHidden());
    EXPECT_TRUE(widget<QLabel>("sessionNotice")->text().contains("out of date"));
    EXPECT_EQ(window->trackerSettings().threshold, 60);

    click("Save", "botonGuardar");
    click("Save", "botonPdf");
    EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
    for (std::size_t i = 0; i < std::size(suffixes); ++i)
        EXPECT_EQ(kestrin::testing::readFile(videoPath + suffixes[i]), before[i]) << suffixes[i];
    EXPECT_EQ(recordWithoutDate(videoPath + "Analysis.json"), recordBefore);
    const std::string text = kestrin::testing::pdfText(videoPath + "Report.pdf");
    // These are the values the analysis ran with. A report that read the controls would show 60, 7
    // and 60 instead.
    for (const char* line : {"Calibration: 120 pixels per 0.1 mm", "radius 5 px, threshold 20",
                             "Concentration: 30.0000 M/mL"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;

    // Apply makes the results those of the settings, and the notice goes.
    click("Settings", "aplicar1");
    EXPECT_FALSE(window->resultsOutOfDate());
    EXPECT_TRUE(widget<QLabel>("sessionNotice")->isHidden());
    click("Save", "botonGuardar");
    // The counterpart to the checks above: after Apply the record does take the new value, so it
    // was not simply fixed at 120.
    EXPECT_NE(recordWithoutDate(videoPath + "Analysis.json").find("\"grid_pixels\": 60"),
              std::string::npos);
}

// The sample information belongs to one sample: a new video starts without it, while the
// microscope's settings stay and the window says so.
TEST_F(ResultsWindowTest, NewVideoClearsTheSampleInformationAndKeepsTheMicroscope) {
    ASSERT_TRUE(loadSample(dir.file("first")));
    widget<QTextEdit>("infoadicional")->setPlainText("donor 7");
    EXPECT_FALSE(window->resultsOutOfDate()); // the text changes no number
    showPage("Settings");
    // A value other than the sample's usual 120, so that the second video can show it was kept.
    widget<QSpinBox>("val_arista")->setValue(110);
    click("Settings", "aplicar1");
    click("Save", "botonGuardar");
    EXPECT_NE(kestrin::testing::readFile(videoPath + "MotilityResults.xls").find("donor 7"),
              std::string::npos);

    ASSERT_TRUE(loadSample(dir.file("second")));
    EXPECT_TRUE(widget<QTextEdit>("infoadicional")->toPlainText().isEmpty());
    // The cleared information is stored as a single space, not as an empty string.
    EXPECT_EQ(window->trackerSettings().sampleInfo, " ");
    EXPECT_EQ(window->trackerSettings().gridPixels, 110);
    EXPECT_FALSE(window->resultsOutOfDate());
    QLabel* notice = widget<QLabel>("sessionNotice");
    EXPECT_FALSE(notice->isHidden());
    EXPECT_TRUE(notice->text().contains("kept from the last video"))
        << notice->text().toStdString();
    EXPECT_TRUE(notice->text().contains("grid 110 pixels")) << notice->text().toStdString();
    click("Save", "botonGuardar");
    click("Save", "botonPdf");
    EXPECT_EQ(kestrin::testing::readFile(videoPath + "MotilityResults.xls").find("donor 7"),
              std::string::npos);
    EXPECT_EQ(recordWithoutDate(videoPath + "Analysis.json").find("donor 7"), std::string::npos);
    EXPECT_EQ(kestrin::testing::pdfText(videoPath + "Report.pdf").find("donor 7"),
              std::string::npos);
}

// "Delete cell" judges the calibration again: the warnings count the tracks that are left, in
// the status bar and in the report.
TEST_F(ResultsWindowTest, DeletingATrackRecomputesTheWarnings) {
    ASSERT_TRUE(loadSample(dir.file("videos")));
    // Picks the warning by its kind, as its place in the list may vary. If it is missing the
    // result is empty, and the checks for its opening words fail.
    const auto assessed = [](const std::vector<kestrin::CalibrationWarning>& warnings) {
        for (const kestrin::CalibrationWarning& w : warnings)
            if (w.issue == kestrin::CalibrationIssue::FewCellsAssessed)
                return w.text;
        return std::string();
    };
    ASSERT_EQ(assessed(window->calibrationWarnings()).rfind("Only 4 cells were assessed", 0), 0u);
    click("Resultados", "showindividual");
    click("Resultados", "boton_borrar");
    ASSERT_EQ(tracks().size(), 3u);
    const std::string after = assessed(window->calibrationWarnings());
    EXPECT_EQ(after.rfind("Only 3 cells were assessed", 0), 0u) << after;
    const QString shown = widget<QLabel>("calibrationWarnings")->text();
    EXPECT_TRUE(shown.contains("Only 3 cells")) << shown.toStdString();
    // The old count must be gone from the panel, which a text that merely gained a second warning
    // would not satisfy.
    EXPECT_FALSE(shown.contains("Only 4 cells")) << shown.toStdString();
    click("Save", "botonPdf");
    const std::string text = kestrin::testing::pdfText(videoPath + "Report.pdf");
    EXPECT_NE(text.find("Only 3 cells were assessed"), std::string::npos) << text;
    EXPECT_EQ(text.find("Only 4 cells"), std::string::npos) << text;
}

// An Apply whose frames no longer fit the memory an analysis may take says so once, and leaves
// no results that belong to no analysis.
TEST_F(ResultsWindowTest, ApplyBeyondTheMemoryBudgetSaysWhyOnce) {
    ASSERT_TRUE(loadSample(dir.file("videos")));
    // A frame has 160 * 120 = 19,200 pixels, so with 1000 bytes said to be available not even one
    // frame fits at a byte per pixel. The value is replaced after loading, so the first analysis
    // still succeeds and Apply is the step that fails.
    window->setAvailableMemory([] { return std::optional<std::uint64_t>(1000); });
    showPage("Settings");
    widget<QSlider>("umbralbinarizacion")->setValue(30);
    click("Settings", "aplicar1");
    ASSERT_EQ(messages.size(), 1) << messages.join("|").toStdString();
    EXPECT_TRUE(messages[0].startsWith("The video cannot be analysed: "))
        << messages[0].toStdString();
    EXPECT_TRUE(window->storedFrames().empty());
    EXPECT_TRUE(tracks().empty());
    // With no results left there is nothing that could be out of date, although the threshold was
    // moved.
    EXPECT_FALSE(window->resultsOutOfDate());
    // Save has nothing to write after the failed analysis and must not produce files from the
    // results that were dropped.
    click("Save", "botonGuardar");
    EXPECT_FALSE(kestrin::testing::fileExists(videoPath + "MotilityData.dat"));
}

} // namespace
