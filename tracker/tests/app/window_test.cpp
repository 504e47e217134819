// The real main window on the offscreen platform, its dialogs answered through the seam.

#include "vPrincipal.h"

#include "frames.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace {

using kestrin::testing::TempDir;

// Shared by the tests of this program: the first call builds the application, later calls return
// it, as Qt allows just one per process.
QApplication& application() {
    // Static because QApplication goes on using argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "window_test";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// Answers the open dialog with queued names and records every message box.
struct DialogScript {
    // Used up from the front, one name per open dialog, so a test can queue several loads in
    // order.
    QStringList fileAnswers;
    QStringList messages;
    // Counts cancelled dialogs too, which lets a test tell a dialog that was cancelled from one
    // that was never opened.
    int openDialogs = 0;

    // The callbacks capture this script by address, so it must stay in place and outlive the
    // window that receives them.
    Dialogs dialogs() {
        Dialogs d;
        d.openFileName = [this](QWidget*, const QString&, const QString&, const QString&) {
            ++openDialogs;
            // An empty name is what Qt's file dialog returns on Cancel, so a script with no
            // answers left acts as a user who cancels.
            return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
        };
        d.message = [this](const QString& text) { messages << text; };
        return d;
    }
};

// Enabled unless disabled itself, whatever its page is.
bool enabledInItself(const QWidget* widget) {
    // isEnabled() is also false for a widget on a disabled page, which is the state before a video
    // is loaded. This attribute is set just when the widget itself was disabled.
    return !widget->testAttribute(Qt::WA_ForceDisabled);
}

// Wide enough for two squares of 32 pixels side by side, each carrying one base-16 digit of the
// frame's index.
const cv::Size frameSize(64, 48);

// Frame i of a written video shows its index as two flat grey squares, 16 * digit + 8
// for the digits i / 16 and i % 16, which survive MJPG compression unchanged.
cv::Mat indexedFrame(int index) {
    // Frame 57 is 3 * 16 + 9, so its left half gets grey 56 and its right half 152. Each level
    // sits in the middle of its band of 16, so a small coding error does not change the digit. Two
    // digits reach index 255, enough for the longest video here, 250 frames.
    cv::Mat frame(frameSize, CV_8UC3, cv::Scalar::all(0));
    const auto level = [](int digit) { return cv::Scalar::all(16 * digit + 8); };
    cv::rectangle(frame, cv::Rect(0, 0, 32, 48), level(index / 16), cv::FILLED);
    cv::rectangle(frame, cv::Rect(32, 0, 32, 48), level(index % 16), cv::FILLED);
    // The bright disc gives the tracker something to follow. It covers rows 21 to 27 and its
    // centre moves between x = 10 and 49, so it never touches row 40, where the digits are read.
    cv::circle(frame, cv::Point(10 + index % 40, 24), 3, cv::Scalar::all(255), cv::FILLED);
    return frame;
}

// The inverse of indexedFrame: it samples row 40, below the disc, in the middle of each half.
// Dividing by 16 drops the offset of 8, so greys 56 and 152 give digits 3 and 9, which make 57.
int frameIndex(const cv::Mat& frame) {
    const cv::Mat bgr = kestrin::bgrCopyOf(frame);
    const auto digit = [&](int x) { return bgr.at<cv::Vec3b>(40, x)[1] / 16; };
    return 16 * digit(16) + digit(48);
}

std::string writeVideo(const TempDir& dir, const std::string& name, int frameCount,
                       double fps = 25) {
    // An existing file of this name is written over. The writer is closed when the function
    // returns, so the video is complete before a test loads it.
    const std::string path = dir.file(name);
    cv::VideoWriter writer(path, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), fps, frameSize);
    for (int i = 0; i < frameCount; ++i)
        writer << indexedFrame(i);
    return path;
}

// Each test gets its own folder, dialog script and window. The window reads its file names from
// the script and leaves its messages there, and a test may drop the window and go on with a new
// one.
class WindowTest : public ::testing::Test {
public:
    WindowTest() { application(); }

    // Built on first use, so a test can put files into the folder before the window looks for
    // them. After window_.reset() the next call builds a new window on the same folder and script.
    vPrincipal& window() {
        if (!window_)
            window_ =
                std::make_unique<vPrincipal>(script.dialogs(), QString::fromStdString(dir.path()));
        return *window_;
    }

