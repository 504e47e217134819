#include "atomic_file.h"
#include "file_set_recovery.h"

#include "child_process.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The encoder opens its file by name and truncates what is there: the name lies in a new
// folder that only this user may enter, so nobody can place a file or a link there first.
TEST(AtomicFile, TemporaryBesideIsInAPrivateFolderAndCommits) {
    TempDir dir;
    const std::string path = dir.file("s1.aviTracking.avi");
    ASSERT_TRUE(testing::writeFile(path, "earlier"));
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    const std::string temporary = createTemporaryBeside(path);
    ASSERT_FALSE(temporary.empty());
    const fs::path folder = fs::path(temporary).parent_path();
    EXPECT_EQ(folder.parent_path(), fs::path(dir.path()));
    EXPECT_EQ(fs::path(temporary).extension(), ".avi");
    struct stat info {};
    ASSERT_EQ(lstat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_FALSE(fs::exists(temporary)) << "the encoder makes the file itself";
    ASSERT_TRUE(testing::writeFile(temporary, "frames"));
    ASSERT_TRUE(commitTemporary(temporary, path));
    EXPECT_EQ(testing::readFile(path), "frames");
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(testing::folderEntries(dir.path()), std::vector<std::string>{"s1.aviTracking.avi"});

    const std::string dropped = createTemporaryBeside(path);
    ASSERT_TRUE(testing::writeFile(dropped, "half a video"));
    discardTemporary(dropped);
    EXPECT_EQ(testing::folderEntries(dir.path()), std::vector<std::string>{"s1.aviTracking.avi"});
}

// One file of the set fails before the renames: none of the earlier files is replaced and no
// temporary file stays.
TEST(FileSet, AFailureBeforeTheRenamesReplacesNothing) {
    TempDir dir;
    const std::string report = dir.file("s.aviMotilityResults.xls");
    const std::string data = dir.file("s.aviMotilityData.dat");
    const std::string video = dir.file("s.aviTracking.avi");
    for (const std::string& file : {report, data, video})
        ASSERT_TRUE(testing::writeFile(file, "earlier"));
    const std::vector<std::string> all = {report, data, video};
    const struct {
        const char* name;
        std::function<void(FileSet&)> fill;
    } failures[] = {
        {"the encoder's file is incomplete",
         [&](FileSet& set) {
             set.add(report, "new report");
             set.add(data, "new data");
             testing::writeFile(set.temporaryFor(video), "half");
             set.encoded(video, false);
         }},
        {"one file cannot be made",
         [&](FileSet& set) {
             set.add(report, "new report");
             set.addFailed(data);
             set.add(video, "new video");
         }},
        {"one target cannot be written",
         [&](FileSet& set) {
             set.add(report, "new report");
             set.add(dir.file("no folder/x.dat"), "lost");
             set.add(data, "new data");
         }},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.name);
        FileSet set;
        failure.fill(set);
        EXPECT_FALSE(set.publish().empty());
        for (const std::string& file : all)
            EXPECT_EQ(testing::readFile(file), "earlier") << file;
        EXPECT_EQ(testing::folderEntries(dir.path()).size(), 3u) << "a temporary file stayed";
    }
    FileSet set;
    set.add(report, "new report");
    set.add(data, "new data");
    ASSERT_TRUE(testing::writeFile(set.temporaryFor(video), "new video"));
    set.encoded(video, true);
    EXPECT_EQ(set.publish(), std::vector<std::string>{});
    EXPECT_EQ(testing::readFile(report), "new report");
    EXPECT_EQ(testing::readFile(data), "new data");
    EXPECT_EQ(testing::readFile(video), "new video");
    EXPECT_EQ(testing::folderEntries(dir.path()).size(), 3u);
}

