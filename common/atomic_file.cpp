/*
 * Replaces files on disk by writing new content under a hidden temporary name in the target's own
 * folder and renaming it into place. ReplacingFileWriter goes through open, writeUnsynced, finish
 * and publish; write and commit chain these steps, and discard() is the shared way out that closes
 * descriptors and removes what was not renamed. Encoders that open files by name use
 * createTemporaryBeside, then commitTemporary or discardTemporary. Both routes first call
 * removeStaleTemporaries, which clears leftovers of killed runs once per folder and process. Locks
 * on the temporary files, and age for the private folders, tell leftovers from work in progress.
 */
#include "atomic_file.h"

#include "file_set_recovery.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace kestrin::common {
namespace {

// "out/a.png" gives "out", "/a.png" gives "/" and a bare "a.png" gives ".", so the result can
// always be joined with a further name.
std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string extensionOf(const std::string& path) {
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: in "run.1/out" the dot is at 3 and the
    // slash at 5, so there is no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return path.substr(dot);
}

// This prefix also begins the private folders' names, so the cleanup tells the two kinds apart by
// what follows it.
const char kTemporaryPrefix[] = ".kestrin-";
const char kPrivateFolderPrefix[] = ".kestrin-video-";
constexpr int kRandomLetters = 10;
constexpr std::time_t kStaleAfterSeconds = 3600;

// A short hidden name, so that a long target name cannot push it over the name limit.
std::string candidateName(const std::string& folder, const std::string& extension) {
    // One generator per thread: parallel saves would otherwise share its state unguarded.
    thread_local std::mt19937 generator{std::random_device{}()};
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    // The bounds are inclusive and sizeof counts the terminating null: 37 - 2 = 35 is the index of
    // the last character, '9'.
    std::uniform_int_distribution<int> pick(0, sizeof letters - 2);
    std::string name = folder + "/" + kTemporaryPrefix;
    for (int i = 0; i < kRandomLetters; ++i)
        name += letters[pick(generator)];
    return name + extension;
}

struct OpenedTemporary {
    std::string name;
    int descriptor = -1;
    int lock = -1; // the same open file, locked: a live writer's file is never taken as stale
};

// Returns the new file open, locked and with its final mode, or an empty name and descriptors of
// -1 on failure.
OpenedTemporary openTemporaryBeside(const std::string& path) {
    const std::string folder = folderOf(path);
    removeStaleTemporaries(folder);
    const std::string extension = extensionOf(path);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = candidateName(folder, extension);
        // 0666 less the umask, as for any new file; an existing target passes on its mode.
        const int descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0) {
            // Another run may take the new file for a killed run's before it is locked, and
            // remove it: then another is made.
            struct stat made {};
            if (::flock(descriptor, LOCK_EX) != 0 || ::fstat(descriptor, &made) != 0 ||
                made.st_nlink == 0) {
                ::close(descriptor);
                continue;
            }
            struct stat existing {};
            // stat follows a link, so a link about to be replaced passes on the mode of the file
            // it points to. fchmod is not subject to the umask.
            if (::stat(path.c_str(), &existing) == 0)
                ::fchmod(descriptor, existing.st_mode & 07777);
            // The duplicate shares the open file and therefore its flock: finish() can close the
            // writing descriptor while the lock lasts until the duplicate is closed too.
            return {name, descriptor, ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0)};
        }
        // Only a name already taken is worth another try; a missing folder or a full disk would
        // fail the same way again.
        if (errno != EEXIST)
            break;
    }
    return {};
}