    // Asking for a widget builds the window if there is none yet. The lookup needs both the object
    // name and the type to match.
    template <typename T> T* widget(const char* name) {
        T* found = window().findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    void click(const char* button) {
        QTest::mouseClick(widget<QPushButton>(button), Qt::LeftButton);
    }

    // The answer is queued first because the open dialog asks for it during the click.
    void load(const std::string& path) {
        script.fileAnswers << QString::fromStdString(path);
        click("botonCargar");
    }

    bool applyEnabled() { return widget<QPushButton>("aplicar1")->isEnabled(); }
    QString text(const char* label) { return widget<QLabel>(label)->text(); }

    TempDir dir;
    DialogScript script;
    // Last member, so destroyed first: the dialogs inside the window still point to the script,
    // and its files lie in the folder.
    std::unique_ptr<vPrincipal> window_;
};

TEST_F(WindowTest, OpensWithOnlyLoadingAndTheAboutPageUsable) {
    vPrincipal& w = window();
    EXPECT_EQ(w.windowTitle(), "Kestrin V. 2.0");
    // The designed 1220 x 696, grown where the texts and a whole 640 x 480 frame need more
    // (the layout test checks those); it can be enlarged from there.
    EXPECT_GE(w.width(), 1220);
    EXPECT_GE(w.height(), 696);
    // QWIDGETSIZE_MAX is Qt's value for no upper limit, so this shows that the window's size is
    // not fixed.
    EXPECT_EQ(w.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    EXPECT_EQ(w.iconSize(), QSize(30, 30));

    auto* tabs = widget<QTabWidget>("grupos");
    ASSERT_EQ(tabs->count(), 5);
    EXPECT_EQ(tabs->currentIndex(), 0);
    const char* pages[] = {"Settings", "Resultados", "Save", "Clustering", "About"};
    const char* captions[] = {"Settings", "Results", "Save", "Subpopulations", "About Kestrin 2.0"};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(pages[i]);
        EXPECT_EQ(tabs->widget(i)->objectName(), pages[i]);
        EXPECT_EQ(tabs->tabText(i), captions[i]);
        // Before a load just the last page, About, is enabled; the load button is checked
        // separately below.
        EXPECT_EQ(tabs->widget(i)->isEnabled(), i == 4);
    }
    EXPECT_TRUE(widget<QPushButton>("botonCargar")->isEnabled());
    EXPECT_EQ(widget<QPushButton>("botonCargar")->text(), "Load Video");
    EXPECT_FALSE(widget<QWidget>("grupoResultadosGlobales")->isEnabled());
    EXPECT_FALSE(widget<QWidget>("grupoResultadosIndividuales")->isEnabled());
    EXPECT_FALSE(widget<QCheckBox>("showindividual")->isEnabled());
    EXPECT_FALSE(w.hasAnalysisResults());
    EXPECT_TRUE(w.storedFrames().empty());
    EXPECT_EQ(w.statusBar()->currentMessage(), "");
}

// No video is loaded here, so these are the ranges from the design. Loading changes several of
// them, such as the frame and region sliders, to fit the video.
TEST_F(WindowTest, ControlsStartWithTheirRangesAndValues) {
    struct SliderCase {
        const char* name;
        int minimum, maximum, step, value;
    };
    // The columns are minimum, maximum, single step and starting value.
    const SliderCase sliders[] = {
        {"radiostrel", 1, 20, 1, 5},    {"umbralbinarizacion", 5, 100, 5, 20},
        {"initialframe", 0, 100, 5, 0}, {"xmin", 5, 100, 5, 30},
        {"xmax", 5, 100, 5, 30},        {"ymin", 5, 100, 5, 30},
        {"ymax", 5, 100, 5, 30},
    };
    for (const SliderCase& c : sliders) {
        SCOPED_TRACE(c.name);
        auto* slider = widget<QSlider>(c.name);
        EXPECT_EQ(slider->orientation(), Qt::Horizontal);
        EXPECT_EQ(slider->minimum(), c.minimum);
        EXPECT_EQ(slider->maximum(), c.maximum);
        EXPECT_EQ(slider->singleStep(), c.step);
        EXPECT_EQ(slider->value(), c.value);
    }
    for (const char* name : {"horizontalSlider", "cellSelector"}) {
        EXPECT_EQ(widget<QSlider>(name)->minimum(), 0) << name;
        EXPECT_EQ(widget<QSlider>(name)->value(), 0) << name;
    }
    // Its maximum is not checked here because it follows the number of stored frames once a video
    // is loaded.
    EXPECT_EQ(widget<QSpinBox>("spinBox")->minimum(), 0);

    auto* objective = widget<QSpinBox>("val_objetivo");
    EXPECT_EQ(objective->minimum(), 1);
    EXPECT_EQ(objective->maximum(), 100);
    EXPECT_EQ(objective->value(), 20);
    EXPECT_EQ(objective->suffix(), " x");
    auto* grid = widget<QSpinBox>("val_arista");
    EXPECT_EQ(grid->minimum(), 3);
    EXPECT_EQ(grid->maximum(), 1000);
    EXPECT_EQ(grid->value(), 120);
    EXPECT_EQ(grid->suffix(), " pixels");
    auto* depth = widget<QDoubleSpinBox>("val_depth");
    EXPECT_DOUBLE_EQ(depth->minimum(), 1.0);
    EXPECT_DOUBLE_EQ(depth->maximum(), 100.0);
    EXPECT_DOUBLE_EQ(depth->singleStep(), 5.0);
    EXPECT_EQ(depth->decimals(), 1);
    EXPECT_DOUBLE_EQ(depth->value(), 10.0);
    EXPECT_EQ(depth->suffix(), QString::fromUtf8(" \u00b5m"));

    struct CheckCase {
        const char* name;
        const char* text;
        // Here enabled means the box's own state, whatever the state of its page; see
        // enabledInItself.
        bool checked, enabled;
    };
    const CheckCase checks[] = {
        {"showdetection", "Detection", true, true},
        {"showlabels", "Labels", true, true},
        {"showtrajectories", "Paths", true, true},
        {"invertircontraste", "Invert", false, true},
        {"showstatic", "Static", false, true},
        {"showlow", "Low prog.", false, true},
        {"showmid", "Mid prog.", false, true},
        {"showrapid", "Rapid", false, true},
        {"showindividual", "Show individual parameters", false, false},
        {"checkBox_4", "Image of the current set of paths (.bmp file)", true, true},
        {"checkBox_6", "Video with the current cell tracking (.avi file)", true, true},
        {"checkBox_2", "Analysis of the current tracks (.xls file)", true, true},
        {"checkBox_3", "Numerical matrix of data (.dat file)", true, true},
    };
    for (const CheckCase& c : checks) {
        SCOPED_TRACE(c.name);
        auto* box = widget<QCheckBox>(c.name);
        EXPECT_EQ(box->text(), c.text);
        EXPECT_EQ(box->isChecked(), c.checked);
        EXPECT_EQ(enabledInItself(box), c.enabled);
    }

    EXPECT_EQ(text("label_36"), "Structuring element radius: ");
    EXPECT_EQ(text("radioelem"), "5");
    EXPECT_EQ(text("etiqumbral"), "20");
    EXPECT_EQ(text("frameinicial"), "0");
    EXPECT_EQ(text("tiempoinicial"), "0");
    EXPECT_EQ(text("cellId"), "-");
    EXPECT_EQ(text("label_13"), "Thank you for using Kestrin V. 2.0 BETA");
    EXPECT_EQ(widget<QPushButton>("continuar_2")->text(), "Continue");
    EXPECT_EQ(widget<QPushButton>("aplicar1")->text(), "Apply Changes");
    // The button itself starts enabled, although its page is not; a load or an Apply is what
    // disables it.
    EXPECT_TRUE(enabledInItself(widget<QPushButton>("aplicar1")));
    auto* notice = widget<QPlainTextEdit>("plainTextEdit");
    EXPECT_FALSE(enabledInItself(notice));
    EXPECT_EQ(notice->toPlainText(), "Please press the button in order to perform the "
                                     "subpopulations analysis from motility data files (*.dat)\n");
}

// Several defaults follow from the radius 5: a grey element of 2 * 5 + 1 = 11 pixels, areas from 6
// * 25 / 10 = 15 to 6 * 25 = 150, and a search radius of 5 * 5 = 25.
TEST_F(WindowTest, StartsFromTheDefaultSettings) {
    const kestrin::TrackerSettings& s = window().trackerSettings();
    EXPECT_EQ(s.elementRadius, 5);
    EXPECT_EQ(s.grayElement.size(), cv::Size(11, 11));
    EXPECT_EQ(s.openingElementSize, 5);
    EXPECT_EQ(s.openingElement.size(), cv::Size(5, 5));
    EXPECT_EQ(s.threshold, 20);
    EXPECT_FALSE(s.invertContrast);
    EXPECT_EQ(s.minArea, 15);
    EXPECT_EQ(s.maxArea, 150);
    EXPECT_EQ(s.searchRadius, 25);
    EXPECT_EQ(s.trackLives, 6);
    EXPECT_EQ(s.minTrackLength, 5);
    EXPECT_EQ(s.objective, 20);
    EXPECT_EQ(s.gridPixels, 120);
    // The grid edge stands for 100 um, so 120 pixels across it make about 0.833 um a pixel.
    EXPECT_FLOAT_EQ(s.micronsPerPixel, 100.0f / 120.0f);
    EXPECT_FLOAT_EQ(s.chamberDepth, 10.0f);
    EXPECT_FLOAT_EQ(s.staticLimit, 10.0f);
    EXPECT_FLOAT_EQ(s.lowLimit, 45.0f);
    EXPECT_FLOAT_EQ(s.midLimit, 75.0f);
    EXPECT_EQ(s.sampleInfo, " ");
    EXPECT_EQ(s.initialFrame, 0);

    const kestrin::ViewFlags& f = window().viewFlags();
    EXPECT_TRUE(f.showDetection && f.showLabels && f.showPaths);
    // The four class flags start true while their check boxes start unchecked, so the flags cannot
    // be read as a plain copy of the boxes.
    EXPECT_TRUE(f.showStatic && f.showLow && f.showMid && f.showRapid);
    EXPECT_FALSE(f.showIndividual);
}

// The display toggles redraw at once and leave nothing for Apply; every other setting
// waits for it.
TEST_F(WindowTest, EverySettingsControlStoresItsValueAndEnablesApply) {
    // One control: change works it as a user would, and check reads the stored value from the
    // window before any Apply.
    struct Case {
        const char* name;
        std::function<void(WindowTest&)> change;
        std::function<void(const vPrincipal&)> check;
        // True unless a row says otherwise; the three display toggles pass false because they
        // leave nothing waiting.
        bool needsApply = true;
    };
    const Case cases[] = {
        {"radius", [](WindowTest& t) { t.widget<QSlider>("radiostrel")->setValue(8); },
         [](const vPrincipal& w) { EXPECT_EQ(w.trackerSettings().elementRadius, 8); }},
        {"threshold", [](WindowTest& t) { t.widget<QSlider>("umbralbinarizacion")->setValue(35); },
         [](const vPrincipal& w) { EXPECT_EQ(w.trackerSettings().threshold, 35); }},
        {"initial frame", [](WindowTest& t) { t.widget<QSlider>("initialframe")->setValue(10); },
         [](const vPrincipal& w) { EXPECT_EQ(w.trackerSettings().initialFrame, 10); }},
        {"objective", [](WindowTest& t) { t.widget<QSpinBox>("val_objetivo")->setValue(40); },
         [](const vPrincipal& w) { EXPECT_EQ(w.trackerSettings().objective, 40); }},
        {"grid", [](WindowTest& t) { t.widget<QSpinBox>("val_arista")->setValue(200); },
         [](const vPrincipal& w) {
             // The scale is derived from the grid edge, so one change of the box must update both
             // values at once.
             EXPECT_EQ(w.trackerSettings().gridPixels, 200);
             EXPECT_FLOAT_EQ(w.trackerSettings().micronsPerPixel, 0.5f); // 100 / 200
         }},
        {"depth", [](WindowTest& t) { t.widget<QDoubleSpinBox>("val_depth")->setValue(20.5); },
         [](const vPrincipal& w) { EXPECT_FLOAT_EQ(w.trackerSettings().chamberDepth, 20.5f); }},
        {"sample information",
         [](WindowTest& t) { t.widget<QTextEdit>("infoadicional")->setPlainText("bull 7\nday 2"); },
         [](const vPrincipal& w) { EXPECT_EQ(w.trackerSettings().sampleInfo, "bull 7\nday 2"); }},
        {"detection", [](WindowTest& t) { t.widget<QCheckBox>("showdetection")->click(); },
         [](const vPrincipal& w) { EXPECT_FALSE(w.viewFlags().showDetection); }, false},
        {"labels", [](WindowTest& t) { t.widget<QCheckBox>("showlabels")->click(); },
         [](const vPrincipal& w) { EXPECT_FALSE(w.viewFlags().showLabels); }, false},
        {"paths", [](WindowTest& t) { t.widget<QCheckBox>("showtrajectories")->click(); },
         [](const vPrincipal& w) { EXPECT_FALSE(w.viewFlags().showPaths); }, false},
        {"invert", [](WindowTest& t) { t.widget<QCheckBox>("invertircontraste")->click(); },
         [](const vPrincipal& w) { EXPECT_TRUE(w.trackerSettings().invertContrast); }},
        {"first column", [](WindowTest& t) { t.widget<QSlider>("xmin")->setValue(10); },
         [](const vPrincipal& w) { EXPECT_EQ(w.trackerSettings().roi.xmin, 10); }},
        {"last column", [](WindowTest& t) { t.widget<QSlider>("xmax")->setValue(50); },
         [](const vPrincipal& w) { EXPECT_EQ(w.trackerSettings().roi.xmax, 50); }},
        {"first row", [](WindowTest& t) { t.widget<QSlider>("ymin")->setValue(12); },
         [](const vPrincipal& w) { EXPECT_EQ(w.trackerSettings().roi.ymin, 12); }},
        {"last row", [](WindowTest& t) { t.widget<QSlider>("ymax")->setValue(40); },
         [](const vPrincipal& w) { EXPECT_EQ(w.trackerSettings().roi.ymax, 40); }},
        {"smallest head area",
         [](WindowTest& t) { t.widget<QDoubleSpinBox>("headAreaMin")->setValue(3.3); },
         [](const vPrincipal& w) { EXPECT_EQ(w.trackerSettings().headArea.minimum, 3.3); }},
        {"largest head area",
         [](WindowTest& t) { t.widget<QDoubleSpinBox>("headAreaMax")->setValue(20.1); },
         [](const vPrincipal& w) { EXPECT_EQ(w.trackerSettings().headArea.maximum, 20.1); }},
    };
    // The values in the table have to fit this video: its start slider ends at 30 - 5 = 25, its
    // last column is 63 and its last row 47. A value beyond these would be cut to the slider's
    // range.
    const std::string video = writeVideo(dir, "settings.avi", 30);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each row, so that no setting carries over from the row before.
        window_.reset();
        load(video);
        click("aplicar1"); // an Apply leaves "Apply Changes" disabled
        // Starting from a disabled button is what makes the last check mean something: if it is
        // enabled afterwards, this one change did it.
        ASSERT_FALSE(applyEnabled());

        c.change(*this);

        c.check(window());
        EXPECT_EQ(applyEnabled(), c.needsApply);
    }
}

