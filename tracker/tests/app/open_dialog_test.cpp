// The window's open dialog for videos, shown for real on the offscreen platform.

#include "dialogs.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QTest>

#include <memory>

namespace {

using kestrin::testing::TempDir;

QApplication& application() {
    static int argc = 1;
    static char name[] = "open_dialog_test";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// The names the dialog's file list shows, once the folder has been read.
QStringList listedNames(QFileDialog& dialog) {
    auto* list = dialog.findChild<QAbstractItemView*>("listView");
    if (list == nullptr || list->model() == nullptr)
        return {};
    QStringList names;
    for (int i = 0; i < 200 && names.isEmpty(); ++i) {
        QTest::qWait(20);
        const QModelIndex root = list->rootIndex();
        for (int row = 0; row < list->model()->rowCount(root); ++row)
            names << list->model()->index(row, 0, root).data().toString();
    }
    names.sort();
    return names;
}

TEST(VideoOpenDialog, ListsVideosAndFoldersButNotTheProgramsOwnAnnotatedVideos) {
    application();
    TempDir dir;
    for (const char* name : {"a.avi", "a.aviTracking.avi", "b.mp4", "b.mp4Tracking.avi",
                             "MyTracking.avi", "a.aviMotilityData.dat"})
        ASSERT_TRUE(kestrin::testing::writeFile(dir.file(name), "x"));
    ASSERT_TRUE(QDir().mkdir(QString::fromStdString(dir.file("c.aviTracking.avi"))));

    const std::unique_ptr<QFileDialog> dialog =
        videoOpenDialog(nullptr, "Open Video File", QString::fromStdString(dir.path()),
                        "Video files (*.avi *.mp4 *.mov *.mpg)");
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    dialog->show();

    // Folders stay, whatever their name; files outside the name filter are not listed.
    EXPECT_EQ(listedNames(*dialog),
              (QStringList{"MyTracking.avi", "a.avi", "b.mp4", "c.aviTracking.avi"}));
}

} // namespace
