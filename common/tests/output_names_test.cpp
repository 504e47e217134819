#include "output_names.h"

#include "child_process.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

namespace kestrin::common {
namespace {

using testing::TempDir;

// The probe names the folder and the system's reason, and leaves nothing behind.
TEST(FolderWriteProblem, NamesTheFolderAndTheReason) {
    TempDir dir;
    ASSERT_TRUE(testing::writeFile(dir.file("plain"), "a file"));
    struct Case {
        const char* name;
        std::string folder;
        std::string problem;
    };
    const Case cases[] = {
        {"a folder", dir.path(), ""},
        {"a missing folder", dir.file("gone"),
         "no file can be made in " + dir.file("gone") + ": No such file or directory"},
        {"a file", dir.file("plain"),
         "no file can be made in " + dir.file("plain") + ": Not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(folderWriteProblem(c.folder), c.problem);
    }
    EXPECT_EQ(testing::folderEntries(dir.path()).size(), 1u);
}

// Root may write any folder, so the read-only one is probed by a child that gave root up.
TEST(FolderWriteProblem, ReportsAFolderThatRefusesNewFiles) {
    TempDir dir;
    chmod(dir.path().c_str(), 0755);
    const std::string folder = dir.file("read-only");
    ASSERT_EQ(mkdir(folder.c_str(), 0555), 0);
    const int result = testing::inChildProcess([&] {
        if (!testing::dropRoot())
            return 1;
        return folderWriteProblem(folder) ==
                       "no file can be made in " + folder + ": Permission denied"
                   ? 0
                   : 2;
    });
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(testing::folderEntries(folder).empty());
}

} // namespace
} // namespace kestrin::common
