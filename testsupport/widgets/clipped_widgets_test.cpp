/*
 * Shows small pages of widgets and checks what clippedWidgets reports about them. A table of cases
 * supplies builders, each putting one widget named "subject" on a fresh page; the parameterized
 * test shows that page, waits until it is exposed and expects either exactly one line about the
 * subject or none. A separate test nests a label one level deeper to check the path in the report.
 * Both tests create the shared application object before their first widget, as Qt requires.
 */
#include "clipped_widgets.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>

namespace kestrin::testing {
namespace {

// Created on the first call and shared by the tests, because a process may hold only one
// QApplication. argc and argv are static too: QApplication keeps referring to them for as long as
// it lives.
QApplication& application() {
    static int argc = 1;
    static char name[] = "clipped_widgets_test";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

QString joined(const std::vector<QString>& lines) {
    QStringList list;
    for (const QString& line : lines)
        list << line;
    return list.join("\n");
}

struct Case {
    const char* name;
    // True expects exactly one reported line, so a builder must cut its subject in one way only.
    bool clipped;
    // Puts one widget named "subject" on `page` (400 x 300), shown afterwards.
    std::function<void(QWidget& page)> build;
};

// The table lies well inside the page, so only the width of its column can get it reported. The
// page owns the table and the table owns the item.
QTableWidget* tableWith(QWidget& page, const QString& header, const QString& cell) {
    auto* table = new QTableWidget(1, 1, &page);
    table->setObjectName("subject");
    table->setGeometry(10, 10, 300, 200);
    table->setHorizontalHeaderLabels({header});
    table->setItem(0, 0, new QTableWidgetItem(cell));
    return table;
}

const Case kCases[] = {
    {"label wide enough", false,
     [](QWidget& page) {
         auto* label = new QLabel("Amplitude of Lateral Head displacement", &page);
         label->setObjectName("subject");
         // Exactly the size hint is the boundary: a label with no pixel to spare must not be
         // reported.
         label->setGeometry(10, 10, label->sizeHint().width(), label->sizeHint().height());
     }},
    {"label narrower than its text", true,
     [](QWidget& page) {
         auto* label = new QLabel("Amplitude of Lateral Head displacement", &page);
         label->setObjectName("subject");
         // Only the width falls short; the height stays at the hint so that a single line is
         // reported.
         label->setGeometry(10, 10, label->sizeHint().width() - 8, label->sizeHint().height());
     }},
    {"label lower than its text", true,
     [](QWidget& page) {
         auto* label = new QLabel("Cell count:", &page);
         label->setObjectName("subject");
         label->setGeometry(10, 10, 200, label->sizeHint().height() / 2);
     }},
    {"child beyond the right edge", true,
     [](QWidget& page) {
         auto* child = new QWidget(&page);
         child->setObjectName("subject");
         // 350 + 60 = 410, ten pixels past the page's width of 400.
         child->setGeometry(350, 10, 60, 20);
     }},
    {"hidden child beyond the edge", false,
     [](QWidget& page) {
         auto* child = new QWidget(&page);
         child->setObjectName("subject");
         child->setGeometry(350, 10, 60, 20);
         // The explicit hide keeps the child hidden when the page is shown; otherwise this is the
         // geometry of the case above.
         child->hide();
     }},
    {"push button narrower than its text", true,
     [](QWidget& page) {
         auto* button = new QPushButton("Save Analysis Results", &page);
         button->setObjectName("subject");
         button->setGeometry(10, 10, button->fontMetrics().horizontalAdvance("Save"), 30);
     }},
    {"push button at its size hint", false,
     [](QWidget& page) {
         auto* button = new QPushButton("Save Analysis Results", &page);
         button->setObjectName("subject");
         button->setGeometry(QRect(QPoint(10, 10), button->sizeHint()));
     }},
    {"line edit narrower than its number", true,
     [](QWidget& page) {
         auto* edit = new QLineEdit("1234567.25", &page);
         edit->setObjectName("subject");
         edit->setGeometry(10, 10, edit->fontMetrics().horizontalAdvance("1234"), 24);
     }},
    {"table cell narrower than its number", true,
     [](QWidget& page) {
         auto* table = tableWith(page, "V", "182.5");
         // Room for two digits of the cell's five characters; the one-letter header is there so
         // that the cell alone is reported.
         table->setColumnWidth(0, table->fontMetrics().horizontalAdvance("18"));
     }},
    {"header narrower than its caption", true,
     [](QWidget& page) {
         auto* table = tableWith(page, "Percentage (%)", "1");
         // The reverse of the case above: a long caption over a one-character cell.
         table->setColumnWidth(0, table->fontMetrics().horizontalAdvance("Percen"));
     }},
    {"table sized to its contents", false,
     [](QWidget& page) {
         auto* table = tableWith(page, "Percentage (%)", "182.5");
         // Takes the wider of cell and header, here the caption, so neither is cut.
         table->resizeColumnsToContents();
     }},
    {"content scrolled in a scroll area", false,
     [](QWidget& page) {
         auto* area = new QScrollArea(&page);
         area->setGeometry(10, 10, 200, 100);
         // Made without a parent because setWidget hands it to the scroll area. Its 600 x 600
         // minimum keeps it larger than the 200 x 100 area.
         auto* content = new QWidget;
         content->setObjectName("subject");
         content->setMinimumSize(600, 600);
         area->setWidget(content);
     }},
};

class ClippedWidgets : public ::testing::TestWithParam<Case> {};

TEST_P(ClippedWidgets, FindsWhatTheUserCannotSeeWhole) {
    application();
    QWidget page;
    page.setObjectName("page");
    page.resize(400, 300);
    GetParam().build(page);
    page.show();
    // Sizes are judged only once the window is up, when Qt has laid out the children.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    const std::vector<QString> problems = clippedWidgets(page);
    if (GetParam().clipped) {
        // ASSERT rather than EXPECT, since the next line reads problems[0].
        ASSERT_EQ(problems.size(), 1u) << joined(problems).toStdString();
        EXPECT_TRUE(problems[0].startsWith("page/subject:")) << problems[0].toStdString();
    } else {
        EXPECT_TRUE(problems.empty()) << joined(problems).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Widgets, ClippedWidgets, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "label wide enough" becomes "labelwideenough". Two case
                             // names differing only in spaces or punctuation would collide. The
                             // cast is needed because isalnum is undefined for negative char
                             // values.
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                             return name;
                         });

// A cut deep in the tree is found and named by its path from the root.
TEST(ClippedWidgetsPath, NamesTheWidgetFromTheRoot) {
    application();
    QWidget page;
    page.setObjectName("page");
    page.resize(400, 300);
    auto* group = new QWidget(&page);
    group->setObjectName("group");
    group->setGeometry(0, 0, 200, 100);
    auto* label = new QLabel("Beat-Cross Frequency", group);
    label->setObjectName("caption");
    // 150 + 120 = 270 passes the group's width of 200 but not the page's 400, so the cut shows
    // only against the direct parent. Only the first line is checked below; further lines about
    // the label would not fail the test.
    label->setGeometry(150, 10, 120, 20);
    page.show();
    const std::vector<QString> problems = clippedWidgets(page);
    ASSERT_FALSE(problems.empty());
    EXPECT_TRUE(problems[0].startsWith("page/group/caption: geometry"))
        << problems[0].toStdString();
}

} // namespace
} // namespace kestrin::testing
