// The "Sub-pixel measurement" check box of the real main window: off by default, and taking
// effect with Apply like every setting.

#include "vPrincipal.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTest>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <cmath>
#include <memory>
#include <string>

namespace {

using kestrin::MeasurementMethod;
using kestrin::testing::TempDir;

// Built on the first call and reused by later fixtures, since a process may hold only one
// QApplication. QApplication keeps references to argc and argv, so they are static too and live as
// long as it does.
QApplication& application() {
    static int argc = 1;
    static char name[] = "method_window_test";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// Two bright oval heads (4 x 2.5 px) drawn with sub-pixel centres (3 fractional bits), moving
// 1.3 and 2.6 pixels a frame to the right.
std::string writeVideo(const std::string& path) {
    const cv::Size size(200, 120);
    cv::VideoWriter writer(path, cv::CAP_FFMPEG, 0, 25.0, size, true);
    for (int k = 0; k < 25; ++k) {
        cv::Mat frame(size, CV_8UC3, cv::Scalar::all(40));
        for (const double step : {1.3, 2.6}) {
            // The shift of 3 passed to cv::ellipse makes centre and axes count in eighths of a
            // pixel. For step 1.3 and k = 1, x is lround(8 * 31.3) = 250, drawn at 31.25. The rows
            // are y = 56 and y = 82, so the two heads never meet.
            const cv::Point centre(static_cast<int>(std::lround(8 * (30 + step * k))),
                                   static_cast<int>(std::lround(8 * (30 + 20 * step))));
            cv::ellipse(frame, centre, cv::Size(8 * 4, 8 * 5 / 2), 0.0, 0.0, 360.0,
                        cv::Scalar::all(230), cv::FILLED, cv::LINE_AA, 3);
        }
        writer.write(frame);
    }
    // The writer is destroyed on return, which closes the file, so the caller gets the path of a
    // finished video.
    return path;
}

// One fractional coordinate is enough for true. With no tracks or no exact positions the answer is
// false, so a false result says something only alongside a check of the track count.
bool anySubPixelPosition(const std::vector<kestrin::Track>& tracks) {
    for (const kestrin::Track& track : tracks) {
        for (const cv::Point2f& p : track.exactPositions) {
            if (p.x != std::floor(p.x) || p.y != std::floor(p.y)) {
                return true;
            }
        }
    }
    return false;
}

class MethodSwitch : public ::testing::Test {
public:
    MethodSwitch() {
        // Must come before the window is made, because Qt widgets need an existing QApplication.
        application();
        Dialogs d;
        d.openFileName = [this](QWidget*, const QString&, const QString&, const QString&) {
            return QString::fromStdString(videoPath);
        };
        // Messages are collected so that a failing check can print them and a test can require
        // that there were none.
        d.message = [this](const QString& text) { messages << text; };
        window = std::make_unique<vPrincipal>(d, QString::fromStdString(dir.path()));
        window->show();
        window->findChild<QTabWidget*>("grupos")->setCurrentWidget(
            window->findChild<QWidget*>("Settings"));
    }

    QCheckBox* box() {
        QCheckBox* found = window->findChild<QCheckBox*>("subpixel");
        // ASSERT_NE cannot be used in a function that returns a value, so a null pointer is
        // reported here but still returned.
        EXPECT_NE(found, nullptr);
        return found;
    }
    // A check box takes clicks on its box and text only, so it is clicked on its box.
    void clickBox() {
        // The indicator rectangle comes from the current style and is in the box's own
        // coordinates, which mouseClick expects. Without a position the click would land on the
        // widget's centre, possibly right of the text.
        QStyleOptionButton option;
        option.initFrom(box());
        const QPoint at =
            box()->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box()).center();
        QTest::mouseClick(box(), Qt::LeftButton, {}, at);
    }
    QPushButton* apply() { return window->findChild<QPushButton*>("aplicar1"); }
    MeasurementMethod method() const { return window->trackerSettings().method; }
    const std::vector<kestrin::Track>& tracks() const { return window->trackingResult().tracks; }

    // Declaration order matters: videoPath is written into dir, and window is destroyed first,
    // while the members its callbacks read still exist.
    TempDir dir;
    std::string videoPath = writeVideo(dir.file("cells.avi"));
    QStringList messages;
    std::unique_ptr<vPrincipal> window;
};

TEST_F(MethodSwitch, IsOffByDefaultAndTakesEffectWithApply) {
    ASSERT_NE(box(), nullptr);
    EXPECT_EQ(box()->text(), "Sub-pixel measurement");
    EXPECT_FALSE(box()->isChecked());
    QTest::mouseClick(window->findChild<QPushButton*>("botonCargar"), Qt::LeftButton);
    // Read straight after the click without waiting, so loading has to finish the analysis before
    // the click returns.
    ASSERT_EQ(tracks().size(), 2u) << messages.join("\n").toStdString();
    EXPECT_EQ(method(), MeasurementMethod::Standard);
    EXPECT_FALSE(anySubPixelPosition(tracks()));

    clickBox();
    EXPECT_TRUE(box()->isChecked());
    EXPECT_TRUE(apply()->isEnabled());
    EXPECT_FALSE(anySubPixelPosition(tracks())) << "the analysis waits for Apply";

    QTest::mouseClick(apply(), Qt::LeftButton);
    EXPECT_EQ(method(), MeasurementMethod::Precise);
    ASSERT_EQ(tracks().size(), 2u);
    EXPECT_TRUE(anySubPixelPosition(tracks()));
    EXPECT_FALSE(apply()->isEnabled());

    // Switching back shows that no sub-pixel positions linger from the precise run.
    clickBox();
    QTest::mouseClick(apply(), Qt::LeftButton);
    EXPECT_EQ(method(), MeasurementMethod::Standard);
    EXPECT_FALSE(anySubPixelPosition(tracks()));
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
}

// The saved report closes with the method line only when the method is precise.
TEST_F(MethodSwitch, TheSavedReportNamesThePreciseMethod) {
    QTest::mouseClick(window->findChild<QPushButton*>("botonCargar"), Qt::LeftButton);
    clickBox();
    QTest::mouseClick(apply(), Qt::LeftButton);
    window->findChild<QTabWidget*>("grupos")->setCurrentWidget(window->findChild<QWidget*>("Save"));
    QTest::mouseClick(window->findChild<QPushButton*>("botonGuardar"), Qt::LeftButton);
    const std::string report = kestrin::testing::readFile(videoPath + "MotilityResults.xls");
    const std::string line =
        "MEtodo de mediciOn: preciso (posiciones subpIxel, asignaciOn global)\r\n";
    // Guards the subtraction below, which would wrap around for a shorter report and make substr
    // throw.
    ASSERT_GE(report.size(), line.size());
    EXPECT_EQ(report.substr(report.size() - line.size()), line);
    const std::string data = kestrin::testing::readFile(videoPath + "MotilityData.dat");
    // The line breaks on both sides make this match a whole line.
    EXPECT_NE(data.find("\r\nmethod\tprecise\r\n"), std::string::npos);
}

} // namespace