// write() may take fewer bytes than asked, so the loop goes on from where it stopped. A size of 0
// succeeds without a call.
bool writeAll(int descriptor, const char* data, std::size_t size) {
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(descriptor, data + written, size - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

enum class Target { Absent, Replaceable, Refused, Direct };

// What open() does with `path`: a link is looked at itself (lstat), not at what it points to.
Target classify(const std::string& path) {
    struct stat info {};
    // Any lstat failure counts as absent; if the folder itself is missing, creating the temporary
    // file fails later and open() reports it.
    if (::lstat(path.c_str(), &info) != 0)
        return Target::Absent;
    if (S_ISLNK(info.st_mode))
        return Target::Replaceable;
    // A folder, or a file the user may not write, is not replaced behind its back.
    if (S_ISDIR(info.st_mode) || ::access(path.c_str(), W_OK) != 0)
        return Target::Refused;
    // A pipe or a socket would block the writer or swallow the bytes: a file takes its place.
    // A device (/dev/null, a terminal) takes the bytes itself.
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
        return Target::Direct;
    return Target::Replaceable;
}

} // namespace

ReplacingFileWriter::~ReplacingFileWriter() {
    discard();
}

// May be called repeatedly, since each field is reset once released. The lock goes last, after the
// name is removed, so the file stays marked as in use until then.
void ReplacingFileWriter::discard() {
    if (descriptor_ >= 0)
        ::close(descriptor_);
    descriptor_ = -1;
    written_ = false;
    if (!temporary_.empty())
        std::remove(temporary_.c_str());
    temporary_.clear();
    if (lockDescriptor_ >= 0)
        ::close(lockDescriptor_);
    lockDescriptor_ = -1;
}

FileWriteResult ReplacingFileWriter::open(const std::string& path) {
    // Drops an unfinished earlier file, so one writer can be opened again for another target.
    discard();
    if (path.empty())
        return FileWriteResult::CannotOpen;
    target_ = path;
    switch (classify(path)) {
    case Target::Refused:
        return FileWriteResult::CannotOpen;
    case Target::Direct:
        // temporary_ stays empty here, which finish() and publish() read as nothing to sync and
        // nothing to rename.
        descriptor_ = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        break;
    case Target::Absent:
    case Target::Replaceable: {
        OpenedTemporary temporary = openTemporaryBeside(path);
        descriptor_ = temporary.descriptor;
        lockDescriptor_ = temporary.lock;
        temporary_ = temporary.name;
        break;
    }
    }
    return descriptor_ >= 0 ? FileWriteResult::Ok : FileWriteResult::CannotOpen;
}

FileWriteResult ReplacingFileWriter::write(const char* data, std::size_t size) {
    const FileWriteResult written = writeUnsynced(data, size);
    return written == FileWriteResult::Ok ? finish() : written;
}

FileWriteResult ReplacingFileWriter::writeUnsynced(const char* data, std::size_t size) {
    if (descriptor_ < 0)
        return FileWriteResult::WriteFailed;
    if (writeAll(descriptor_, data, size))
        return FileWriteResult::Ok;
    // Leaves the descriptor at -1 and written_ false, so a later finish() or publish() fails as
    // well.
    discard();
    return FileWriteResult::WriteFailed;
}

FileWriteResult ReplacingFileWriter::finish() {
    if (descriptor_ < 0)
        return FileWriteResult::WriteFailed;
    // The bytes must reach the disk before the rename, or a system crash could leave the target's
    // name on incomplete content. Devices are exempt, as many do not support fsync.
    bool ok = temporary_.empty() || ::fsync(descriptor_) == 0;
    // close() stands first in the condition so that it runs even after a failed sync; its own
    // error counts as a failed write.
    ok = ::close(descriptor_) == 0 && ok;
    // Cleared before discard() can run: a second close could hit a descriptor that another thread
    // has been given the same number for.
    descriptor_ = -1;
    written_ = ok;
    if (!ok)
        discard();
    return ok ? FileWriteResult::Ok : FileWriteResult::WriteFailed;
}

FileWriteResult ReplacingFileWriter::publish() {
    // True only after a successful finish(), so publishing without one, or a second time, fails
    // and renames nothing.
    bool ok = written_;
    if (ok && !temporary_.empty())
        ok = std::rename(temporary_.c_str(), target_.c_str()) == 0;
    // The temporary name no longer exists after the rename; forgetting it keeps discard() from
    // removing anything under it.
    if (ok)
        temporary_.clear();
    discard();
    return ok ? FileWriteResult::Ok : FileWriteResult::WriteFailed;
}

FileWriteResult ReplacingFileWriter::commit(const char* data, std::size_t size) {
    const FileWriteResult written = write(data, size);
    return written == FileWriteResult::Ok ? publish() : written;
}

FileWriteResult writeFileReplacing(const std::string& path, const std::string& bytes) {
    return writeFileReplacing(path, bytes.data(), bytes.size());
}

FileWriteResult writeFileReplacing(const std::string& path, const char* data, std::size_t size) {
    ReplacingFileWriter writer;
    const FileWriteResult opened = writer.open(path);
    return opened == FileWriteResult::Ok ? writer.commit(data, size) : opened;
}

std::string createTemporaryBeside(const std::string& path) {
    const std::string folder = folderOf(path);
    removeStaleTemporaries(folder);
    // mkdtemp replaces the six X in place, so "out/run.mp4" yields a name such as
    // "out/.kestrin-video-ab12CD/video.mp4".
    std::string name = folder + "/" + kPrivateFolderPrefix + "XXXXXX";
    // mkdtemp makes the folder with mode 0700.
    if (::mkdtemp(name.data()) == nullptr)
        return {};
    return name + "/video" + extensionOf(path);
}

bool commitTemporary(const std::string& temporary, const std::string& path) {
    // The mode is set before the rename, so the file appears at its target with the permissions
    // already in place.
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0)
        ::chmod(temporary.c_str(), existing.st_mode & 07777);
    const bool ok = std::rename(temporary.c_str(), path.c_str()) == 0;
    // After a successful rename only the empty folder is left to remove; after a failed one the
    // file goes too.
    discardTemporary(temporary);
    return ok;
}

