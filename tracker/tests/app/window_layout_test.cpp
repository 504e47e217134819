// The tracker window as a user sees it at its default size on the offscreen platform.

#include "vPrincipal.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSlider>
#include <QTest>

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

Dialogs silentDialogs(QStringList& messages) {
    Dialogs d;
    d.openFileName = [](QWidget*, const QString&, const QString&, const QString&) {
        return QString();
    };
    d.message = [&messages](const QString& text) { messages << text; };
    return d;
}

class WindowLayout : public ::testing::Test {
public:
    WindowLayout() {
        application();
        window = std::make_unique<vPrincipal>(silentDialogs(messages),
                                              QString::fromStdString(dir.path()));
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    template <typename T> T* widget(const char* name) {
        T* found = window->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    TempDir dir;
    QStringList messages;
    std::unique_ptr<vPrincipal> window;
};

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
