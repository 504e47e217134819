// The tracker window while it analyses: the progress bar, Cancel, closing, and the frame shown
// once an analysis is done, on the offscreen platform.

#include "vPrincipal.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

using kestrin::testing::TempDir;

QApplication& application() {
    static int argc = 1;
    static char name[] = "window_analysis_test";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

constexpr int kFrames = 100;

// Every file of `folder` by name: its bytes and the time it was last written.
std::map<std::string, std::pair<std::string, std::filesystem::file_time_type>>
filesOf(const std::string& folder) {
    std::map<std::string, std::pair<std::string, std::filesystem::file_time_type>> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file())
            files[entry.path().filename().string()] = {
                kestrin::testing::readFile(entry.path().string()), entry.last_write_time()};
    return files;
}

// Four cells moving right at 0, 1, 2 and 3 pixels per frame over 100 frames: the moving
// ones leave the frame at different times, so their tracks end at different frames.
std::string writeVideo(const std::string& path) {
    const cv::Size size(200, 120);
    cv::VideoWriter writer(path, cv::CAP_FFMPEG, 0, 25.0, size, true);
    for (int k = 0; k < kFrames; ++k) {
        cv::Mat frame(size, CV_8UC3, cv::Scalar::all(40));
        for (int c = 0; c < 4; ++c)
            cv::circle(frame, cv::Point(20 + c * k, 15 + 28 * c), 3, cv::Scalar::all(255),
                       cv::FILLED);
        writer.write(frame);
    }
    return path;
}

class WindowAnalysis : public ::testing::Test {
public:
    WindowAnalysis() {
        application();
        Dialogs d;
        d.openFileName = [this](QWidget*, const QString&, const QString&, const QString&) {
            return nextFile;
        };
        d.message = [this](const QString& text) { messages << text; };
        window = std::make_unique<vPrincipal>(d, QString::fromStdString(dir.path()));
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        videoPath = writeVideo(dir.file("cells.avi"));
        nextFile = QString::fromStdString(videoPath);
    }