// The head-area boxes belong to the sub-pixel measurement: usable only with it, and with
// Apply they set its area window at the grid (3.3-20.1 um^2 at 200 px per 0.1 mm, 0.25 um^2
// a pixel: 13-81 px^2). The smallest stays below the largest.
TEST_F(WindowTest, HeadAreaBoxesSetThePreciseAreaWindowOnApply) {
    load(writeVideo(dir, "heads.avi", 30));
    QDoubleSpinBox* smallest = widget<QDoubleSpinBox>("headAreaMin");
    QDoubleSpinBox* largest = widget<QDoubleSpinBox>("headAreaMax");
    EXPECT_FALSE(smallest->isEnabled());
    EXPECT_FALSE(largest->isEnabled());
    // The boxes show their starting limits even while they are disabled.
    EXPECT_EQ(smallest->value(), 4.0);
    EXPECT_EQ(largest->value(), 45.0);

    widget<QCheckBox>("subpixel")->click();
    EXPECT_TRUE(smallest->isEnabled());
    EXPECT_TRUE(largest->isEnabled());
    smallest->setValue(3.3);
    largest->setValue(20.1);
    // With 200 pixels on 100 um a pixel is 0.5 um wide and covers 0.25 um^2, the scale that the
    // expected pixel areas below rest on.
    widget<QSpinBox>("val_arista")->setValue(200);
    EXPECT_EQ(window().trackerSettings().minArea, 15) << "the window waits for Apply";
    click("aplicar1");
    // 3.3 / 0.25 = 13.2 becomes 13 and 20.1 / 0.25 = 80.4 becomes 81: the window is rounded
    // outwards, so no area inside the chosen limits is lost.
    EXPECT_EQ(window().trackerSettings().minArea, 13);
    EXPECT_EQ(window().trackerSettings().maxArea, 81);

    // 2.0 lies below the smallest area of 3.3, so the box may not take it as it stands; 500 in the
    // other box is the same case from the other side.
    largest->setValue(2.0);
    EXPECT_GT(largest->value(), smallest->value());
    smallest->setValue(500.0);
    EXPECT_LT(smallest->value(), largest->value());

    // Switching the measurement off disables the boxes at once, but the area window stays as it
    // was until the Apply below, which derives 15 from radius 5 again.
    widget<QCheckBox>("subpixel")->click();
    EXPECT_FALSE(smallest->isEnabled());
    click("aplicar1");
    EXPECT_EQ(window().trackerSettings().minArea, 15) << "the radius's window again";
}

