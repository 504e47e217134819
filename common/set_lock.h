#pragma once

#include <string>

namespace kestrin::common {

// The exclusive lock (flock) that keeps two processes from writing one set of files at the
// same time. It is taken on a file of the set that the set replaces when it is published (the
// tracker's Input.txt) or on the folder the set fills (kestrin-subpop's output folder). A
// lock taken on a file that was replaced meanwhile is let go and taken again on the new one,
// so that two processes never both believe they hold the set.
class SetLock {
public:
    SetLock() = default;
    ~SetLock();
    SetLock(const SetLock&) = delete;
    SetLock& operator=(const SetLock&) = delete;

    enum class Result { Held, Unsupported, Failed };

    // Waits for the lock of `path`: a folder, or a file that is created (empty) when missing.
    // Unsupported: the file system has no locks; the descriptor is still open. Failed, with
    // `error` set: the path cannot be opened, or is neither a regular file nor a folder (a
    // pipe at the name is never opened for reading, so it cannot make the run wait).
    Result acquire(const std::string& path, std::string* error);
    // The same without waiting and without creating the file: true when it is held now.
    bool tryAcquire(const std::string& path);
    // Lets another process have the set. When acquire() created the file and it is still
    // empty (no set was published over it), it is removed first.
    void release();

    // For the set that publishes a new file at the lock's name: `fd`, that new file, already
    // locked, becomes the lock; the old one is let go, and whoever waited on it finds the name
    // taken by a file that this lock holds.
    void adopt(int fd);

    int descriptor() const { return fd_; }
    const std::string& path() const { return path_; }

private:
    bool open(const std::string& path, bool create, std::string* error);
    bool stillNamed() const;

    int fd_ = -1;
    std::string path_;
    bool created_ = false;
};

} // namespace kestrin::common