    template <typename T> T* widget(const char* name) {
        T* found = window->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    void clickLoad() { QTest::mouseClick(widget<QPushButton>("botonCargar"), Qt::LeftButton); }

    void apply() {
        widget<QTabWidget>("grupos")->setCurrentWidget(widget<QWidget>("Settings"));
        QTest::mouseClick(widget<QPushButton>("aplicar1"), Qt::LeftButton);
    }

    // Every value the progress bar takes while the window analyses, and whether the window
    // showed the bar and held every other input back at the time.
    struct Progress {
        std::vector<int> values;
        bool shownWhileRunning = true;
    };
    void watch(Progress& progress, std::function<void(int)> then = {}) {
        auto* bar = widget<QProgressBar>("analysisProgress");
        QObject::connect(bar, &QProgressBar::valueChanged, window.get(), [&, bar, then](int v) {
            if (v == 0)
                return;
            progress.values.push_back(v);
            progress.shownWhileRunning = progress.shownWhileRunning && bar->isVisible() &&
                                         !window->centralWidget()->isEnabled();
            if (then)
                then(v);
        });
    }

    TempDir dir;
    QString nextFile;
    QStringList messages;
    std::string videoPath;
    std::unique_ptr<vPrincipal> window;
};

// The bar counts the frames analysed one by one; Cancel stops the run at the next frame, and
// the results shown, the settings waiting for Apply and every saved file stay as they were.
TEST_F(WindowAnalysis, ProgressMovesAndCancelLeavesTheResultsAndTheFiles) {
    Progress loading;
    watch(loading);
    clickLoad();
    ASSERT_EQ(window->storedFrames().size(), static_cast<std::size_t>(kFrames));
    ASSERT_GE(window->trackingResult().tracks.size(), 3u);
    std::vector<int> all(kFrames);
    for (int k = 0; k < kFrames; ++k)
        all[static_cast<std::size_t>(k)] = k + 1;
    EXPECT_EQ(loading.values, all);
    EXPECT_TRUE(loading.shownWhileRunning);
    EXPECT_FALSE(widget<QWidget>("analysisBar")->isVisible());

    widget<QTabWidget>("grupos")->setCurrentWidget(widget<QWidget>("Save"));
    QTest::mouseClick(widget<QPushButton>("botonGuardar"), Qt::LeftButton);
    ASSERT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
    const auto saved = filesOf(dir.path());
    const std::size_t tracks = window->trackingResult().tracks.size();
    const uchar* firstFrame = window->storedFrames().front().data;
    const int threshold = window->trackerSettings().threshold;

    auto* slider = widget<QSlider>("umbralbinarizacion");
    slider->setValue(slider->value() + 5);
    Progress cancelled;
    watch(cancelled, [this, asked = false](int v) mutable {
        if (v == 10 && !asked && (asked = true))
            QTest::mouseClick(widget<QPushButton>("cancelAnalysis"), Qt::LeftButton);
    });
    apply();
    EXPECT_EQ(cancelled.values, std::vector<int>(all.begin(), all.begin() + 10));
    EXPECT_TRUE(cancelled.shownWhileRunning);
    EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
    EXPECT_FALSE(widget<QWidget>("analysisBar")->isVisible());
    EXPECT_TRUE(window->centralWidget()->isEnabled());
    EXPECT_EQ(window->statusBar()->currentMessage(),
              "The analysis was cancelled: the results and the files are as they were");

    EXPECT_EQ(window->trackingResult().tracks.size(), tracks);
    EXPECT_EQ(window->storedFrames().front().data, firstFrame);
    EXPECT_EQ(window->trackerSettings().threshold, threshold + 5);
    EXPECT_TRUE(window->resultsOutOfDate());
    EXPECT_TRUE(widget<QPushButton>("aplicar1")->isEnabled());
    EXPECT_EQ(filesOf(dir.path()), saved);

    // Applied again, the analysis runs whole.
    apply();
    EXPECT_FALSE(window->resultsOutOfDate());
    EXPECT_EQ(window->storedFrames().size(), static_cast<std::size_t>(kFrames));
}

// A new video whose analysis is cancelled leaves the earlier video with its results.
TEST_F(WindowAnalysis, CancellingTheLoadOfAnotherVideoKeepsTheEarlierOne) {
    clickLoad();
    ASSERT_EQ(window->storedFrames().size(), static_cast<std::size_t>(kFrames));
    const std::size_t tracks = window->trackingResult().tracks.size();
    const std::string other = writeVideo(dir.file("other.avi"));
    nextFile = QString::fromStdString(other);
    Progress progress;
    watch(progress, [this](int v) {
        if (v == 3)
            QTest::mouseClick(widget<QPushButton>("cancelAnalysis"), Qt::LeftButton);
    });
    clickLoad();
    EXPECT_EQ(progress.values, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(window->videoInfo().path, videoPath);
    EXPECT_EQ(window->trackingResult().tracks.size(), tracks);
    EXPECT_EQ(window->trackerSettings().roi.xmax, 199);
    EXPECT_FALSE(window->resultsOutOfDate());
}

// Closing while the first video is analysed stops the analysis at the frame after the close
// and then closes the window, asking nothing and keeping nothing.
TEST_F(WindowAnalysis, ClosingDuringAnAnalysisCancelsItAndCloses) {
    Progress progress;
    watch(progress);
    QTimer::singleShot(0, window.get(), [this] { window->close(); });
    clickLoad();
    ASSERT_FALSE(progress.values.empty());
    EXPECT_LE(progress.values.back(), 1);
    EXPECT_TRUE(window->storedFrames().empty());
    EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
    QApplication::processEvents();
    EXPECT_FALSE(window->isVisible());
}

// After Apply the first frame is shown, whichever track was selected before.
TEST_F(WindowAnalysis, AfterApplyTheFirstFrameIsShown) {
    clickLoad();
    ASSERT_GE(window->trackingResult().tracks.size(), 3u);
    widget<QTabWidget>("grupos")->setCurrentWidget(widget<QWidget>("Resultados"));
    widget<QCheckBox>("showindividual")->click();
    widget<QSlider>("cellSelector")->setValue(2);
    ASSERT_EQ(window->selectedTrackIndex(), 2);
    ASSERT_GT(window->shownFrameIndex(), 0);
    widget<QCheckBox>("showindividual")->click();

    auto* depth = widget<QDoubleSpinBox>("val_depth");
    depth->setValue(depth->value() + 1);
    apply();
    ASSERT_GE(window->trackingResult().tracks.size(), 3u);
    EXPECT_EQ(window->selectedTrackIndex(), 0);
    EXPECT_EQ(window->shownFrameIndex(), 0);
    EXPECT_EQ(widget<QSpinBox>("spinBox")->value(), 0);
    EXPECT_EQ(widget<QSlider>("horizontalSlider")->value(), 0);
}

// Each microscope's settings are remembered as last applied and set again when it is chosen,
// in a later window too; a remembered value that is not a number is passed over.
TEST_F(WindowAnalysis, EachMicroscopesSettingsAreRememberedAsApplied) {
    const QString store = QString::fromStdString(dir.file("kestrin.ini"));
    window->rememberIn(std::make_unique<QSettings>(store, QSettings::IniFormat));
    auto* scope = widget<QComboBox>("microscope");
    scope->setCurrentText("Bench 1");
    widget<QSpinBox>("val_arista")->setValue(110);
    widget<QDoubleSpinBox>("val_depth")->setValue(20);
    widget<QSlider>("umbralbinarizacion")->setValue(30);
    clickLoad();
    ASSERT_EQ(window->storedFrames().size(), static_cast<std::size_t>(kFrames));
    // Edited but not applied: not remembered.
    widget<QSlider>("umbralbinarizacion")->setValue(35);

    scope->setCurrentText("Bench 2");
    widget<QSpinBox>("val_arista")->setValue(90);
    widget<QDoubleSpinBox>("val_depth")->setValue(15);
    widget<QCheckBox>("subpixel")->click();
    apply();
    ASSERT_FALSE(window->resultsOutOfDate());

    window.reset();
    {
        QSettings tampered(store, QSettings::IniFormat);
        tampered.setValue("microscopes/Bench%201/depth", "deep");
    }
    Dialogs d;
    d.message = [this](const QString& text) { messages << text; };
    d.openFileName = [this](QWidget*, const QString&, const QString&, const QString&) {
        return nextFile;
    };
    window = std::make_unique<vPrincipal>(d, QString::fromStdString(dir.path()));
    window->rememberIn(std::make_unique<QSettings>(store, QSettings::IniFormat));
    scope = widget<QComboBox>("microscope");
    ASSERT_EQ(scope->count(), 2);
    EXPECT_EQ(scope->currentText(), "Bench 2");
    EXPECT_EQ(window->trackerSettings().gridPixels, 90);
    EXPECT_EQ(window->trackerSettings().threshold, 35);
    EXPECT_EQ(window->trackerSettings().method, kestrin::MeasurementMethod::Precise);
    EXPECT_FLOAT_EQ(window->trackerSettings().chamberDepth, 15.0f);

    clickLoad();
    ASSERT_EQ(window->storedFrames().size(), static_cast<std::size_t>(kFrames));
    const int bench1 = scope->findText("Bench 1");
    ASSERT_GE(bench1, 0);
    scope->setCurrentIndex(bench1);
    emit scope->activated(bench1);
    EXPECT_EQ(window->trackerSettings().gridPixels, 110);
    EXPECT_EQ(window->trackerSettings().threshold, 30);
    EXPECT_EQ(window->trackerSettings().method, kestrin::MeasurementMethod::Standard);
    // The tampered depth is passed over: the depth stays as it was.
    EXPECT_FLOAT_EQ(window->trackerSettings().chamberDepth, 15.0f);
    EXPECT_TRUE(widget<QPushButton>("aplicar1")->isEnabled());
    EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
}

// "Kestrin VIDEO" names the video to open; options and more arguments name none.
TEST(CommandLine, TheOneArgumentThatIsNoOptionIsTheVideo) {
    const std::pair<QStringList, QString> cases[] = {
        {{"Kestrin", "/data/a.avi"}, "/data/a.avi"},
        {{"Kestrin", "a b.avi"}, "a b.avi"},
        {{"Kestrin"}, ""},
        {{"Kestrin", "--style=fusion"}, ""},
        {{"Kestrin", "a.avi", "b.avi"}, ""},
    };
    for (const auto& [arguments, video] : cases)
        EXPECT_EQ(videoArgument(arguments), video) << arguments.join(' ').toStdString();
}

// A video given by the command line's flow, dropped on the window or chosen from the recent
// videos opens as Load Video opens it; the recent videos outlive the window, newest first.
TEST_F(WindowAnalysis, VideosOpenFromTheCommandLineADropAndTheRecentList) {
    const QString store = QString::fromStdString(dir.file("settings/kestrin.ini"));
    window->rememberIn(std::make_unique<QSettings>(store, QSettings::IniFormat));
    auto* recent = widget<QToolButton>("recentVideos");
    EXPECT_FALSE(recent->isEnabled());

    window->openVideo(QString::fromStdString(videoPath));
    ASSERT_EQ(window->videoInfo().path, videoPath);

    const std::string dropped = writeVideo(dir.file("dropped.avi"));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(dropped))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
    EXPECT_EQ(window->videoInfo().path, dropped);
    EXPECT_EQ(window->storedFrames().size(), static_cast<std::size_t>(kFrames));

    // Two files at once are no video to open.
    QMimeData two;
    two.setUrls({QUrl::fromLocalFile("/a.avi"), QUrl::fromLocalFile("/b.avi")});
    QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &two, Qt::LeftButton, Qt::NoModifier);
    refused.ignore();
    QApplication::sendEvent(window.get(), &refused);
    EXPECT_FALSE(refused.isAccepted());

    // A window made later lists both, and its list opens them.
    window.reset();
    Dialogs d;
    d.message = [this](const QString& text) { messages << text; };
    window = std::make_unique<vPrincipal>(d, QString::fromStdString(dir.path()));
    window->rememberIn(std::make_unique<QSettings>(store, QSettings::IniFormat));
    window->show();
    recent = widget<QToolButton>("recentVideos");
    ASSERT_TRUE(recent->isEnabled());
    const QList<QAction*> actions = recent->menu()->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), QString::fromStdString(dropped));
    EXPECT_EQ(actions[1]->text(), QString::fromStdString(videoPath));
    actions[1]->trigger();
    EXPECT_EQ(window->videoInfo().path, videoPath);
    EXPECT_EQ(window->storedFrames().size(), static_cast<std::size_t>(kFrames));
    EXPECT_EQ(recent->menu()->actions().first()->text(), QString::fromStdString(videoPath));
    EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
}

} // namespace