TEST_F(WindowTest, RadiusDerivesAreaLimitsSearchRadiusAndOpeningSize) {
    struct Case {
        // The opening size is r when r is odd and r + 1 when it is even, so it stays odd: 4 gives
        // 5 and 2 gives 3. The largest area is 6 r^2 and the search radius 5 r, so r = 4 gives 96
        // and 20.
        int r, openingSize, minArea, maxArea, searchRadius;
    };
    // minArea = trunc(6 r^2 / 10): r = 5 -> 15, 4 -> 9.6 -> 9, 2 -> 2.4 -> 2, 1 -> 0.6 -> 0.
    const Case cases[] = {
        {5, 5, 15, 150, 25}, {4, 5, 9, 96, 20}, {2, 3, 2, 24, 10}, {1, 1, 0, 6, 5}};
    auto* radius = widget<QSlider>("radiostrel");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.r);
        // A slider signals valueChanged just when its value differs from the last one. The first
        // row's 5 is already the starting value, so setting it directly would test nothing.
        radius->setValue(c.r == 5 ? 6 : 5); // move away first so that the value changes
        radius->setValue(c.r);
        const kestrin::TrackerSettings& s = window().trackerSettings();
        EXPECT_EQ(s.elementRadius, c.r);
        EXPECT_EQ(s.openingElementSize, c.openingSize);
        EXPECT_EQ(s.minArea, c.minArea);
        EXPECT_EQ(s.maxArea, c.maxArea);
        EXPECT_EQ(s.searchRadius, c.searchRadius);
        EXPECT_EQ(text("radioelem"), QString::number(c.r));
        // The elements wait for Apply.
        EXPECT_EQ(s.grayElement.size(), cv::Size(11, 11));
        // Both elements keep the sizes built for radius 5, although the derived numbers above have
        // already moved on.
        EXPECT_EQ(s.openingElement.size(), cv::Size(5, 5));
    }
}

