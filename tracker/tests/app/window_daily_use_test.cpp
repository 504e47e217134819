// The tracker window in daily use: its status bar, its size, the Apply button's state, the
// region sliders and the about page, on the offscreen platform.

#include "vPrincipal.h"

#include "clipped_widgets.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFile>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <memory>

namespace {

using kestrin::testing::clippedWidgets;
using kestrin::testing::TempDir;

QApplication& application() {
    static int argc = 1;
    static char name[] = "window_daily_use_test";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

QString joined(const std::vector<QString>& lines) {
    return QStringList(lines.begin(), lines.end()).join("\n");
}

// A width x height video of two discs crossing the frame, too few cells for the
// calibration's cell count: every analysis of it warns.
std::string writeVideo(const TempDir& dir, const std::string& name, cv::Size size) {
    const std::string path = dir.file(name);
    cv::VideoWriter writer(path, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25, size);
    for (int k = 0; k < 20; ++k) {
        cv::Mat frame(size, CV_8UC3, cv::Scalar::all(40));
        cv::circle(frame, cv::Point(size.width / 8 + 2 * k, size.height / 3), 3,
                   cv::Scalar::all(255), cv::FILLED);
        cv::circle(frame, cv::Point(size.width / 2 + 2 * k, 2 * size.height / 3), 3,
                   cv::Scalar::all(255), cv::FILLED);
        writer.write(frame);
    }
    return path;
}

// Records the files the window asks the desktop to open, instead of starting a viewer.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    OpenedUrls() { QDesktopServices::setUrlHandler("file", this, "open"); }
    ~OpenedUrls() override { QDesktopServices::unsetUrlHandler("file"); }
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

class DailyUse : public ::testing::Test {
public:
    DailyUse() {
        application();
        Dialogs d;
        d.openFileName = [this](QWidget*, const QString&, const QString&, const QString&) {
            return nextFile;
        };
        d.message = [this](const QString& text) { messages << text; };
        window = std::make_unique<vPrincipal>(d, QString::fromStdString(dir.path()));
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    template <typename T> T* widget(const char* name) {
        T* found = window->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    void load(const std::string& path) {
        nextFile = QString::fromStdString(path);
        QTest::mouseClick(widget<QPushButton>("botonCargar"), Qt::LeftButton);
        ASSERT_FALSE(window->storedFrames().empty()) << path;
    }

    bool applyEnabled() { return widget<QPushButton>("aplicar1")->isEnabled(); }

    TempDir dir;
    QString nextFile;
    QStringList messages;
    std::unique_ptr<vPrincipal> window;
};

// The save and PDF messages, and the progress of an analysis, show in full while the
// calibration warnings show below them.
TEST_F(DailyUse, StatusMessagesShowWholeBesideTheCalibrationWarnings) {
    load(writeVideo(dir, "few.avi", cv::Size(320, 240)));
    auto* warnings = widget<QLabel>("calibrationWarnings");
    ASSERT_TRUE(warnings->isVisible());
    ASSERT_FALSE(warnings->text().isEmpty());

    widget<QTabWidget>("grupos")->setCurrentWidget(widget<QWidget>("Save"));
    const std::pair<const char*, const char*> saves[] = {
        {"botonGuardar", "Files saved successfully"}, {"botonPdf", "PDF report written"}};
    for (const auto& [button, shown] : saves) {
        SCOPED_TRACE(button);
        QTest::mouseClick(widget<QPushButton>(button), Qt::LeftButton);
        ASSERT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
        ASSERT_TRUE(window->statusBar()->currentMessage().endsWith(shown));
        QApplication::processEvents();
        auto* message = widget<QLabel>("statusMessage");
        ASSERT_NE(message, nullptr);
        EXPECT_TRUE(message->isVisible());
        EXPECT_EQ(message->text(), window->statusBar()->currentMessage());
        EXPECT_TRUE(warnings->isVisible());
        // Neither covers the other, and each is whole.
        const QRect messageArea(message->mapTo(window.get(), QPoint()), message->size());
        const QRect warningArea(warnings->mapTo(window.get(), QPoint()), warnings->size());
        EXPECT_FALSE(messageArea.intersects(warningArea));
        const std::vector<QString> cut = clippedWidgets(*window->statusBar());
        EXPECT_TRUE(cut.empty()) << joined(cut).toStdString();
    }
}

// Larger than it opens, the window gives the room to the frame view: an HD frame is shown
// at a readable scale, and the window shrinks again below its opening size.
TEST_F(DailyUse, TheWindowResizesAndTheFrameViewTakesTheRoom) {
    EXPECT_EQ(window->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    load(writeVideo(dir, "hd.avi", cv::Size(1920, 1080)));
    auto* view = widget<QGraphicsView>("escena");
    const QSize opening = window->size();
    const QSize viewAtOpening = view->viewport()->size();
    const double scaleAtOpening = view->transform().m11();

    window->resize(1904, 1000);
    QApplication::processEvents();
    ASSERT_EQ(window->size(), QSize(1904, 1000));
    // Nearly all the width and height the window gained went to the frame.
    EXPECT_GE(view->viewport()->width() - viewAtOpening.width(), 1904 - opening.width() - 8);
    EXPECT_GE(view->viewport()->height() - viewAtOpening.height(), 1000 - opening.height() - 8);
    EXPECT_TRUE(widget<QToolButton>("frameFit")->isChecked());
    EXPECT_GT(view->transform().m11(), scaleAtOpening + 0.2);

    window->resize(1000, 640);
    QApplication::processEvents();
    EXPECT_LT(window->width(), opening.width());
    EXPECT_LT(window->height(), opening.height());
    const std::vector<QString> cut = clippedWidgets(*window);
    EXPECT_TRUE(cut.empty()) << joined(cut).toStdString();
}

// Right after loading nothing waits for Apply, and the display toggles change only the
// drawing; a changed setting does wait for it.
TEST_F(DailyUse, ApplyIsEnabledOnlyBySettingsThatNeedIt) {
    load(writeVideo(dir, "few.avi", cv::Size(320, 240)));
    EXPECT_FALSE(applyEnabled());
    for (const char* toggle : {"showlabels", "showdetection", "showtrajectories"}) {
        SCOPED_TRACE(toggle);
        QTest::mouseClick(widget<QWidget>(toggle), Qt::LeftButton);
        EXPECT_FALSE(applyEnabled());
    }
    widget<QSlider>("radiostrel")->setValue(widget<QSlider>("radiostrel")->value() + 1);
    EXPECT_TRUE(applyEnabled());
    QTest::mouseClick(widget<QPushButton>("aplicar1"), Qt::LeftButton);
    EXPECT_FALSE(applyEnabled());
}

// Moving one bound of the region never moves the other's thumb: both keep the whole
// frame as their range, and a thumb stops one pixel before the other bound.
TEST_F(DailyUse, RegionSlidersKeepTheirRangesAndStopAtEachOther) {
    load(writeVideo(dir, "few.avi", cv::Size(320, 240)));
    struct Axis {
        const char *low, *high, *lowLabel, *highLabel;
        int last;
    };
    const Axis axes[] = {{"xmin", "xmax", "xinicial", "xfinal", 319},
                         {"ymin", "ymax", "yinicial", "yfinal", 239}};
    for (const Axis& a : axes) {
        SCOPED_TRACE(a.low);
        auto* low = widget<QSlider>(a.low);
        auto* high = widget<QSlider>(a.high);
        low->setValue(50);
        EXPECT_EQ(high->minimum(), 0);
        EXPECT_EQ(high->maximum(), a.last);
        high->setValue(120);
        EXPECT_EQ(low->minimum(), 0);
        EXPECT_EQ(low->maximum(), a.last);
        EXPECT_EQ(low->value(), 50);

        low->setValue(200); // beyond the upper bound: stops at 119
        EXPECT_EQ(low->value(), 119);
        EXPECT_EQ(widget<QLabel>(a.lowLabel)->text(), "119");
        high->setValue(10); // below the lower bound: stops at 120
        EXPECT_EQ(high->value(), 120);
        EXPECT_EQ(widget<QLabel>(a.highLabel)->text(), "120");
    }
    const kestrin::RegionOfInterest& roi = window->trackerSettings().roi;
    EXPECT_EQ(roi.xmin, 119);
    EXPECT_EQ(roi.xmax, 120);
    EXPECT_EQ(roi.ymin, 119);
    EXPECT_EQ(roi.ymax, 120);
}

// In the overview the selected track's values are shown in enabled, read-only fields; the
// track chooser and Delete cell are for the individual mode.
TEST_F(DailyUse, TheSelectedTracksValuesAreReadableInTheOverview) {
    load(writeVideo(dir, "few.avi", cv::Size(320, 240)));
    ASSERT_FALSE(window->viewFlags().showIndividual);
    auto* group = widget<QWidget>("grupoResultadosIndividuales");
    EXPECT_TRUE(group->isEnabled());
    for (const char* name : {"info_vcl", "info_type", "info_firstF"}) {
        SCOPED_TRACE(name);
        auto* field = widget<QLineEdit>(name);
        EXPECT_TRUE(field->isEnabled());
        EXPECT_TRUE(field->isReadOnly());
        EXPECT_FALSE(field->text().isEmpty());
    }
    EXPECT_FALSE(widget<QSlider>("cellSelector")->isEnabled());
    EXPECT_FALSE(widget<QPushButton>("boton_borrar")->isEnabled());
    widget<QTabWidget>("grupos")->setCurrentWidget(widget<QWidget>("Resultados"));
    widget<QCheckBox>("showindividual")->click();
    ASSERT_TRUE(window->viewFlags().showIndividual);
    EXPECT_TRUE(widget<QSlider>("cellSelector")->isEnabled());
    EXPECT_TRUE(widget<QPushButton>("boton_borrar")->isEnabled());
}

// The about button hands the document to the desktop and says where it is, since a
// viewer that fails after starting cannot be told from one that shows it.
TEST_F(DailyUse, TheAboutButtonSaysWhereTheDocumentIs) {
    load(writeVideo(dir, "few.avi", cv::Size(320, 240)));
    const QString document = QString::fromStdString(dir.file("about.pdf"));
    {
        QFile file(document);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4\n");
    }
    OpenedUrls opened;
    widget<QTabWidget>("grupos")->setCurrentWidget(widget<QWidget>("About"));
    QTest::mouseClick(widget<QPushButton>("labout"), Qt::LeftButton);
    ASSERT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(opened.urls[0].toLocalFile(), document);
    EXPECT_TRUE(window->statusBar()->currentMessage().contains(document))
        << window->statusBar()->currentMessage().toStdString();
    EXPECT_TRUE(messages.isEmpty());
}

} // namespace

#include "window_daily_use_test.moc"
