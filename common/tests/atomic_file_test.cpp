#include "atomic_file.h"

#include "child_process.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace kestrin::common {
namespace {

using testing::TempDir;

namespace fs = std::filesystem;

// A folder that the unprivileged user can enter.
struct SharedTempDir : TempDir {
    SharedTempDir() { chmod(path().c_str(), 0755); }
};

TEST(AtomicFile, ReplacesAnExistingFileWithTheExactBytes) {
    TempDir dir;
    const std::string path = dir.file("s1.aviMotilityResults.xls");
    ASSERT_TRUE(testing::writeFile(path, std::string(5000, 'x')));
    const std::string bytes("line\r\nbare\nnul\0end", 18);
    ASSERT_EQ(writeFileReplacing(path, bytes), FileWriteResult::Ok);
    EXPECT_EQ(testing::readFile(path), bytes);
    EXPECT_EQ(testing::folderEntries(dir.path()),
              std::vector<std::string>{"s1.aviMotilityResults.xls"});
}

TEST(AtomicFile, KeepsThePermissionsOfTheFileItReplaces) {
    TempDir dir;
    const std::string path = dir.file("s1.aviMotilityData.dat");
    ASSERT_TRUE(testing::writeFile(path, "old"));
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_EQ(writeFileReplacing(path, "new"), FileWriteResult::Ok);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST(AtomicFile, NewFileGetsTheDefaultPermissions) {
    TempDir dir;
    const mode_t mask = umask(022);
    const std::string path = dir.file("new.dat");
    const FileWriteResult written = writeFileReplacing(path, "new");
    umask(mask);
    ASSERT_EQ(written, FileWriteResult::Ok);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST(AtomicFile, TemporaryBesideTakesTheExtensionAndCommits) {
    TempDir dir;
    const std::string path = dir.file("s1.aviTracking.avi");
    const std::string temporary = createTemporaryBeside(path);
    ASSERT_FALSE(temporary.empty());
    EXPECT_EQ(fs::path(temporary).parent_path(), fs::path(dir.path()));
    EXPECT_EQ(fs::path(temporary).extension(), ".avi");
    ASSERT_TRUE(testing::writeFile(temporary, "frames"));
    ASSERT_TRUE(commitTemporary(temporary, path));
    EXPECT_EQ(testing::readFile(path), "frames");
    EXPECT_FALSE(testing::fileExists(temporary));
}

TEST(AtomicFile, FolderThatIsARegularFileFails) {
    TempDir dir;
    ASSERT_TRUE(testing::writeFile(dir.file("video.avi"), "a video, not a folder"));
    EXPECT_EQ(writeFileReplacing(dir.file("video.avi/x.dat"), "bytes"),
              FileWriteResult::CannotOpen);
    EXPECT_TRUE(createTemporaryBeside(dir.file("video.avi/x.avi")).empty());
    EXPECT_EQ(testing::folderEntries(dir.path()), std::vector<std::string>{"video.avi"});
}

TEST(AtomicFile, RenameOverAFolderFailsAndLeavesNoTemporary) {
    TempDir dir;
    const std::string path = dir.file("s1.aviMotilityData.dat");
    fs::create_directories(path + "/inside");
    EXPECT_EQ(writeFileReplacing(path, "bytes"), FileWriteResult::CannotOpen);
    EXPECT_TRUE(fs::is_directory(path + "/inside"));
    EXPECT_EQ(testing::folderEntries(dir.path()),
              std::vector<std::string>{"s1.aviMotilityData.dat"});
}

TEST(AtomicFile, ReadOnlyFolderFailsForAnUnprivilegedUser) {
    SharedTempDir dir;
    const std::string readOnly = dir.file("read-only");
    const std::string writable = dir.file("writable");
    fs::create_directory(readOnly);
    fs::create_directory(writable);
    ASSERT_TRUE(testing::writeFile(readOnly + "/s1.aviMotilityData.dat", "earlier results"));
    ASSERT_EQ(chmod(readOnly.c_str(), 0555), 0);
    ASSERT_EQ(chmod(writable.c_str(), 0777), 0);

    // 0: refused as it should be; 1: could not drop root; 2: the write went through.
    auto attempt = [](const std::string& folder) {
        return testing::inChildProcess([&] {
            if (!testing::dropRoot())
                return 1;
            return writeFileReplacing(folder + "/s1.aviMotilityData.dat", "new results") ==
                           FileWriteResult::Ok
                       ? 2
                       : 0;
        });
    };
    ASSERT_EQ(attempt(writable), 2) << "the unprivileged user must be able to write elsewhere";
    EXPECT_EQ(attempt(readOnly), 0);
    EXPECT_EQ(testing::readFile(readOnly + "/s1.aviMotilityData.dat"), "earlier results");
    EXPECT_EQ(testing::folderEntries(readOnly), std::vector<std::string>{"s1.aviMotilityData.dat"});
}

TEST(AtomicFile, WriteCutOffHalfwayLeavesTheEarlierFile) {
    TempDir dir;
    const std::string path = dir.file("s1.aviMotilityResults.xls");
    ASSERT_TRUE(testing::writeFile(path, "earlier results"));
    const int result = testing::inChildProcess([&] {
        if (!testing::limitFileSize(4096))
            return 1;
        // A small file still fits; 10000 bytes stop at 4096.
        if (writeFileReplacing(dir.file("small.dat"), "fits") != FileWriteResult::Ok)
            return 2;
        return writeFileReplacing(path, std::string(10000, 'r')) == FileWriteResult::WriteFailed
                   ? 0
                   : 3;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(testing::readFile(path), "earlier results");
    EXPECT_EQ(testing::folderEntries(dir.path()),
              (std::vector<std::string>{"s1.aviMotilityResults.xls", "small.dat"}));
}

TEST(AtomicFile, FullDeviceIsWrittenInPlaceAndItsFailureReported) {
    struct stat before {};
    ASSERT_EQ(stat("/dev/full", &before), 0);
    ASSERT_TRUE(S_ISCHR(before.st_mode));
    EXPECT_EQ(writeFileReplacing("/dev/full", std::string(100000, 'x')),
              FileWriteResult::WriteFailed);
    struct stat after {};
    ASSERT_EQ(stat("/dev/full", &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode)) << "the device was replaced by a file";
    EXPECT_EQ(after.st_rdev, before.st_rdev);
}

// A link at the output name is replaced by the new file; what it points to stays as it was,
// be it another file or a device.
TEST(AtomicFile, SymbolicLinkIsReplacedNotFollowed) {
    TempDir dir;
    const std::string elsewhere = dir.file("elsewhere.xls");
    ASSERT_TRUE(testing::writeFile(elsewhere, "another file"));
    for (const std::string& pointee : {elsewhere, std::string("/dev/full")}) {
        SCOPED_TRACE(pointee);
        const std::string link = dir.file("results.xls");
        fs::remove(link);
        ASSERT_EQ(symlink(pointee.c_str(), link.c_str()), 0);
        EXPECT_EQ(writeFileReplacing(link, "a\tb\r\n"), FileWriteResult::Ok);
        EXPECT_FALSE(fs::is_symlink(link));
        EXPECT_EQ(testing::readFile(link), "a\tb\r\n");
    }
    EXPECT_EQ(testing::readFile(elsewhere), "another file");
    EXPECT_EQ(testing::folderEntries(dir.path()),
              (std::vector<std::string>{"elsewhere.xls", "results.xls"}));
}

// A writer that opened a pipe would wait for a reader forever; a socket takes no bytes.
TEST(AtomicFile, PipeOrSocketAtTheTargetIsReplacedNotWrittenInto) {
    TempDir dir;
    const std::string pipe = dir.file("cells.csv");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    EXPECT_EQ(writeFileReplacing(pipe, "role,sample\n"), FileWriteResult::Ok);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(pipe)));
    EXPECT_EQ(testing::readFile(pipe), "role,sample\n");
    EXPECT_EQ(testing::folderEntries(dir.path()), std::vector<std::string>{"cells.csv"});
}

// The folder lets anybody create files, but the file itself is read-only: it is not
// replaced by renaming a new file over it. A writable one is replaced by the same user.
TEST(AtomicFile, ReadOnlyFileIsNotReplaced) {
    SharedTempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    const std::string path = dir.file("results.xls");
    ASSERT_TRUE(testing::writeFile(path, "read-only report"));
    // 0: as expected; 1: could not drop root; 2: another result.
    auto attempt = [&path](FileWriteResult expected) {
        return testing::inChildProcess([&] {
            if (!testing::dropRoot())
                return 1;
            return writeFileReplacing(path, "new") == expected ? 0 : 2;
        });
    };
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    EXPECT_EQ(attempt(FileWriteResult::CannotOpen), 0);
    EXPECT_EQ(testing::readFile(path), "read-only report");
    EXPECT_EQ(testing::folderEntries(dir.path()), std::vector<std::string>{"results.xls"});
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    EXPECT_EQ(attempt(FileWriteResult::Ok), 0);
    EXPECT_EQ(testing::readFile(path), "new");
}

TEST(AtomicFile, EmptyPathCannotBeOpened) {
    EXPECT_EQ(writeFileReplacing("", "bytes"), FileWriteResult::CannotOpen);
}

// The window opens the file before it builds the report; a writer given up before its
// commit leaves the earlier file and no temporary one.
TEST(AtomicFile, WriterGivenUpBeforeCommitLeavesNoTrace) {
    TempDir dir;
    const std::string path = dir.file("results.xls");
    ASSERT_TRUE(testing::writeFile(path, "earlier"));
    {
        ReplacingFileWriter writer;
        ASSERT_EQ(writer.open(path), FileWriteResult::Ok);
        EXPECT_EQ(testing::folderEntries(dir.path()).size(), 2u);
    }
    EXPECT_EQ(testing::readFile(path), "earlier");
    EXPECT_EQ(testing::folderEntries(dir.path()), std::vector<std::string>{"results.xls"});
    ReplacingFileWriter writer;
    EXPECT_EQ(writer.commit("never opened"), FileWriteResult::WriteFailed);
}

} // namespace
} // namespace kestrin::common