TEST_F(WindowTest, ApplyRebuildsTheStructuringElementsAndReadsTheFramesAgain) {
    load(writeVideo(dir, "apply.avi", 150));
    // Two kinds of pending change go into one Apply: the radius, which needs new elements, and the
    // start frame, which needs the frames read again.
    widget<QSlider>("radiostrel")->setValue(4);
    widget<QSlider>("initialframe")->setValue(60);

    click("aplicar1");

    const vPrincipal& w = window();
    EXPECT_EQ(w.trackerSettings().grayElement.size(), cv::Size(9, 9));    // 2r + 1
    EXPECT_EQ(w.trackerSettings().openingElement.size(), cv::Size(5, 5)); // r even: r + 1
    // From frame 60 on the video has 150 - 60 = 90 frames, fewer than the 100 that a load stores
    // at most here, so the end of the video sets the count.
    ASSERT_EQ(w.storedFrames().size(), 90u);                              // video frames 60 .. 149
    EXPECT_EQ(frameIndex(w.storedFrames().front()), 60);
    EXPECT_EQ(frameIndex(w.storedFrames().back()), 149);
    EXPECT_EQ(w.shownFrameIndex(), 0);
    // Indices count from the stored frames and not from the video, so 90 frames end at index 89.
    EXPECT_EQ(widget<QSpinBox>("spinBox")->maximum(), 89);
    EXPECT_FALSE(applyEnabled());
    EXPECT_TRUE(script.messages.isEmpty());
}

TEST_F(WindowTest, InitialFrameLabelsShowTheFrameAndItsTime) {
    struct Case {
        int videoFrames;
        double fps;
        int frame;
        const char* frameText;
        const char* timeText;
        int sliderMaximum;
        // Overridden just by the row whose rate is stored as 0, where no time can be worked out
        // even for frame 0.
        const char* timeTextAtStart = "0.00s";
    };
    const Case cases[] = {
        // 37 / 25 = 1.48 s; the slider stops minTrackLength frames before the end.
        {250, 25, 37, "37/249", "1.48s", 245},
        // 12.5 fps is stored as 12: 25 / 12 = 2.083 s.
        {30, 12.5, 25, "25/29", "2.08s", 25},
        // 0.5 fps is stored as 0: the time does not exist and shows "-", never "nan" or "inf".
        {30, 0.5, 25, "25/29", "-", 25, "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frameText);
        // The old window goes first because the next line writes a new video over the file it had
        // loaded.
        window_.reset();
        load(writeVideo(dir, "labels.avi", c.videoFrames, c.fps));
        // The label shows the index of the last frame, not the number of frames: 250 frames give
        // \"0/249\".
        EXPECT_EQ(text("frameinicial"), QString("0/%1").arg(c.videoFrames - 1));
        EXPECT_EQ(text("tiempoinicial"), c.timeTextAtStart);
        auto* slider = widget<QSlider>("initialframe");
        // Five frames, the shortest track length, must remain after the start frame: 250 - 5 = 245
        // and 30 - 5 = 25.
        EXPECT_EQ(slider->maximum(), c.sliderMaximum);

        slider->setValue(c.frame);

        EXPECT_EQ(text("frameinicial"), c.frameText);
        EXPECT_EQ(text("tiempoinicial"), c.timeText);
    }
}

TEST_F(WindowTest, LoadingStoresOneHundredFramesAndEnablesTheResults) {
    const std::string path = writeVideo(dir, "long.avi", 150);
    load(path);

    const vPrincipal& w = window();
    EXPECT_EQ(script.openDialogs, 1);
    EXPECT_TRUE(script.messages.isEmpty());
    // The video has 150 frames, but a load stores the first 100 of them.
    ASSERT_EQ(w.storedFrames().size(), 100u);
    // The start frame is 0, so the position in the store equals the index in the video; the first,
    // last and one middle frame are compared.
    for (int k : {0, 57, 99})
        EXPECT_EQ(frameIndex(w.storedFrames()[k]), k);
    EXPECT_TRUE(w.hasAnalysisResults());
    EXPECT_EQ(w.videoInfo().path, path);
    EXPECT_EQ(w.videoInfo().width, 64);
    EXPECT_EQ(w.videoInfo().height, 48);
    EXPECT_EQ(w.videoInfo().fps, 25);
    EXPECT_EQ(w.videoInfo().frameCount, 150);
    EXPECT_EQ(w.statusBar()->currentMessage(), QString::fromStdString(path));

    for (const char* page : {"Settings", "Resultados", "Save", "Clustering", "About"})
        EXPECT_TRUE(widget<QWidget>(page)->isEnabled()) << page;
    EXPECT_TRUE(widget<QWidget>("grupoResultadosGlobales")->isEnabled());
    EXPECT_EQ(widget<QSpinBox>("spinBox")->maximum(), 99);
    EXPECT_EQ(widget<QSlider>("horizontalSlider")->maximum(), 99);
    // The start slider runs over the whole video and not just the stored part: 150 - 5 = 145.
    EXPECT_EQ(widget<QSlider>("initialframe")->maximum(), 145);

    // The region covers the whole frame and its sliders run to the frame bounds.
    const kestrin::RegionOfInterest& roi = w.trackerSettings().roi;
    EXPECT_EQ(roi.xmin, 0);
    EXPECT_EQ(roi.ymin, 0);
    // The bounds are inclusive, so a frame 64 wide and 48 high ends at column 63 and row 47.
    EXPECT_EQ(roi.xmax, 63);
    EXPECT_EQ(roi.ymax, 47);
    // Both sliders of an axis span the whole frame.
    EXPECT_EQ(widget<QSlider>("xmin")->maximum(), 63);
    // Before a load this slider starts at 5; afterwards it reaches down to 0, so both limits of an
    // axis can be set to any column.
    EXPECT_EQ(widget<QSlider>("xmax")->minimum(), 0);
    EXPECT_EQ(widget<QSlider>("xmax")->maximum(), 63);
    EXPECT_EQ(widget<QSlider>("ymax")->maximum(), 47);
    EXPECT_EQ(text("xfinal"), "63");
    EXPECT_EQ(text("yfinal"), "47");
    // Showing the new video's region is no change waiting for Apply.
    EXPECT_FALSE(applyEnabled());
}

// A radius-3 disc moving over a plain background suits radius 3; at 20 fps and with one cell
// the analysis warns of the frame rate and the cell count, and after Apply with radius 12 also
// of the area window.
TEST_F(WindowTest, CalibrationWarningsShowInTheStatusBarAfterEachAnalysis) {
    // The label exists from the start but stays hidden until an analysis has something to warn
    // about.
    QLabel* shown = widget<QLabel>("calibrationWarnings");
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isHidden());
    const std::string path = dir.file("guards.avi");
    {
        // The inner block ends the writer's life, and so completes the file, before the load. The
        // rate of 20 fps is chosen to fall below the limit of 25.
        cv::VideoWriter writer(path, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 20, frameSize);
        // The disc moves one pixel a frame from x = 10 to 39, so it stays inside the picture for
        // the whole video.
        for (int i = 0; i < 30; ++i) {
            cv::Mat frame(frameSize, CV_8UC3, cv::Scalar::all(40));
            cv::circle(frame, cv::Point(10 + i, 24), 3, cv::Scalar::all(255), cv::FILLED);
            writer << frame;
        }
    }
    load(path);

    // Compares the kinds of warning in their order, then checks that the label shows the same
    // warnings, one per line with the same prefix.
    const auto expectShown = [&](const std::vector<kestrin::CalibrationIssue>& expected) {
        std::vector<kestrin::CalibrationIssue> issues;
        QStringList lines;
        for (const kestrin::CalibrationWarning& warning : window().calibrationWarnings()) {
            issues.push_back(warning.issue);
            lines << "Warning: " + QString::fromStdString(warning.text);
        }
        EXPECT_EQ(issues, expected);
        EXPECT_EQ(shown->text(), lines.join("\n"));
        EXPECT_FALSE(shown->isHidden());
    };
    using I = kestrin::CalibrationIssue;
    expectShown({I::LowFrameRate, I::FewCellsAssessed});
    EXPECT_TRUE(shown->text().startsWith("Warning: The frame rate is 20 fps, below 25"));
    // The warnings have their own label, so the status bar's message must still be the path of the
    // video.
    EXPECT_EQ(window().statusBar()->currentMessage(), QString::fromStdString(path));

    // Radius 12 gives an area window from 6 * 144 / 10 = 86 to 864, far above the 18 px^2 of the
    // disc. Radius 3 would give 5 to 54, which is why the warning names it.
    widget<QSlider>("radiostrel")->setValue(12);
    click("aplicar1");
    expectShown({I::BlobsOutsideAreaWindow, I::FewCellsKept, I::LowFrameRate, I::FewCellsAssessed});
    EXPECT_TRUE(shown->text().contains("radius 3 would fit the median blob (18 px^2)"))
        << shown->text().toStdString();
    EXPECT_TRUE(script.messages.isEmpty());
}

