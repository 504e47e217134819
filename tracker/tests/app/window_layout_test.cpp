// The tracker window as a user sees it at its default size on the offscreen platform.

#include "vPrincipal.h"

#include "clipped_widgets.h"
#include "temp_dir.h"
#include "window_size.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <filesystem>
#include <map>
#include <memory>

namespace {

using kestrin::testing::TempDir;

QApplication& application() {
    static int argc = 1;
    static char name[] = "window_layout_test";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

Dialogs scriptedDialogs(QString& nextFile, QStringList& messages) {
    Dialogs d;
    d.openFileName = [&nextFile](QWidget*, const QString&, const QString&, const QString&) {
        return nextFile;
    };
    d.message = [&messages](const QString& text) { messages << text; };
    return d;
}

// Whether the view's viewport holds the whole frame of that size as the view places it.
testing::AssertionResult showsWhole(const QGraphicsView& view, QSize frame) {
    const QRectF shown = view.viewportTransform().mapRect(QRectF(QPointF(0, 0), QSizeF(frame)));
    const QRectF viewport(view.viewport()->rect());
    if (viewport.contains(shown))
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "the frame lies at " << shown.x() << "," << shown.y() << " " << shown.width() << "x"
           << shown.height() << " in a viewport of " << viewport.width() << "x"
           << viewport.height();
}

QImage shownPicture(const QGraphicsView& view) {
    for (QGraphicsItem* item : view.scene()->items())
        if (auto* pixmap = dynamic_cast<QGraphicsPixmapItem*>(item))
            return pixmap->pixmap().toImage();
    return {};
}

class WindowLayout : public ::testing::Test {
public:
    // The window is built with `font` as the application's font, when one is given.
    explicit WindowLayout(const QFont* font = nullptr)
        : originalFont((application(), QApplication::font())) {
        if (font)
            QApplication::setFont(*font);
        window = std::make_unique<vPrincipal>(scriptedDialogs(nextFile, messages),
                                              QString::fromStdString(dir.path()));
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    ~WindowLayout() override {
        window.reset();
        QApplication::setFont(originalFont);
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

    // The shipped 640 x 480 sample, copied into the test's folder.
    void loadSample() {
        const std::filesystem::path sample =
            std::filesystem::path(KESTRIN_SAMPLE_DIR) / "sample.avi";
        ASSERT_TRUE(std::filesystem::exists(sample)) << sample;
        std::filesystem::copy_file(sample, dir.file("sample.avi"));
        load(dir.file("sample.avi"));
    }

    QGraphicsView* view() { return widget<QGraphicsView>("escena"); }

    QFont originalFont;
    TempDir dir;
    QString nextFile;
    QStringList messages;
    std::unique_ptr<vPrincipal> window;
};

// The offscreen platform's 12 pt font, and the 9 pt one of a desktop.
class WindowLayoutAtFont : public WindowLayout, public ::testing::WithParamInterface<bool> {
public:
    WindowLayoutAtFont() : WindowLayout(GetParam() ? &desktop : nullptr) {}
    static inline const QFont desktop = kestrin::testing::desktopFont();
};

// The whole window at its default size, on every page, after the road from loading to
// saving: nothing visible is cut by its parent or too small for its text.
TEST_P(WindowLayoutAtFont, NothingIsCutOnAnyPageAtTheDefaultSize) {
    loadSample();
    auto* tabs = widget<QTabWidget>("grupos");
    tabs->setCurrentWidget(widget<QWidget>("Settings"));
    QTest::mouseClick(widget<QPushButton>("aplicar1"), Qt::LeftButton);
    tabs->setCurrentWidget(widget<QWidget>("Save"));
    QTest::mouseClick(widget<QPushButton>("botonGuardar"), Qt::LeftButton);
    ASSERT_TRUE(window->statusBar()->currentMessage().endsWith("Files saved successfully"));
    ASSERT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
    // At least the designed 1220 x 696, and within a 1400 x 900 screen.
    EXPECT_GE(window->width(), 1220);
    EXPECT_GE(window->height(), 696);
    EXPECT_LE(window->width(), 1400);
    EXPECT_LE(window->height(), 900);
    for (int page = 0; page < tabs->count(); ++page) {
        SCOPED_TRACE(tabs->tabText(page).toStdString());
        tabs->setCurrentIndex(page);
        QApplication::processEvents(); // the layouts settle as they would on screen
        const QImage shot = window->grab().toImage();
        EXPECT_EQ(shot.size(), window->size());
        std::vector<QString> cut = kestrin::testing::clippedWidgets(*window);
        EXPECT_TRUE(cut.empty()) << QStringList(cut.begin(), cut.end()).join("\n").toStdString();
    }
}

TEST_P(WindowLayoutAtFont, A640By480FrameIsShownWholeWithoutScrollBars) {
    loadSample();
    QGraphicsView* v = view();
    EXPECT_GE(v->viewport()->width(), 640);
    EXPECT_GE(v->viewport()->height(), 480);
    EXPECT_FALSE(v->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(v->verticalScrollBar()->isVisible());
    EXPECT_TRUE(widget<QToolButton>("frameFit")->isChecked());
    // Pixel for pixel, every frame pixel in the viewport.
    EXPECT_EQ(v->transform().m11(), 1.0);
    EXPECT_TRUE(showsWhole(*v, QSize(640, 480)));
}

INSTANTIATE_TEST_SUITE_P(Fonts, WindowLayoutAtFont, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Desktop" : "Offscreen"; });

// A desktop at a font resolution, and a screen size.
struct Desktop {
    int dpi;
    QSize screen;
};

const QFont& fontAt(int dpi) {
    application();
    static std::map<int, QFont> fonts;
    return fonts.try_emplace(dpi, kestrin::testing::desktopFont(dpi)).first->second;
}

class WindowLayoutOnDesktop : public WindowLayout, public ::testing::WithParamInterface<Desktop> {
public:
    WindowLayoutOnDesktop() : WindowLayout(&fontAt(GetParam().dpi)) {}
};

// Maximised on the screen (less a title bar and borders), along the road from loading to
// saving: the window fits the screen and nothing on any page is cut.
TEST_P(WindowLayoutOnDesktop, NothingIsCutOnAnyPageOnTheScreen) {
    const QSize screen = GetParam().screen - kestrin::common::kWindowFrame;
    EXPECT_LE(window->minimumSizeHint().width(), screen.width());
    EXPECT_LE(window->minimumSizeHint().height(), screen.height());
    window->resize(screen);
    loadSample();
    auto* tabs = widget<QTabWidget>("grupos");
    tabs->setCurrentWidget(widget<QWidget>("Save"));
    QTest::mouseClick(widget<QPushButton>("botonGuardar"), Qt::LeftButton);
    ASSERT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
    for (int page = 0; page < tabs->count(); ++page) {
        SCOPED_TRACE(tabs->tabText(page).toStdString());
        tabs->setCurrentIndex(page);
        QApplication::processEvents();
        EXPECT_EQ(window->grab().size(), window->size());
        std::vector<QString> cut = kestrin::testing::clippedWidgets(*window);
        EXPECT_TRUE(cut.empty()) << QStringList(cut.begin(), cut.end()).join("\n").toStdString();
    }
    // The frame view took what the window has beyond the settings column.
    EXPECT_TRUE(showsWhole(*view(), QSize(640, 480)));
}

// On a tall screen the settings keep the spacing they have at the window's own height and the
// spare height stays below them: a slider's label is not half a screen away from it.
TEST_P(WindowLayoutOnDesktop, SettingsRowsKeepTogetherWhateverTheHeight) {
    widget<QTabWidget>("grupos")->setCurrentWidget(widget<QWidget>("Settings"));
    const char* rows[] = {"label_36", "radiostrel", "label_50", "umbralbinarizacion",
                          "initialframe"};
    const auto topsAt = [&](QSize size) {
        window->resize(size);
        window->grab(); // lays the window out at this size
        std::vector<int> tops;
        for (const char* name : rows)
            tops.push_back(widget<QWidget>(name)->mapTo(window.get(), QPoint(0, 0)).y());
        return tops;
    };
    const std::vector<int> natural = topsAt(window->minimumSizeHint());
    const std::vector<int> tall = topsAt(GetParam().screen - kestrin::common::kWindowFrame);
    for (std::size_t k = 1; k < natural.size(); ++k) {
        SCOPED_TRACE(rows[k]);
        EXPECT_LE(tall[k] - tall[k - 1], natural[k] - natural[k - 1] + 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Desktops, WindowLayoutOnDesktop,
                         ::testing::Values(Desktop{96, {1280, 720}}, Desktop{96, {1366, 768}},
                                           Desktop{96, {1920, 1080}}, Desktop{120, {1280, 720}},
                                           Desktop{120, {1366, 768}}, Desktop{120, {1920, 1080}},
                                           Desktop{144, {1280, 720}}, Desktop{144, {1366, 768}},
                                           Desktop{144, {1920, 1080}}),
                         [](const auto& info) {
                             return std::to_string(info.param.dpi) + "dpi_" +
                                    std::to_string(info.param.screen.width()) + "x" +
                                    std::to_string(info.param.screen.height());
                         });

// A 1280 x 720 frame is shrunk to fit; "100 %" shows it pixel for pixel with scroll bars,
// the wheel zooms about the pointer, and "Fit" shows it whole again.
TEST_F(WindowLayout, ALargeFrameFitsAndZooms) {
    const std::string path = dir.file("large.avi");
    {
        cv::VideoWriter writer(path, cv::CAP_FFMPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'),
                               25, cv::Size(1280, 720), true);
        for (int k = 0; k < 10; ++k) {
            cv::Mat frame(720, 1280, CV_8UC3, cv::Scalar::all(40));
            cv::circle(frame, cv::Point(100 + 2 * k, 600), 4, cv::Scalar::all(255), cv::FILLED);
            cv::circle(frame, cv::Point(900 + 2 * k, 200), 4, cv::Scalar::all(255), cv::FILLED);
            writer.write(frame);
        }
    }
    load(path);
    QGraphicsView* v = view();
    EXPECT_TRUE(showsWhole(*v, QSize(1280, 720)));
    EXPECT_LT(v->transform().m11(), 1.0);
    EXPECT_FALSE(v->horizontalScrollBar()->isVisible());

    // A click on the shrunk frame lands on the frame pixel under it: the second cell's
    // track is selected.
    const auto& tracks = window->trackingResult().tracks;
    ASSERT_EQ(tracks.size(), 2u);
    const int second = tracks[0].positions.front().x > 500 ? 0 : 1;
    const kestrin::Track& track = tracks[static_cast<std::size_t>(second)];
    const cv::Point at =
        track.positions[static_cast<std::size_t>(window->shownFrameIndex() - track.firstFrame)];
    ASSERT_NE(window->selectedTrackIndex(), second);
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {},
                      v->mapFromScene(QPointF(at.x + 0.5, at.y + 0.5)));
    EXPECT_EQ(window->selectedTrackIndex(), second);

    QTest::mouseClick(widget<QToolButton>("frameActualSize"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(v->transform().m11(), 1.0);
    EXPECT_FALSE(widget<QToolButton>("frameFit")->isChecked());
    EXPECT_TRUE(v->horizontalScrollBar()->isVisible());

    // One notch forward about the viewport centre: 1.25 times, the point under it kept.
    const QPoint centre = v->viewport()->rect().center();
    const QPointF under = v->mapToScene(centre);
    QWheelEvent wheel(QPointF(centre), QPointF(v->viewport()->mapToGlobal(centre)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(v->viewport(), &wheel);
    EXPECT_DOUBLE_EQ(v->transform().m11(), 1.25);
    EXPECT_LT(QLineF(v->mapToScene(centre), under).length(), 1.5);
    EXPECT_FALSE(widget<QToolButton>("frameActualSize")->isChecked());

    QTest::mouseClick(widget<QToolButton>("frameFit"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(widget<QToolButton>("frameFit")->isChecked());
    EXPECT_FALSE(v->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(showsWhole(*v, QSize(1280, 720)));
    // Only the view scales: the picture keeps the frame's own size.
    EXPECT_EQ(shownPicture(*v).size(), QSize(1280, 720));
    EXPECT_TRUE(messages.isEmpty());
}

// Each value label of the region sits in the row of the slider it shows.
TEST_F(WindowLayout, RegionValueLabelsShareTheRowsOfTheirSliders) {
    const std::pair<const char*, const char*> pairs[] = {
        {"xmin", "xinicial"}, {"xmax", "xfinal"}, {"ymin", "yinicial"}, {"ymax", "yfinal"}};
    auto* region = widget<QGroupBox>("groupBox");
    auto* grid = qobject_cast<QGridLayout*>(region->layout());
    ASSERT_NE(grid, nullptr);
    for (const auto& [sliderName, labelName] : pairs) {
        SCOPED_TRACE(labelName);
        auto* slider = widget<QSlider>(sliderName);
        auto* label = widget<QLabel>(labelName);
        int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(grid->indexOf(slider), &row, &column, &rowSpan, &columnSpan);
        ASSERT_GE(row, 0);
        const QRect cell = grid->cellRect(row, column);
        const QRect sliderRow(region->mapTo(window.get(), cell.topLeft()), cell.size());
        const QPoint labelCentre = label->mapTo(window.get(), label->rect().center());
        EXPECT_GE(labelCentre.y(), sliderRow.top());
        EXPECT_LE(labelCentre.y(), sliderRow.bottom());
        EXPECT_GT(labelCentre.x(), sliderRow.right()); // beside it, on the right
    }
}

} // namespace
