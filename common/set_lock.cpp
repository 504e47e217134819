#include "set_lock.h"

#include "file_set_recovery.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kestrin::common {
namespace {

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

SetLock::~SetLock() {
    release();
}

void SetLock::release() {
    if (fd_ < 0)
        return;
    struct stat info {};
    // Only the empty file this lock made, and only while it is still the one at the name.
    if (created_ && ::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0 &&
        stillNamed())
        ::unlink(path_.c_str());
    ::close(fd_); // and with it the lock
    fd_ = -1;
    created_ = false;
}

bool SetLock::open(const std::string& path, bool create, std::string* error) {
    release();
    path_ = path;
    struct stat before {};
    const bool existed = ::lstat(path.c_str(), &before) == 0;
    if (existed && S_ISDIR(before.st_mode)) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } else {
        // O_NONBLOCK: a pipe planted at the name opens at once and is then refused below.
        const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (create ? O_CREAT : 0);
        fd_ = ::open(path.c_str(), flags, 0644);
        created_ = fd_ >= 0 && !existed;
    }
    if (fd_ < 0) {
        if (error)
            *error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    if (::fstat(fd_, &info) != 0 || !(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode))) {
        if (error)
            *error = path + " is not a regular file";
        created_ = false;
        release();
        return false;
    }
    return true;
}

bool SetLock::stillNamed() const {
    struct stat held {
    }, named{};
    return ::fstat(fd_, &held) == 0 && ::stat(path_.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

SetLock::Result SetLock::acquire(const std::string& path, std::string* error) {
    for (;;) {
        if (!open(path, true, error))
            return Result::Failed;
        int locked;
        do {
            locked = ::flock(fd_, LOCK_EX);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            if (error)
                *error = "cannot lock " + path + ": " + std::strerror(errno);
            return Result::Unsupported;
        }
        // A set published while this process waited replaced the file: lock the new one.
        if (!stillNamed()) {
            created_ = false;
            continue;
        }
        // What a run killed while publishing left of this set is finished first.
        struct stat info {};
        const bool folder = ::fstat(fd_, &info) == 0 && S_ISDIR(info.st_mode);
        const std::string setsFolder = folder ? path : folderOf(path);
        finishInterruptedSets(setsFolder, lockNameIn(setsFolder, path));
        if (stillNamed())
            return Result::Held;
        created_ = false;
    }
}

void SetLock::adopt(int fd) {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
    created_ = false;
}

bool SetLock::tryAcquire(const std::string& path) {
    if (!open(path, false, nullptr))
        return false;
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0 && stillNamed())
        return true;
    release();
    return false;
}

} // namespace kestrin::common