TEST_F(WindowTest, ALoadResetsTheFrameAndRegionButKeepsTheDetectionSettings) {
    load(writeVideo(dir, "first.avi", 150));
    // None of these changes is applied. The start frame and region belong to the old video and
    // must go; the radius and threshold describe the detection and must stay.
    widget<QSlider>("initialframe")->setValue(30);
    widget<QSlider>("xmin")->setValue(10);
    widget<QSlider>("radiostrel")->setValue(4);
    widget<QSlider>("umbralbinarizacion")->setValue(40);

    const std::string second = writeVideo(dir, "second.avi", 40);
    load(second);

    const vPrincipal& w = window();
    EXPECT_EQ(w.trackerSettings().initialFrame, 0);
    EXPECT_EQ(w.trackerSettings().roi.xmin, 0);
    EXPECT_EQ(w.trackerSettings().roi.xmax, 63);
    EXPECT_EQ(w.trackerSettings().elementRadius, 4);
    // Derived from the kept radius: 5 * 4 = 20.
    EXPECT_EQ(w.trackerSettings().searchRadius, 20);
    EXPECT_EQ(w.trackerSettings().threshold, 40);
    EXPECT_EQ(w.trackerSettings().grayElement.size(), cv::Size(11, 11)); // no Apply yet
    // Shorter than the limit of 100, so the whole video is stored.
    ASSERT_EQ(w.storedFrames().size(), 40u);
    EXPECT_EQ(frameIndex(w.storedFrames().front()), 0);
    EXPECT_EQ(w.videoInfo().path, second);
}

TEST_F(WindowTest, AVideoWithoutReadableFramesIsReportedAndLeavesNoResults) {
    // The header of a 40-frame video with none of its frame data.
    const std::string whole = writeVideo(dir, "whole.avi", 40);
    const std::string bytes = kestrin::testing::readFile(whole);
    // In an AVI file the tag \"movi\" opens the list that holds the frames. Cutting right behind
    // its four letters keeps the header and drops the pictures.
    const std::size_t frameData = bytes.find("movi");
    ASSERT_NE(frameData, std::string::npos);
    const std::string empty = dir.file("empty.avi");
    ASSERT_TRUE(kestrin::testing::writeFile(empty, bytes.substr(0, frameData + 4)));

    load(empty);

    const vPrincipal& w = window();
    ASSERT_EQ(script.messages.size(), 1);
    EXPECT_EQ(script.messages.front(), "No frame could be read from this video");
    EXPECT_TRUE(w.storedFrames().empty());
    EXPECT_FALSE(w.hasAnalysisResults());
    // The count comes from the header, which still announces 40 frames. The file therefore opens
    // as a video, and the failure shows up just when the frames are read.
    EXPECT_EQ(w.videoInfo().frameCount, 40);
    EXPECT_FALSE(widget<QWidget>("Resultados")->isEnabled());
    EXPECT_FALSE(widget<QWidget>("grupoResultadosGlobales")->isEnabled());
    EXPECT_EQ(w.statusBar()->currentMessage(), QString::fromStdString(empty));
}

