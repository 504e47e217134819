#include "atomic_file.h"
#include "set_lock.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace kestrin::common {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// A set's private folder as a run killed after `renamed` of its renames leaves it: the new
// files not yet moved, and the manifest when the set was published.
void leaveSet(const TempDir& dir, const std::string& folder, const std::string& lock,
              bool published, int renamed) {
    const std::string path = dir.file(folder);
    fs::create_directory(path);
    const std::vector<std::pair<std::string, std::string>> files = {
        {"f0", "s.aviTracks.csv"}, {"f1", "s.aviMotilityData.dat"}, {"f2", "s.aviInput.txt"}};
    std::string manifest = "kestrin file set 1\n" + lock + "\n";
    for (std::size_t i = 0; i < files.size(); ++i) {
        manifest += "put " + files[i].first + "/" + files[i].second + "\n";
        const std::string staged = path + "/" + files[i].first;
        ASSERT_TRUE(testing::writeFile(staged, "new " + files[i].second));
        if (static_cast<int>(i) < renamed)
            fs::rename(staged, dir.file(files[i].second));
    }
    if (published) {
        ASSERT_TRUE(testing::writeFile(path + "/manifest", manifest));
    }
}

void writeOldSet(const TempDir& dir) {
    for (const char* name : {"s.aviTracks.csv", "s.aviMotilityData.dat", "s.aviInput.txt"})
        ASSERT_TRUE(testing::writeFile(dir.file(name), std::string("old ") + name));
}

std::string setState(const TempDir& dir) {
    std::string state;
    for (const char* name : {"s.aviTracks.csv", "s.aviMotilityData.dat", "s.aviInput.txt"})
        state += testing::readFile(dir.file(name)).substr(0, 3);
    return state;
}

// The next save into the folder finishes a published set that its killed maker left half
// renamed, removes one that was never published, and leaves a set whose maker is alive.
TEST(FileSetRecovery, TheNextSaveFinishesOrRemovesWhatAKilledRunLeft) {
    struct Case {
        const char* name;
        bool published;
        int renamed;
        std::string expected; // the first three letters of each file afterwards
    };
    const Case cases[] = {
        {"written, not published", false, 0, "oldoldold"},
        {"published, nothing renamed", true, 0, "newnewnew"},
        {"published, one renamed", true, 1, "newnewnew"},
        {"published, all renamed", true, 3, "newnewnew"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeOldSet(dir);
        leaveSet(dir, ".kestrin-set-Ab12Cd", "s.aviInput.txt", c.published, c.renamed);
        ASSERT_EQ(writeFileReplacing(dir.file("other.csv"), "x"), FileWriteResult::Ok);
        EXPECT_EQ(setState(dir), c.expected);
        EXPECT_EQ(testing::folderEntries(dir.path()),
                  (std::vector<std::string>{"other.csv", "s.aviInput.txt", "s.aviMotilityData.dat",
                                            "s.aviTracks.csv"}));
    }
}

// A run killed just after a new file took an old one's name by an exchange: the old file is at
// the new file's staged name and linked aside. Finishing the set must not exchange them back.
TEST(FileSetRecovery, AnExchangeDoneBeforeTheKillIsNotUndone) {
    TempDir dir;
    writeOldSet(dir);
    leaveSet(dir, ".kestrin-set-Ab12Cd", "s.aviInput.txt", true, 0);
    const std::string set = dir.file(".kestrin-set-Ab12Cd");
    ASSERT_EQ(::link(dir.file("s.aviTracks.csv").c_str(), (set + "/o0").c_str()), 0);
    ASSERT_EQ(::renameat2(AT_FDCWD, (set + "/f0").c_str(), AT_FDCWD,
                          dir.file("s.aviTracks.csv").c_str(), RENAME_EXCHANGE),
              0);
    ASSERT_EQ(testing::readFile(set + "/f0"), "old s.aviTracks.csv");
    ASSERT_EQ(writeFileReplacing(dir.file("other.csv"), "x"), FileWriteResult::Ok);
    EXPECT_EQ(setState(dir), "newnewnew");
    EXPECT_EQ(testing::folderEntries(dir.path()),
              (std::vector<std::string>{"other.csv", "s.aviInput.txt", "s.aviMotilityData.dat",
                                        "s.aviTracks.csv"}));
}

// A set whose maker still holds its folder, or whose lock another run holds, is not touched;
// the lock's holder finishes it when it takes the lock.
TEST(FileSetRecovery, ASetOfALiveRunOrUnderAHeldLockIsLeftToItsHolder) {
    TempDir dir;
    writeOldSet(dir);
    leaveSet(dir, ".kestrin-set-Ab12Cd", "s.aviInput.txt", true, 1);
    const int maker = open(dir.file(".kestrin-set-Ab12Cd").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(maker, 0);
    ASSERT_EQ(flock(maker, LOCK_EX), 0);
    ASSERT_EQ(writeFileReplacing(dir.file("a.csv"), "x"), FileWriteResult::Ok);
    EXPECT_EQ(setState(dir), "newoldold") << "a live run's set was changed";
    close(maker);

    TempDir second;
    writeOldSet(second);
    leaveSet(second, ".kestrin-set-Ab12Cd", "s.aviInput.txt", true, 1);
    const int holder = open(second.file("s.aviInput.txt").c_str(), O_RDONLY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    ASSERT_EQ(writeFileReplacing(second.file("a.csv"), "x"), FileWriteResult::Ok);
    EXPECT_EQ(setState(second), "newoldold") << "finished without the set's lock";
    close(holder);
    SetLock lock;
    std::string error;
    ASSERT_EQ(lock.acquire(second.file("s.aviInput.txt"), &error), SetLock::Result::Held) << error;
    EXPECT_EQ(setState(second), "newnewnew");
    EXPECT_FALSE(fs::exists(second.file(".kestrin-set-Ab12Cd")));
}

// A set whose target cannot take its file (a folder there, a name too long for the file system)
// replaces nothing; one that publishes its lock's file hands the lock over to the new file.
TEST(FileSetRecovery, EveryTargetIsCheckedBeforeTheFirstRename) {
    TempDir dir;
    writeOldSet(dir);
    for (const std::string& bad : {dir.file("folder.csv"), dir.file(std::string(256, 'n'))}) {
        SCOPED_TRACE(bad.size());
        fs::create_directory(dir.file("folder.csv"));
        FileSet set;
        set.add(dir.file("s.aviTracks.csv"), "new tracks");
        set.add(bad, "lost");
        set.add(dir.file("s.aviInput.txt"), "new record");
        EXPECT_EQ(set.publish().size(), 3u);
        EXPECT_EQ(setState(dir), "oldoldold");
    }
    SetLock lock;
    std::string error;
    ASSERT_EQ(lock.acquire(dir.file("s.aviInput.txt"), &error), SetLock::Result::Held) << error;
    FileSet set;
    set.guardedBy(lock);
    set.add(dir.file("s.aviTracks.csv"), "new tracks");
    set.add(dir.file("s.aviInput.txt"), "new record");
    EXPECT_EQ(set.publish(), std::vector<std::string>{});
    const int other = open(dir.file("s.aviInput.txt").c_str(), O_RDONLY);
    ASSERT_GE(other, 0);
    EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0) << "the new record was not locked";
    lock.release();
    EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    close(other);
    EXPECT_EQ(testing::readFile(dir.file("s.aviInput.txt")), "new record");
}

} // namespace
} // namespace kestrin::common