void discardTemporary(const std::string& temporary) {
    std::remove(temporary.c_str());
    ::rmdir(folderOf(temporary).c_str());
}

namespace {

bool isRandomLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// ".kestrin-" + ten letters or digits + an optional extension without a slash.
bool isTemporaryFileName(const std::string& name) {
    const std::string prefix = kTemporaryPrefix;
    if (name.compare(0, prefix.size(), prefix) != 0 || name.size() < prefix.size() + kRandomLetters)
        return false;
    // Keeps private folders out: in ".kestrin-video-ab12CD" the sixth character after the prefix
    // is a hyphen, which is no random letter.
    for (std::size_t i = prefix.size(); i < prefix.size() + kRandomLetters; ++i)
        if (!isRandomLetter(name[i]))
            return false;
    return name.size() == prefix.size() + kRandomLetters ||
           name[prefix.size() + kRandomLetters] == '.';
}

// ".kestrin-video-" + the six characters of mkdtemp.
bool isPrivateFolderName(const std::string& name) {
    const std::string prefix = kPrivateFolderPrefix;
    return name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0;
}

bool isStaleAndOurs(const struct stat& info, std::time_t now) {
    // Private folders carry no lock, so age decides: the folder must be unchanged for more than
    // 3600 seconds.
    return info.st_uid == ::geteuid() && info.st_mtime + kStaleAfterSeconds < now;
}

// A writer locks its temporary file right after making it (and makes another when it finds
// its file removed): a file nobody holds is left over.
bool isLeftOver(const std::string& path, const struct stat& info) {
    if (info.st_uid != ::geteuid() || !S_ISREG(info.st_mode))
        return false;
    // O_NOFOLLOW and O_NONBLOCK cover a name that changed since the lstat: a link is not followed
    // and a pipe does not block the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

// Removes only regular files directly inside. If a subfolder or a link remains, rmdir fails and
// the folder stays.
void removeStaleFolder(const std::string& folder) {
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr)
        return;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        struct stat info {};
        const std::string path = folder + "/" + name;
        if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            std::remove(path.c_str());
    }
    ::closedir(listing);
    ::rmdir(folder.c_str());
}

} // namespace

void removeStaleTemporaries(const std::string& folder) {
    static std::mutex mutex;
    static std::set<std::string> looked;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The folder is marked before the sweep and the mutex released, so other saves do not wait
        // for it. Names are compared as text: "out" and "./out" are each swept once.
        if (!looked.insert(folder).second)
            return;
    }
    finishInterruptedSets(folder, "");
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr)
        return;
    const std::time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        const bool file = isTemporaryFileName(name);
        if (!file && !isPrivateFolderName(name))
            continue;
        const std::string path = folder + "/" + name;
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0)
            continue;
        if (file && isLeftOver(path, info))
            std::remove(path.c_str());
        else if (!file && S_ISDIR(info.st_mode) && isStaleAndOurs(info, now))
            removeStaleFolder(path);
    }
    ::closedir(listing);
}

} // namespace kestrin::common
