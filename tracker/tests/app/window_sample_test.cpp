// The save page's sample of several fields: fields added one video at a time, the sample's
// data entered once, the pooled cells shown and the sample's files written, on the offscreen
// platform.

#include "vPrincipal.h"

#include "csv_reader.h"
#include "pdf_pages.h"
#include "sample_page.h"
#include "sample_table.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <filesystem>
#include <map>
#include <memory>

namespace {

using kestrin::batch::SampleData;
using kestrin::testing::readFile;
using kestrin::testing::TempDir;

// Qt allows one application object per process, so the function-local static is built on the first
// call and later calls return that same object.
QApplication& application() {
    // QApplication keeps referring to argc and argv after its constructor returns, so they are
    // static like the application itself.
    static int argc = 1;
    static char name[] = "window_sample_test";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// `cells` bright cells on a dark field, one per row, each moving right at its own speed.
std::string writeField(const std::string& path, int cells) {
    // Six rows are the most the tests ask for: the sixth cell's centre lies at 12 + 24 * 5 = 132
    // and its disc ends at 135, inside the height of 160.
    const cv::Size size(200, 160);
    cv::VideoWriter writer(path, cv::CAP_FFMPEG, 0, 25.0, size, true);
    for (int k = 0; k < 30; ++k) {
        cv::Mat frame(size, CV_8UC3, cv::Scalar::all(40));
        // The step per frame is c % 3 pixels: cells 0 and 3 stand still, 1 and 4 move one pixel, 2
        // and 5 move two. In the last frame the fastest is at x = 20 + 2 * 29 = 78, well inside
        // the width.
        for (int c = 0; c < cells; ++c)
            cv::circle(frame, cv::Point(20 + (c % 3) * k, 12 + 24 * c), 3, cv::Scalar::all(255),
                       cv::FILLED);
        writer.write(frame);
    }
    // The writer is destroyed on return, which finishes the file before the caller hands it to the
    // window.
    return path;
}

// The sample's CSV by row kind and field: each row's columns by name.
using Row = std::map<std::string, std::string>;
// Record 0 is the header and names the columns of the records after it. A file without records
// gives no rows, and a record shorter than the header makes at() throw instead of passing as a row
// with gaps.
std::vector<Row> sampleRows(const std::string& path) {
    const std::vector<kestrin::common::CsvRecord> records =
        kestrin::common::readCsvRecords(readFile(path));
    std::vector<Row> rows;
    for (std::size_t r = 1; r < records.size(); ++r) {
        Row row;
        for (std::size_t c = 0; c < records[0].fields.size(); ++c)
            row[records[0].fields[c]] = records[r].fields.at(c);
        rows.push_back(row);
    }
    return rows;
}

// Drives one real window per test, with its dialogs replaced by callbacks that read and write the
// fixture's members. A test sets nextFile and answer before a click and looks at offered and
// messages after it.
class WindowSample : public ::testing::Test {
public:
    WindowSample() {
        // The application object has to exist before the window, because Qt cannot create a widget
        // without it.
        application();
        Dialogs d;
        d.openFileName = [this](QWidget*, const QString&, const QString&, const QString&) {
            return nextFile;
        };
        d.message = [this](const QString& text) { messages << text; };
        d.chooseSample = [this](QWidget*, const QStringList& existing) {
            offered.push_back(existing);
            return answer;
        };
        window = std::make_unique<vPrincipal>(d, QString::fromStdString(dir.path()));
        window->show();
    }

    // findChild matches both the object name and the type T, so a widget of another class under
    // the same name also counts as not found.
    template <typename T> T* widget(const char* name) {
        T* found = window->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Loads the field and adds it to the sample the answer names; its tracks.
    int addField(const std::string& name, int cells) {
        // The name is set before the click because the open dialog's callback reads it while the
        // click is being handled.
        nextFile = QString::fromStdString(writeField(dir.file(name), cells));
        QTest::mouseClick(widget<QPushButton>("botonCargar"), Qt::LeftButton);
        widget<QTabWidget>("grupos")->setCurrentWidget(widget<QWidget>("Save"));
        QTest::mouseClick(widget<QPushButton>("addToSample"), Qt::LeftButton);
        // The window holds the result of the video loaded last, so this count belongs to the field
        // just added.
        return static_cast<int>(window->trackingResult().tracks.size());
    }

    QStringList shownFields() {
        QStringList rows;
        auto* list = widget<QListWidget>("sampleFields");
        for (int r = 0; r < list->count(); ++r)
            rows << list->item(r)->text();
        return rows;
    }

    TempDir dir;
    QString nextFile;
    QStringList messages;
    // One entry per sample dialog, holding the identities it was offered, in the order of the
    // dialogs.
    std::vector<QStringList> offered;
    std::optional<SampleData> answer;
    // Declared last and so destroyed first: the window's callbacks capture the fixture, and the
    // members they use must still exist while the window closes.
    std::unique_ptr<vPrincipal> window;
};

TEST_F(WindowSample, ThreeFieldsArePooledAndOneIsRemovedAgain) {
    SampleData begun;
    begun.id = "P-7";
    begun.dilution = 2;
    begun.semenVolumeMl = 3.2;
    begun.operatorName = "A. Tech";
    answer = begun;
    const int a = addField("a.avi", 2);
    // Later fields join the sample by its identity; data given again is not taken.
    SampleData again;
    again.id = "P-7";
    again.dilution = 5;
    answer = again;
    const int b = addField("b.avi", 4);
    const int c = addField("c.avi", 6);
    ASSERT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
    ASSERT_GT(a, 0);
    // Neighbouring fields need different track counts, or a mix-up of their rows, or the removal
    // of the wrong one, could go unnoticed below.
    ASSERT_NE(a, b);
    ASSERT_NE(b, c);
    // The first dialog had no sample to offer; the second and third offered the one begun by the
    // first field.
    EXPECT_EQ(offered, (std::vector<QStringList>{{}, {"P-7"}, {"P-7"}}));

    // Each field's own files were saved beside it.
    for (const char* video : {"a", "b", "c"})
        EXPECT_TRUE(
            std::filesystem::exists(dir.file(std::string(video) + ".aviMotilityResults.xls")))
            << video;

    EXPECT_EQ(shownFields(),
              (QStringList{QString("a.avi: %1 cells").arg(a), QString("b.avi: %1 cells").arg(b),
                           QString("c.avi: %1 cells").arg(c)}));
    const QString state = widget<QLabel>("sampleState")->text();
    const int pooled = a + b + c;
    EXPECT_TRUE(state.startsWith(QString("P-7: 3 fields, %1 cells pooled (%2, %3 and %4).")
                                     .arg(pooled)
                                     .arg(a)
                                     .arg(b)
                                     .arg(c)))
        << state.toStdString();
    EXPECT_TRUE(state.contains(QString("Only %1 cells were assessed").arg(pooled)))
        << state.toStdString();

    const std::string csv = kestrin::batch::sampleCsvName(dir.path(), "P-7");
    std::vector<Row> rows = sampleRows(csv);
    // Three field rows and the pooled row after them. The assertion stops the test here because
    // rows[3] is read next.
    ASSERT_EQ(rows.size(), 4u);
    const int tracks[] = {a, b, c};
    for (std::size_t r = 0; r < 3; ++r) {
        EXPECT_EQ(rows[r]["row"], "field");
        EXPECT_EQ(rows[r]["tracks"], std::to_string(tracks[r]));
    }
    EXPECT_EQ(rows[3]["row"], "pooled");
    EXPECT_EQ(rows[3]["tracks"], std::to_string(pooled));
    // The dilution is that of the first entry, 2, and not the 5 entered with the later fields.
    EXPECT_EQ(rows[3]["dilution"], "2");
    EXPECT_EQ(rows[3]["operator"], "A. Tech");
    EXPECT_EQ(rows[3]["fields"], "3");
    EXPECT_TRUE(std::filesystem::exists(kestrin::batch::sampleJsonName(dir.path(), "P-7")));
    const std::string page =
        kestrin::testing::pdfText(kestrin::batch::sampleReportName(dir.path(), "P-7"));
    EXPECT_NE(page.find("Sample P-7: 3 fields pooled"), std::string::npos) << page;

    // The middle field goes: the list, the state and the files follow.
    auto* list = widget<QListWidget>("sampleFields");
    auto* remove = widget<QPushButton>("removeSampleField");
    // With no row selected there is nothing to remove, so the button becomes usable on selecting
    // row 1, which is b.avi.
    EXPECT_FALSE(remove->isEnabled());
    list->setCurrentRow(1);
    ASSERT_TRUE(remove->isEnabled());
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_EQ(shownFields(),
              (QStringList{QString("a.avi: %1 cells").arg(a), QString("c.avi: %1 cells").arg(c)}));
    EXPECT_TRUE(widget<QLabel>("sampleState")
                    ->text()
                    .startsWith(QString("P-7: 2 fields, %1 cells pooled").arg(a + c)));
    // Read again from the same path: the removal itself must have rewritten the file, now with two
    // field rows and the pooled one.
    rows = sampleRows(csv);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]["tracks"], std::to_string(a));
    EXPECT_EQ(rows[1]["tracks"], std::to_string(c));
    EXPECT_EQ(rows[2]["tracks"], std::to_string(a + c));
    EXPECT_EQ(rows[2]["fields"], "2");
}

// A field added again (the same video analysed anew) takes its own place; a sample saved
// earlier in the folder is never replaced; an identity that cannot name a file is refused.
TEST_F(WindowSample, TheSameFieldTakesItsPlaceAndFilesOfOtherSamplesStay) {
    SampleData data;
    data.id = "S1";
    answer = data;
    addField("a.avi", 3);
    // No video is loaded in between, so this adds the same a.avi a second time and the list must
    // stay at one row.
    QTest::mouseClick(widget<QPushButton>("addToSample"), Qt::LeftButton);
    EXPECT_EQ(shownFields().size(), 1);

    const std::string earlier = kestrin::batch::sampleCsvName(dir.path(), "OLD");
    // Written by hand, so the window knows of sample OLD only through the file lying in the
    // folder.
    kestrin::testing::writeFile(earlier, "kept\n");
    data.id = "OLD";
    answer = data;
    QTest::mouseClick(widget<QPushButton>("addToSample"), Qt::LeftButton);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.back().startsWith("A sample OLD was already saved in this folder"));
    EXPECT_EQ(readFile(earlier), "kept\n");

    // An empty identity leaves no name, \"..\" is the parent folder, and the slash in \"a/b\"
    // would lead into another folder.
    for (const char* bad : {"", "..", "a/b"}) {
        data.id = bad;
        answer = data;
        QTest::mouseClick(widget<QPushButton>("addToSample"), Qt::LeftButton);
        EXPECT_TRUE(messages.back().startsWith("A sample's identity names its files")) << bad;
    }
    // One message for OLD and one for each of the three bad identities; none of these four
    // attempts changed the list.
    EXPECT_EQ(messages.size(), 4);
    EXPECT_EQ(shownFields().size(), 1);
}

} // namespace