// Each file of a set is synced on a thread of its own while the next ones are written: the
// published files hold exactly their bytes, a set given up before publish() (its syncs
// perhaps still running) leaves every earlier file and no temporary, and a failure in the
// last file keeps the earlier ones from being replaced.
TEST(FileSet, FilesSyncedTogetherArriveWholeOrNotAtAll) {
    TempDir dir;
    std::vector<std::string> targets;
    std::vector<std::string> contents;
    for (int i = 0; i < 12; ++i) {
        targets.push_back(dir.file("table" + std::to_string(i) + ".csv"));
        contents.push_back(std::string(static_cast<std::size_t>(1 + i * 40000), 'a' + i) + "\n");
        ASSERT_TRUE(testing::writeFile(targets.back(), "earlier"));
    }
    const auto expectEarlier = [&] {
        for (const std::string& target : targets)
            EXPECT_EQ(testing::readFile(target), "earlier") << target;
        EXPECT_EQ(testing::folderEntries(dir.path()).size(), targets.size())
            << "a temporary file stayed";
    };
    {
        FileSet abandoned;
        for (std::size_t i = 0; i < targets.size(); ++i)
            abandoned.add(targets[i], contents[i]);
    }
    expectEarlier();
    {
        FileSet failing;
        for (std::size_t i = 0; i < targets.size(); ++i)
            failing.add(targets[i], contents[i]);
        failing.add(dir.file("no folder/last.csv"), "lost");
        EXPECT_EQ(failing.publish().size(), targets.size() + 1);
    }
    expectEarlier();
    FileSet set;
    for (std::size_t i = 0; i < targets.size(); ++i)
        set.add(targets[i], contents[i]);
    EXPECT_EQ(set.publish(), std::vector<std::string>{});
    for (std::size_t i = 0; i < targets.size(); ++i)
        EXPECT_TRUE(testing::readFile(targets[i]) == contents[i]) << targets[i];
    EXPECT_EQ(testing::folderEntries(dir.path()).size(), targets.size());
}