TEST_F(WindowTest, CancelledOpenDialogChangesNothing) {
    // No answer is queued, so the dialog returns an empty name, as after Cancel.
    click("botonCargar");
    EXPECT_EQ(script.openDialogs, 1);
    EXPECT_TRUE(script.messages.isEmpty());
    EXPECT_TRUE(window().videoInfo().path.empty());
    EXPECT_FALSE(widget<QWidget>("Settings")->isEnabled());
}

TEST_F(WindowTest, RefusedFilesAreReportedAndKeepTheEarlierAnalysis) {
    struct Case {
        const char* name;
        // Creates the file for the case in the test's folder and returns its path; the missing
        // file is just a name that nothing was written to.
        std::function<std::string(const TempDir&)> write;
        const char* message;
    };
    const Case cases[] = {
        {"not a video",
         [](const TempDir& d) {
             const std::string path = d.file("notes.avi");
             kestrin::testing::writeFile(path, "this is not a video file");
             return path;
         },
         "Unrecognized file format. Please convert the video file"},
        {"missing file", [](const TempDir& d) { return d.file("gone.avi"); },
         "Unrecognized file format. Please convert the video file"},
        {"a single frame", [](const TempDir& d) { return writeVideo(d, "single.avi", 1); },
         "The video reports fewer than two frames or no picture size, so it cannot be "
         "analysed"},
    };
    // Written once and loaded anew for each case, since the refused files have names of their own.
    const std::string good = writeVideo(dir, "good.avi", 60);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window_.reset();
        // The script outlives the window, so the messages of the case before must be cleared by
        // hand.
        script.messages.clear();
        load(good);
        // A start frame other than 0 makes the earlier analysis recognisable: 60 - 20 = 40 frames
        // are stored, beginning with frame 20. A window that had reset itself would show neither.
        widget<QSlider>("initialframe")->setValue(20);
        click("aplicar1");
        ASSERT_EQ(window().storedFrames().size(), 40u);

        load(c.write(dir));

        ASSERT_EQ(script.messages.size(), 1);
        EXPECT_EQ(script.messages.front(), c.message);
        const vPrincipal& w = window();
        EXPECT_EQ(w.videoInfo().path, good);
        EXPECT_EQ(w.videoInfo().frameCount, 60);
        EXPECT_EQ(w.statusBar()->currentMessage(), QString::fromStdString(good));
        EXPECT_TRUE(w.hasAnalysisResults());
        ASSERT_EQ(w.storedFrames().size(), 40u);
        EXPECT_EQ(frameIndex(w.storedFrames().front()), 20);
        EXPECT_EQ(w.trackerSettings().initialFrame, 20);

        // The earlier video is still open: Apply reads its frames again.
        click("aplicar1");
        ASSERT_EQ(w.storedFrames().size(), 40u);
        EXPECT_EQ(frameIndex(w.storedFrames().front()), 20);
        // Still the one message about the refused file: the Apply after it ran without a
        // complaint.
        EXPECT_EQ(script.messages.size(), 1);
    }
}

