/*
 * Checks that a path is classed the same way whether it is only looked at, read whole or opened. A
 * table of real paths goes through checkInputFile, readRegularFile and openRegularFile, and the
 * three must agree on one InputFile value. The permission case runs in a child process, so that
 * giving up root there leaves the test process as it was.
 */
#include "input_file.h"

#include "child_process.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace kestrin::common {
namespace {

using testing::TempDir;

TEST(InputFile, OnlyARegularFileOrALinkToOneIsRead) {
    TempDir dir;
    const std::string file = dir.file("a.dat");
    ASSERT_TRUE(testing::writeFile(file, "3\r\n"));
    const std::string link = dir.file("link.dat");
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
    const std::string pipe = dir.file("pipe.dat");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    const std::string loop = dir.file("loop.dat");
    // The link names itself, so following it never reaches a file.
    ASSERT_EQ(::symlink(loop.c_str(), loop.c_str()), 0);
    // A path that continues below a plain file counts as missing, like a name that does not exist.
    const struct {
        const char* name;
        std::string path;
        InputFile expected;
    } cases[] = {
        {"regular file", file, InputFile::Regular},
        {"link to it", link, InputFile::Regular},
        {"empty name", "", InputFile::Missing},
        {"missing", dir.file("missing.dat"), InputFile::Missing},
        {"under a file", file + "/x.dat", InputFile::Missing},
        {"folder", dir.path(), InputFile::Folder},
        {"pipe", pipe, InputFile::NotRegular},
        {"device", "/dev/zero", InputFile::NotRegular},
        {"loop of links", loop, InputFile::LinkLoop},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(checkInputFile(c.path), c.expected);
        // Filled beforehand, so that the comparison below shows that a failed read empties the
        // buffer.
        std::string bytes = "left over";
        // A pipe without a writer would block a plain open or read here.
        EXPECT_EQ(readRegularFile(c.path, bytes), c.expected);
        EXPECT_EQ(bytes, c.expected == InputFile::Regular ? "3\r\n" : "");
        InputFile problem{};
        const int descriptor = openRegularFile(c.path, &problem);
        EXPECT_EQ(problem, c.expected);
        // Only a regular file yields a descriptor, and the caller then has to close it.
        EXPECT_EQ(descriptor >= 0, c.expected == InputFile::Regular);
        if (descriptor >= 0)
            ::close(descriptor);
    }
}

TEST(InputFile, AFileTheUserMayNotReadIsSaidSo) {
    TempDir dir;
    // The child must still be able to search the folder without root, so that the refusal comes
    // from the file's own mode 0600.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string file = dir.file("private.avi");
    ASSERT_TRUE(testing::writeFile(file, "bytes"));
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    // 0: as expected; 1: could not drop root; 2, 3: another result.
    const int result = testing::inChildProcess([&] {
        if (!testing::dropRoot())
            return 1;
        if (checkInputFile(file) != InputFile::NoPermission)
            return 2;
        std::string bytes;
        return readRegularFile(file, bytes) == InputFile::NoPermission ? 0 : 3;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(inputFileReason(InputFile::NoPermission), "it cannot be read: permission denied");
}

} // namespace
} // namespace kestrin::common
