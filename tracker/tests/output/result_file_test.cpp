/*
 * Checks that a result file is replaced whole or not at all. After a success the path must hold
 * exactly the new bytes; after a failure the earlier file must be unchanged, and in both cases no
 * temporary may be left in the folder. writeFileReplacing does this in one call, while
 * createTemporaryBeside and commitTemporary split it for a caller that fills the file itself.
 * Failures are provoked with real permissions, folders and size limits, in a child process where
 * the change would affect the whole process.
 */
#include "result_file.h"

#include "child_process.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace kestrin {
namespace {

namespace fs = std::filesystem;

// Sorted because directory iteration has no fixed order. Names starting with a dot are listed too,
// so a forgotten temporary shows up.
std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A folder that the unprivileged user can enter.
struct SharedTempDir : testing::TempDir {
    // 0755 lets other users enter but not write, which is why the test below opens up a subfolder
    // of its own.
    SharedTempDir() { chmod(path().c_str(), 0755); }
};

TEST(ResultFile, ReplacesAnExistingFileWithTheExactBytes) {
    testing::TempDir dir;
    const std::string path = dir.file("s1.aviMotilityResults.xls");
    // The old file is longer than the new bytes, so a tail left from overwriting in place would be
    // noticed.
    ASSERT_TRUE(testing::writeFile(path, std::string(5000, 'x')));
    // The length is given because the text holds a NUL, at which a plain literal would end: 6 + 5
    // + 4 + 3 = 18 bytes. CRLF and bare LF must both survive.
    const std::string bytes("line\r\nbare\nnul\0end", 18);
    ASSERT_TRUE(writeFileReplacing(path, bytes));
    EXPECT_EQ(testing::readFile(path), bytes);
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"s1.aviMotilityResults.xls"});
}

TEST(ResultFile, KeepsThePermissionsOfTheFileItReplaces) {
    testing::TempDir dir;
    const std::string path = dir.file("s1.aviMotilityData.dat");
    ASSERT_TRUE(testing::writeFile(path, "old"));
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(writeFileReplacing(path, "new"));
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The mask drops the file-type bits that st_mode also carries.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST(ResultFile, NewFileGetsTheDefaultPermissions) {
    testing::TempDir dir;
    // With a mask of 022 a new file gets 0666 less 022, that is 0644. The mask belongs to the
    // whole process, so it is put back before the first assertion can leave the test.
    const mode_t mask = umask(022);
    const std::string path = dir.file("new.dat");
    const bool written = writeFileReplacing(path, "new");
    umask(mask);
    ASSERT_TRUE(written);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST(ResultFile, TemporaryBesideTakesTheExtensionAndCommits) {
    testing::TempDir dir;
    const std::string path = dir.file("s1.aviTracking.avi");
    const std::string temporary = createTemporaryBeside(path);
    ASSERT_FALSE(temporary.empty());
    // The same folder means the same file system in ordinary use, which a rename needs.
    EXPECT_EQ(fs::path(temporary).parent_path(), fs::path(dir.path()));
    EXPECT_EQ(fs::path(temporary).extension(), ".avi");
    ASSERT_TRUE(testing::writeFile(temporary, "frames"));
    ASSERT_TRUE(commitTemporary(temporary, path));
    EXPECT_EQ(testing::readFile(path), "frames");
    EXPECT_FALSE(testing::fileExists(temporary));
}

TEST(ResultFile, FolderThatIsARegularFileFails) {
    testing::TempDir dir;
    ASSERT_TRUE(testing::writeFile(dir.file("video.avi"), "a video, not a folder"));
    EXPECT_FALSE(writeFileReplacing(dir.file("video.avi/x.dat"), "bytes"));
    // An empty name is how createTemporaryBeside reports failure.
    EXPECT_TRUE(createTemporaryBeside(dir.file("video.avi/x.avi")).empty());
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"video.avi"});
}

TEST(ResultFile, RenameOverAFolderFailsAndLeavesNoTemporary) {
    testing::TempDir dir;
    const std::string path = dir.file("s1.aviMotilityData.dat");
    // A file cannot be renamed over a folder, so the failure comes late, when a temporary may
    // already exist and has to be removed.
    fs::create_directories(path + "/inside");
    EXPECT_FALSE(writeFileReplacing(path, "bytes"));
    EXPECT_TRUE(fs::is_directory(path + "/inside"));
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"s1.aviMotilityData.dat"});
}

TEST(ResultFile, ReadOnlyFolderFailsForAnUnprivilegedUser) {
    SharedTempDir dir;
    const std::string readOnly = dir.file("read-only");
    const std::string writable = dir.file("writable");
    fs::create_directory(readOnly);
    fs::create_directory(writable);
    ASSERT_TRUE(testing::writeFile(readOnly + "/s1.aviMotilityData.dat", "earlier results"));
    // Set after the earlier file is in place. Creating or renaming an entry needs write permission
    // on the folder, whatever the file's own mode.
    ASSERT_EQ(chmod(readOnly.c_str(), 0555), 0);
    ASSERT_EQ(chmod(writable.c_str(), 0777), 0);

    // 0: refused as it should be; 1: could not drop root; 2: the write went through.
    auto attempt = [](const std::string& folder) {
        // Root passes over permission bits, so the attempt runs in a child that gives root up; the
        // test process keeps its rights.
        return testing::inChildProcess([&] {
            if (!testing::dropRoot())
                return 1;
            return writeFileReplacing(folder + "/s1.aviMotilityData.dat", "new results") ? 2 : 0;
        });
    };
    // The control case: without it, a user who can write nowhere would make the read-only result
    // look right.
    ASSERT_EQ(attempt(writable), 2) << "the unprivileged user must be able to write elsewhere";
    EXPECT_EQ(attempt(readOnly), 0);
    EXPECT_EQ(testing::readFile(readOnly + "/s1.aviMotilityData.dat"), "earlier results");
    EXPECT_EQ(folderEntries(readOnly), std::vector<std::string>{"s1.aviMotilityData.dat"});
}

TEST(ResultFile, WriteCutOffHalfwayLeavesTheEarlierFile) {
    testing::TempDir dir;
    const std::string path = dir.file("s1.aviMotilityResults.xls");
    ASSERT_TRUE(testing::writeFile(path, "earlier results"));
    // The size limit would stay with the process, hence the child. Exit 1: no limit set; 2: even a
    // small file failed; 3: the cut write was reported as a success; 0: it was refused.
    const int result = testing::inChildProcess([&] {
        if (!testing::limitFileSize(4096))
            return 1;
        // A small file still fits; 10000 bytes stop at 4096.
        if (!writeFileReplacing(dir.file("small.dat"), "fits"))
            return 2;
        return writeFileReplacing(path, std::string(10000, 'r')) ? 3 : 0;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(testing::readFile(path), "earlier results");
    EXPECT_EQ(folderEntries(dir.path()),
              (std::vector<std::string>{"s1.aviMotilityResults.xls", "small.dat"}));
}

} // namespace
} // namespace kestrin