// With freeReplacedLater, the replaced files stay in the set's private folder, locked, after
// publish(): the targets hold the new files at once, the old ones are freed by removeReplaced().
// The folder no longer holds the manifest, so a run that finds it after a kill only removes it
// and repeats nothing (a removal of a name that a later set has written again, say).
TEST(FileSet, ReplacedFilesFreedLaterAreKeptOnlyUntilThen) {
    TempDir dir;
    const std::string video = dir.file("s.aviTracking.avi");
    const std::string data = dir.file("s.aviMotilityData.dat");
    ASSERT_TRUE(testing::writeFile(video, "old video"));
    ASSERT_TRUE(testing::writeFile(data, "old data"));
    struct stat old {};
    ASSERT_EQ(::stat(video.c_str(), &old), 0);
    FileSet set;
    set.freeReplacedLater();
    set.add(video, std::string("new video"));
    set.remove(data);
    ASSERT_EQ(set.publish(), std::vector<std::string>{});
    EXPECT_EQ(testing::readFile(video), "new video");
    EXPECT_FALSE(std::filesystem::exists(data));
    const std::vector<std::string> entries = testing::folderEntries(dir.path());
    ASSERT_EQ(entries.size(), 2u);
    const std::string kept = dir.file(entries[0] == "s.aviTracking.avi" ? entries[1] : entries[0]);
    EXPECT_EQ(kept.find(".kestrin-set-"), dir.path().size() + 1) << kept;
    EXPECT_EQ(testing::folderEntries(kept), (std::vector<std::string>{"o0", "o1"}));
    struct stat aside {};
    ASSERT_EQ(::stat((kept + "/o1").c_str(), &aside), 0);
    EXPECT_EQ(aside.st_ino, old.st_ino); // the old video itself, not a copy
    // Held by its maker: a run into the folder leaves it.
    const int probe = ::open(kept.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(probe, 0);
    EXPECT_NE(::flock(probe, LOCK_EX | LOCK_NB), 0);
    ::close(probe);
    finishInterruptedSets(dir.path(), "");
    EXPECT_TRUE(std::filesystem::exists(kept));
    set.removeReplaced();
    EXPECT_EQ(testing::folderEntries(dir.path()), std::vector<std::string>{"s.aviTracking.avi"});
    EXPECT_EQ(testing::readFile(video), "new video");
    // Removed on a task of the set's own: done when the set goes.
    {
        FileSet again;
        again.freeReplacedLater();
        again.add(video, std::string("newer video"));
        ASSERT_EQ(again.publish(), std::vector<std::string>{});
        EXPECT_EQ(testing::folderEntries(dir.path()).size(), 2u);
        again.startRemovingReplaced();
    }
    EXPECT_EQ(testing::folderEntries(dir.path()), std::vector<std::string>{"s.aviTracking.avi"});
    EXPECT_EQ(testing::readFile(video), "newer video");
}

// An encoder's file made before the set: it takes its place in the order it is added and is
// finished after later files were written; a set given up before publish() removes it.
TEST(FileSet, EncoderFileMadeBeforehandIsPublishedInItsPlace) {
    TempDir dir;
    const std::string report = dir.file("s.aviMotilityResults.xls");
    const std::string video = dir.file("s.aviTracking.avi");
    const std::string tracks = dir.file("s.aviTracks.csv");
    {
        const std::string encoding = createTemporaryBeside(video);
        ASSERT_FALSE(encoding.empty());
        FileSet set;
        set.addEncoderFile(video, encoding);
        ASSERT_TRUE(testing::writeFile(encoding, "half"));
    }
    EXPECT_TRUE(testing::folderEntries(dir.path()).empty()) << "the encoder's file stayed";

    const std::string encoding = createTemporaryBeside(video);
    FileSet set;
    set.add(report, "report");
    set.addEncoderFile(video, encoding);
    set.add(tracks, "tracks");
    ASSERT_TRUE(testing::writeFile(encoding, "video"));
    set.encoded(video, true);
    EXPECT_EQ(set.publish(), std::vector<std::string>{});
    EXPECT_EQ(testing::readFile(video), "video");
    EXPECT_EQ(testing::folderEntries(dir.path()),
              (std::vector<std::string>{"s.aviMotilityResults.xls", "s.aviTracking.avi",
                                        "s.aviTracks.csv"}));

    FileSet failing;
    failing.add(report, "new report");
    failing.addEncoderFile(video, "");
    failing.add(tracks, "new tracks");
    failing.encoded(video, true);
    EXPECT_EQ(failing.publish(), (std::vector<std::string>{report, video, tracks}));
    EXPECT_EQ(testing::readFile(report), "report");
}

void makeOld(const std::string& path) {
    const struct timespec twoHoursAgo[2] = {{std::time(nullptr) - 7200, 0},
                                            {std::time(nullptr) - 7200, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), twoHoursAgo, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// What a killed save leaves: temporary files that no live writer holds, removed at the next
// save into the folder however new they are, and video folders once they are an hour old; a
// temporary file a live writer holds (its lock) and anything else stay.
TEST(AtomicFile, StaleTemporariesAreRemovedAtTheNextSave) {
    TempDir dir;
    const std::vector<std::string> stale = {".kestrin-abcdefghij.avi", ".kestrin-0123456789.dat",
                                            ".kestrin-video-Ab12Cd", ".kestrin-fresh12345.xls",
                                            ".kestrin-empty12345.csv"};
    const std::vector<std::string> kept = {".kestrin-held123456.xls", // its writer is alive
                                           ".kestrin-short.avi",      // not a name the writer makes
                                           ".kestrin-video-Ab12Cd-notes", "cells.csv.AbC123",
                                           "notes.txt"};
    ASSERT_TRUE(testing::writeFile(dir.file(stale[0]), "half a video"));
    ASSERT_TRUE(testing::writeFile(dir.file(stale[1]), "half a data file"));
    fs::create_directory(dir.file(stale[2]));
    ASSERT_TRUE(testing::writeFile(dir.file(stale[2] + "/video.avi"), "half a video"));
    ASSERT_TRUE(testing::writeFile(dir.file(stale[3]), "a killed run's report"));
    ASSERT_TRUE(testing::writeFile(dir.file(stale[4]), ""));
    for (const std::string& name : kept)
        ASSERT_TRUE(testing::writeFile(dir.file(name), "someone's file"));
    for (std::size_t i = 0; i < 3; ++i)
        makeOld(dir.file(stale[i]));
    for (const std::string& name : kept)
        makeOld(dir.file(name));
    const int held = open(dir.file(kept[0]).c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);

    ASSERT_EQ(writeFileReplacing(dir.file("s.aviMotilityData.dat"), "new"), FileWriteResult::Ok);
    close(held);
    std::vector<std::string> expected = kept;
    expected.push_back("s.aviMotilityData.dat");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(testing::folderEntries(dir.path()), expected);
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