TEST_F(WindowTest, ContinueStartsTheAnalyserBesideTheProgram) {
    // A stand-in for the analyser that leaves a mark when it runs.
    const std::string marker = dir.file("started");
    // The window looks for the analyser by this name in the folder it was given, so a script put
    // there is started in its place.
    const std::string program = dir.file("KestrinSubPopulations2");
    ASSERT_TRUE(kestrin::testing::writeFile(program, "#!/bin/sh\ntouch '" + marker + "'\n"));
    // A newly written file is not executable, and the system would refuse to start it without this
    // permission.
    QFile::setPermissions(QString::fromStdString(program),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    load(writeVideo(dir, "sample.avi", 10)); // the page is usable once a video is loaded

    click("continuar_2");

    EXPECT_TRUE(script.messages.isEmpty());
    // The analyser runs as a separate process, so its mark appears some time after the click. The
    // loop waits up to 100 * 50 ms = 5 s, and qWait keeps Qt's events running meanwhile.
    for (int i = 0; i < 100 && !kestrin::testing::fileExists(marker); ++i)
        QTest::qWait(50);
    EXPECT_TRUE(kestrin::testing::fileExists(marker));
}

// A stand-in analyser that notes its start, each line of its standard input and its end.
TEST_F(WindowTest, ContinueAgainBringsTheRunningAnalyserToTheFront) {
    const std::string log = dir.file("analyser.log");
    const std::string program = dir.file("KestrinSubPopulations2");
    // The script appends one line for its start with the arguments, one for each line it reads,
    // and \"ended\" when its input is closed. The log therefore shows both what was sent and in
    // which order.
    ASSERT_TRUE(
        kestrin::testing::writeFile(program, "#!/bin/sh\necho \"started $*\" >> '" + log +
                                                 "'\nwhile read line; do echo \"read $line\" >> '" +
                                                 log + "'; done\necho ended >> '" + log + "'\n"));
    QFile::setPermissions(QString::fromStdString(program),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    load(writeVideo(dir, "sample.avi", 10));
    // Waits up to 5 s for the log to match, then returns what is really there, so a failing
    // comparison prints the actual text and not just a timeout.
    const auto logged = [&](const std::string& expected) {
        for (int i = 0; i < 100 && kestrin::testing::readFile(log) != expected; ++i)
            QTest::qWait(50);
        return kestrin::testing::readFile(log);
    };

    click("continuar_2");
    EXPECT_EQ(logged("started --raise-on-input\n"), "started --raise-on-input\n");
    click("continuar_2");
    click("continuar_2");
    // Two further clicks must send \"raise\" twice to the process already running; a second
    // \"started\" would mean that another analyser had been launched.
    const std::string raised = "started --raise-on-input\nread raise\nread raise\n";
    EXPECT_EQ(logged(raised), raised);
    EXPECT_TRUE(script.messages.isEmpty());

    // Closing the tracker leaves the analyser running: it sees the end of its input, not a kill.
    window_.reset();
    // The script writes \"ended\" after its read loop stops at the end of the input. A killed
    // script would never reach that line.
    EXPECT_EQ(logged(raised + "ended\n"), raised + "ended\n");
}

// The data file just saved goes to the analyser as a reference sample, once.
TEST_F(WindowTest, ContinueHandsTheSavedDataFileToTheAnalyser) {
    const std::string log = dir.file("analyser.log");
    const std::string program = dir.file("KestrinSubPopulations2");
    // Logs its start and its input as in the test before, but not its end, which plays no part
    // here.
    ASSERT_TRUE(kestrin::testing::writeFile(
        program, "#!/bin/sh\necho \"started $*\" >> '" + log +
                     "'\nwhile read line; do echo \"read $line\" >> '" + log + "'; done\n"));
    QFile::setPermissions(QString::fromStdString(program),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const std::string video = writeVideo(dir, "sample.avi", 10);
    load(video);
    const auto logged = [&](const std::string& expected) {
        for (int i = 0; i < 100 && kestrin::testing::readFile(log) != expected; ++i)
            QTest::qWait(50);
        return kestrin::testing::readFile(log);
    };

    click("continuar_2"); // nothing saved yet: the analyser only starts
    const std::string started = "started --raise-on-input\n";
    EXPECT_EQ(logged(started), started);
    click("botonGuardar");
    // The save must have produced the data file, since its path is the video's path with this
    // ending and is expected in the log below.
    ASSERT_TRUE(kestrin::testing::fileExists(video + "MotilityData.dat"));
    click("continuar_2");
    click("continuar_2");
    // Of the two clicks after the save, the first hands over the file and the second finds nothing
    // new, so it just raises the window.
    const std::string handed =
        started + "read reference " + video + "MotilityData.dat\nread raise\n";
    EXPECT_EQ(logged(handed), handed);
    EXPECT_TRUE(script.messages.isEmpty());
}

// The Save page's boxes choose the files; the track table and the record are always written.
TEST_F(WindowTest, SaveWritesTheFilesWhoseBoxesAreChecked) {
    const std::string video = writeVideo(dir, "sample.avi", 10);
    load(video);
    // These boxes stand for the tracking video and the path image. The boxes for the report and
    // the data file are left alone, as they start checked.
    widget<QCheckBox>("checkBox_6")->setChecked(false);
    widget<QCheckBox>("checkBox_4")->setChecked(false);

    click("botonGuardar");

    const kestrin::ResultFileNames names = kestrin::resultFileNames(video);
    // The report and data file follow their checked boxes; the track table and the analysis record
    // have no box that was touched here and must appear as well.
    for (const std::string& file : {names.report, names.data, names.tracks, names.analysis})
        EXPECT_TRUE(kestrin::testing::fileExists(file)) << file;
    for (const std::string& file : {names.video, names.map})
        EXPECT_FALSE(kestrin::testing::fileExists(file)) << file;
    EXPECT_TRUE(script.messages.isEmpty());
}

TEST_F(WindowTest, ContinueReportsAMissingOrUnstartableAnalyser) {
    load(writeVideo(dir, "sample.avi", 10));
    // The folder holds just the video, so the program is not found, and the message ends with the
    // full path where it was expected.
    click("continuar_2");
    ASSERT_EQ(script.messages.size(), 1);
    EXPECT_TRUE(script.messages[0].startsWith("The subpopulation analyser was not found."));
    EXPECT_TRUE(
        script.messages[0].endsWith(QString::fromStdString(dir.file("KestrinSubPopulations2"))));

    // Present but not executable.
    ASSERT_TRUE(kestrin::testing::writeFile(dir.file("KestrinSubPopulations2"), "data"));
    // The file now exists but lacks the permission to run, so the search succeeds and the start
    // fails, which gives a different message.
    click("continuar_2");
    ASSERT_EQ(script.messages.size(), 2);
    EXPECT_TRUE(script.messages[1].startsWith("The subpopulation analyser could not be started:"));
}

TEST_F(WindowTest, AboutReportsAMissingDocumentOrViewer) {
    // The About page is usable without a video, so nothing is loaded first. The document is looked
    // for in the test's folder, which is still empty.
    click("labout");
    ASSERT_EQ(script.messages.size(), 1);
    EXPECT_TRUE(script.messages[0].startsWith("The about document was not found."));

    // The offscreen platform has no document viewer, so opening it fails and says so.
    ASSERT_TRUE(kestrin::testing::writeFile(dir.file("about.pdf"), "%PDF-1.4\n"));
    click("labout");
    ASSERT_EQ(script.messages.size(), 2);
    EXPECT_TRUE(script.messages[1].startsWith("No PDF viewer could open the about document:"));
}

// Uses neither the window nor the application object; it looks at the folder of built programs,
// which the environment must name in KESTRIN_BIN_DIR.
TEST(ShippedFiles, LieBesideThePrograms) {
    const char* bin = std::getenv("KESTRIN_BIN_DIR");
    ASSERT_NE(bin, nullptr);
    const QString folder = QString::fromLocal8Bit(bin);
    EXPECT_TRUE(QFileInfo(folder + "/Kestrin").isExecutable());
    EXPECT_TRUE(QFileInfo(folder + "/KestrinSubPopulations2").isExecutable());
    // QImage is null when the file is missing or cannot be decoded, so one check covers both.
    EXPECT_FALSE(QImage(folder + "/Kestrinicon.png").isNull());
    QFile about(folder + "/about.pdf");
    ASSERT_TRUE(about.open(QIODevice::ReadOnly));
    // A PDF file begins with these five characters. The size check after it rules out a file that
    // has little more than this header.
    EXPECT_TRUE(about.read(5) == "%PDF-");
    EXPECT_GT(about.size(), 2000);
}

TEST_F(WindowTest, TakesItsIconFromBesideTheProgram) {
    const char* source = std::getenv("KESTRIN_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    // The copy has to be in the folder before the first call of window(), which builds the window
    // and with it the icon.
    ASSERT_TRUE(QFile::copy(QString(source) + "/tracker/app/Kestrinicon.png",
                            QString::fromStdString(dir.file("Kestrinicon.png"))));
    EXPECT_FALSE(window().windowIcon().isNull());
}

} // namespace
