// A set of files published in one step: see FileSet in atomic_file.h.
//
// The private folder of a set holds, while it is made, the new files under short names
// (f0, f1.avi, ...: a long target name cannot push them over the name limit). Publishing
// writes `manifest`: its first line names the lock, then one line per file:
//   put <short name>/<target name>     rename the new file over the target
//   remove <target name>               move the earlier file out of the way
// with a backslash, line feed or carriage return in a target name written as \\, \n, \r.
// The manifest is written as manifest.part, synced and renamed: its rename is the moment the
// set is published. The renames that follow keep every old file as a hard link (o0, o1, ...)
// in the private folder until the end, so that no rename frees blocks and the earlier files
// go only when the folder is removed; a new file takes an old one's name by an exchange of the
// two names (renameat2 RENAME_EXCHANGE) where the file system has it. Finishing a set after a kill
// repeats the renames of the files still in the private folder: it can be done any number of times.
#include "atomic_file.h"
#include "executor.h"
#include "file_set_recovery.h"
#include "line_escape.h"
#include "set_lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <sstream>

namespace kestrin::common {
namespace {

const char kSetFolderPrefix[] = ".kestrin-set-";
const char kManifest[] = "manifest";
const char kManifestPart[] = "manifest.part";
const char kManifestHeader[] = "kestrin file set 1";

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The extension an encoder needs to choose its container; none for an odd, long one.
std::string shortExtensionOf(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || name.size() - dot > 8)
        return {};
    return name.substr(dot);
}

bool writeAll(int fd, const char* data, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<std::string> readFileAt(int folder, const char* name) {
    const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            return n == 0 ? std::optional<std::string>(text) : std::nullopt;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

struct Step {
    bool put = false;
    std::string staged; // for put
    std::string target; // a name in the folder
};

struct Manifest {
    std::string lock;
    std::vector<Step> steps;
};

std::string formatManifest(const Manifest& manifest) {
    std::string text = std::string(kManifestHeader) + "\n" + escaped(manifest.lock) + "\n";
    for (const Step& step : manifest.steps)
        text += step.put ? "put " + step.staged + "/" + escaped(step.target) + "\n"
                         : "remove " + escaped(step.target) + "\n";
    return text;
}

std::optional<Manifest> parseManifest(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    Manifest manifest;
    if (!std::getline(lines, line) || line != kManifestHeader || !std::getline(lines, line))
        return std::nullopt;
    const auto lock = unescaped(line);
    if (!lock)
        return std::nullopt;
    manifest.lock = *lock;
    while (std::getline(lines, line)) {
        Step step;
        std::string target;
        if (line.rfind("put ", 0) == 0) {
            const auto slash = line.find('/', 4);
            if (slash == std::string::npos)
                return std::nullopt;
            step.put = true;
            step.staged = line.substr(4, slash - 4);
            target = line.substr(slash + 1);
        } else if (line.rfind("remove ", 0) == 0) {
            target = line.substr(7);
        } else {
            return std::nullopt;
        }
        const auto name = unescaped(target);
        if (!name || name->empty() || name->find('/') != std::string::npos || *name == "." ||
            *name == ".." || step.staged.find('/') != std::string::npos)
            return std::nullopt;
        step.target = *name;
        manifest.steps.push_back(step);
    }
    return manifest;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev;
}

// Puts the staged file of `step` in place of the regular file at its target, whose status is
// `target`, by exchanging the two names: the old file is then linked aside as `aside` and its
// staged name goes. A rename over the old file would do the same, but ext4 writes the whole
// new file out inside such a rename, and the annotated video is hundreds of megabytes. An
// exchange found done (after a kill, the staged name holds the file linked aside) is finished.
// False, with nothing changed, when the names cannot be exchanged: the caller renames.
bool exchangeWithTarget(int folder, int staging, const Step& step, const std::string& aside,
                        const struct stat& target, const struct stat& staged) {
    struct stat kept {};
    const bool keptThere = ::fstatat(staging, aside.c_str(), &kept, AT_SYMLINK_NOFOLLOW) == 0;
    if (keptThere && sameFile(kept, staged)) {
        ::unlinkat(staging, step.staged.c_str(), 0);
        return true;
    }
    const bool linked = keptThere
                            ? sameFile(kept, target)
                            : ::linkat(folder, step.target.c_str(), staging, aside.c_str(), 0) == 0;
    if (!linked || ::renameat2(staging, step.staged.c_str(), folder, step.target.c_str(),
                               RENAME_EXCHANGE) != 0)
        return false;
    ::unlinkat(staging, step.staged.c_str(), 0);
    return true;
}

// The renames of a published manifest. Returns the targets whose rename failed.
std::vector<std::string> carryOut(int folder, int staging, const Manifest& manifest) {
    std::vector<std::string> failed;
    for (std::size_t i = 0; i < manifest.steps.size(); ++i) {
        const Step& step = manifest.steps[i];
        struct stat info {};
        const bool targetThere =
            ::fstatat(folder, step.target.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
        const std::string aside = "o" + std::to_string(i);
        if (!step.put) {
            if (targetThere && !S_ISDIR(info.st_mode) &&
                ::renameat(folder, step.target.c_str(), staging, aside.c_str()) != 0)
                failed.push_back(step.target);
            continue;
        }
        struct stat staged {};
        if (::fstatat(staging, step.staged.c_str(), &staged, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // moved into place before
        if (targetThere && S_ISREG(info.st_mode) &&
            exchangeWithTarget(folder, staging, step, aside, info, staged))
            continue;
        if (::renameat(staging, step.staged.c_str(), folder, step.target.c_str()) != 0)
            failed.push_back(step.target);
    }
    ::fsync(folder);
    return failed;
}

// Empties and removes a private folder (it holds plain files only).
void removeSetFolder(int folder, const std::string& name, int staging) {
    // The manifest first: a kill in the middle leaves a folder that is only removed.
    ::unlinkat(staging, kManifest, 0);
    const int listingFd = ::dup(staging);
    if (DIR* listing = listingFd >= 0 ? ::fdopendir(listingFd) : nullptr) {
        while (const dirent* entry = ::readdir(listing)) {
            const std::string file = entry->d_name;
            if (file != "." && file != "..")
                ::unlinkat(staging, file.c_str(), 0);
        }
        ::closedir(listing);
    } else if (listingFd >= 0) {
        ::close(listingFd);
    }
    ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
}

bool isSetFolderName(const std::string& name) {
    const std::string prefix = kSetFolderPrefix;
    return name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0;
}

// One private folder whose maker is gone (its lock is held here).
void finishOne(int folderFd, const std::string& folder, const std::string& name, int staging,
               const std::string& heldLock) {
    const std::optional<std::string> text = readFileAt(staging, kManifest);
    if (!text) {
        removeSetFolder(folderFd, name, staging);
        return;
    }
    const std::optional<Manifest> manifest = parseManifest(*text);
    if (!manifest)
        return; // not ours to judge
    SetLock lock;
    const bool mayFinish =
        manifest->lock == "-" || manifest->lock == heldLock ||
        lock.tryAcquire(manifest->lock == "." ? folder : folder + "/" + manifest->lock);
    if (!mayFinish)
        return; // its lock's holder finishes it
    carryOut(folderFd, staging, *manifest);
    removeSetFolder(folderFd, name, staging);
}

} // namespace

std::string lockNameIn(const std::string& folder, const std::string& lockPath) {
    if (lockPath == folder)
        return ".";
    if (folderOf(lockPath) == folder)
        return nameOf(lockPath);
    return {};
}

void finishInterruptedSets(const std::string& folder, const std::string& heldLock) {
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return;
    std::vector<std::string> names;
    const int listingFd = ::dup(folderFd);
    if (DIR* listing = listingFd >= 0 ? ::fdopendir(listingFd) : nullptr) {
        while (const dirent* entry = ::readdir(listing))
            if (isSetFolderName(entry->d_name))
                names.emplace_back(entry->d_name);
        ::closedir(listing);
    } else if (listingFd >= 0) {
        ::close(listingFd);
    }
    for (const std::string& name : names) {
        struct stat info {};
        if (::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
            continue;
        const int staging =
            ::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (staging < 0)
            continue;
        if (::flock(staging, LOCK_EX | LOCK_NB) == 0)
            finishOne(folderFd, folder, name, staging, heldLock);
        ::close(staging);
    }
    ::close(folderFd);
}

struct FileSet::Entry {
    std::string target;      // as given
    std::string staged;      // its name in the private folder; empty: none
    std::string encoderFile; // made outside the private folder, moved in when published
    bool remove = false;
    bool complete = false;
    int fd = -1;
    // Destroyed first: waits for the sync before the entry goes.
    Task<bool> synced;
    ~Entry() {
        if (synced.valid())
            synced.wait();
        if (fd >= 0)
            ::close(fd);
    }
};

namespace {

// The file's sync and close on a thread of its own; on the calling thread when no thread can be
// started.
Task<bool> syncLater(int& fd) {
    return startTask(Start::OnThreadOrNow, [&fd] {
        bool ok = ::fsync(fd) == 0;
        ok = ::close(fd) == 0 && ok;
        fd = -1;
        return ok;
    });
}

} // namespace

FileSet::FileSet() = default;

FileSet::~FileSet() {
    discard();
    removeReplaced();
}

void FileSet::guardedBy(SetLock& lock) {
    lock_ = &lock;
    const std::string& path = lock.path();
    struct stat info {};
    const bool folder = ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    lockName_ = folder ? "." : nameOf(path);
}

void FileSet::discard(bool keepReplaced) {
    for (const auto& entry : entries_) {
        if (entry->synced.valid())
            entry->synced.wait();
        if (!entry->encoderFile.empty())
            discardTemporary(entry->encoderFile);
    }
    entries_.clear();
    if (stagingFd_ >= 0 && keepReplaced) {
        removeReplaced();
        replacedFd_ = stagingFd_;
        replaced_ = staging_;
    } else if (stagingFd_ >= 0) {
        const int folderFd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folderFd >= 0) {
            removeSetFolder(folderFd, nameOf(staging_), stagingFd_);
            ::close(folderFd);
        }
        ::close(stagingFd_);
    }
    stagingFd_ = -1;
    staging_.clear();
}

namespace {

// Removes the private folder at `path`, open (and locked) as `fd`, and closes it.
void removeKeptFolder(const std::string& path, int fd) {
    const int folderFd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        removeSetFolder(folderFd, nameOf(path), fd);
        ::close(folderFd);
    }
    ::close(fd);
}

} // namespace

void FileSet::removeReplaced() {
    if (replacedFd_ < 0)
        return;
    removeKeptFolder(replaced_, replacedFd_);
    replacedFd_ = -1;
    replaced_.clear();
}

void FileSet::startRemovingReplaced() {
    if (replacedFd_ < 0)
        return;
    const std::string path = replaced_;
    const int fd = replacedFd_;
    replacedFd_ = -1;
    replaced_.clear();
    removal_ = startTask(Start::OnThreadOrNow, [path, fd] { removeKeptFolder(path, fd); });
}

// Makes the private folder at the first file; false when `path` cannot be part of the set.
bool FileSet::stage(const std::string& path) {
    const std::string folder = folderOf(path);
    if (!staging_.empty() || stagingFailed_)
        return !stagingFailed_ && folder == folder_;
    folder_ = folder;
    removeStaleTemporaries(folder);
    // Another run may take the new folder for a killed run's before this one holds its lock,
    // and remove it: then another is made.
    for (int attempt = 0; attempt < 10; ++attempt) {
        std::string name = folder + "/" + kSetFolderPrefix + "XXXXXX";
        if (::mkdtemp(name.data()) == nullptr)
            break;
        stagingFd_ = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (stagingFd_ < 0)
            continue;
        struct stat held {
        }, named{};
        if (::flock(stagingFd_, LOCK_EX) == 0 && ::fstat(stagingFd_, &held) == 0 &&
            ::stat(name.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
            held.st_dev == named.st_dev) {
            staging_ = name;
            return true;
        }
        ::close(stagingFd_);
        stagingFd_ = -1;
    }
    stagingFailed_ = true;
    return false;
}

FileSet::Entry& FileSet::newEntry(const std::string& path) {
    entries_.push_back(std::make_unique<Entry>());
    entries_.back()->target = path;
    return *entries_.back();
}

void FileSet::add(const std::string& path, const char* data, std::size_t size) {
    const std::size_t index = entries_.size();
    Entry& entry = newEntry(path);
    if (!stage(path))
        return;
    entry.staged = "f" + std::to_string(index);
    entry.fd = ::openat(stagingFd_, entry.staged.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (entry.fd < 0) {
        entry.staged.clear();
        return;
    }
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        ::fchmod(entry.fd, existing.st_mode & 07777);
    entry.complete = writeAll(entry.fd, data, size);
    if (entry.complete)
        entry.synced = syncLater(entry.fd);
}

std::string FileSet::encoderFileFor(const std::string& path) {
    if (!stage(path))
        return {};
    // Numbered apart from the entries: the encoder's place in the set is not known yet.
    return staging_ + "/e" + std::to_string(encoderFiles_++) + shortExtensionOf(nameOf(path));
}

std::string FileSet::temporaryFor(const std::string& path) {
    const std::string file = encoderFileFor(path);
    addEncoderFile(path, file);
    return file;
}

void FileSet::addEncoderFile(const std::string& path, const std::string& encoderFile) {
    Entry& entry = newEntry(path);
    if (encoderFile.empty() || !stage(path))
        return;
    if (folderOf(encoderFile) == staging_)
        entry.staged = nameOf(encoderFile);
    else
        entry.encoderFile = encoderFile;
}

void FileSet::encoded(const std::string& path, bool complete) {
    for (const auto& entry : entries_)
        if (entry->target == path)
            entry->complete = complete && (!entry->staged.empty() || !entry->encoderFile.empty());
}

void FileSet::addFailed(const std::string& path) {
    newEntry(path);
}

void FileSet::remove(const std::string& path) {
    Entry& entry = newEntry(path);
    entry.remove = true;
    entry.complete = stage(path);
}

std::vector<std::string> FileSet::publish() {
    bool complete = !entries_.empty() && stagingFd_ >= 0;
    for (const auto& entry : entries_) {
        if (entry->synced.valid())
            entry->complete = entry->synced.get() && entry->complete;
        // An encoder's file of its own private folder joins the others.
        if (entry->complete && !entry->encoderFile.empty() && stagingFd_ >= 0) {
            entry->staged = "m" + std::to_string(&entry - &entries_.front());
            struct stat existing {};
            if (::stat(entry->target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
                ::chmod(entry->encoderFile.c_str(), existing.st_mode & 07777);
            entry->complete = ::renameat(AT_FDCWD, entry->encoderFile.c_str(), stagingFd_,
                                         entry->staged.c_str()) == 0;
            if (entry->complete) {
                ::rmdir(folderOf(entry->encoderFile).c_str());
                entry->encoderFile.clear();
            }
        }
        complete = complete && entry->complete;
    }
    std::vector<std::string> all;
    for (const auto& entry : entries_)
        all.push_back(entry->target);

    const int folderFd =
        complete ? ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    Manifest manifest;
    manifest.lock = lockName_;
    if (folderFd >= 0) {
        const long nameMax = ::fpathconf(folderFd, _PC_NAME_MAX);
        for (const auto& entry : entries_) {
            const std::string name = nameOf(entry->target);
            struct stat info {};
            const bool there = ::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
            // Every target is checked before the first rename: a folder, a name too long for
            // the file system or a file the user may not replace keeps the whole set out.
            const bool fits = (nameMax <= 0 || static_cast<long>(name.size()) <= nameMax) &&
                              (there || errno == ENOENT) && !(there && S_ISDIR(info.st_mode)) &&
                              !(there && S_ISREG(info.st_mode) &&
                                ::faccessat(folderFd, name.c_str(), W_OK, 0) != 0);
            complete = complete && fits;
            manifest.steps.push_back({!entry->remove, entry->staged, name});
        }
    }
    if (complete) {
        // Removals first; the files then in the order they were added.
        std::stable_partition(manifest.steps.begin(), manifest.steps.end(),
                              [](const Step& step) { return !step.put; });
        const std::string text = formatManifest(manifest);
        const int fd = ::openat(stagingFd_, kManifestPart,
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        bool ok = fd >= 0 && writeAll(fd, text.data(), text.size()) && ::fsync(fd) == 0;
        ok = fd >= 0 && ::close(fd) == 0 && ok;
        ok = ok && ::renameat(stagingFd_, kManifestPart, stagingFd_, kManifest) == 0;
        complete = ok && ::fsync(stagingFd_) == 0;
    }
    // The new file at the lock's name is locked before anyone can open it there.
    int newLock = -1;
    for (const auto& entry : entries_)
        if (complete && lock_ && !entry->remove && entry->target == lock_->path()) {
            newLock = ::openat(stagingFd_, entry->staged.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
            complete = newLock >= 0 && ::flock(newLock, LOCK_EX | LOCK_NB) == 0;
        }
    std::vector<std::string> failed = all;
    if (complete) {
        const std::vector<std::string> names = carryOut(folderFd, stagingFd_, manifest);
        failed.clear();
        for (const auto& entry : entries_)
            if (std::find(names.begin(), names.end(), nameOf(entry->target)) != names.end())
                failed.push_back(entry->target);
    }
    if (newLock >= 0 && complete)
        lock_->adopt(newLock);
    else if (newLock >= 0)
        ::close(newLock);
    if (folderFd >= 0)
        ::close(folderFd);
    // Once every rename is done the manifest goes, so that nothing repeats them: the private
    // folder then holds only the replaced files, whose blocks are freed when it is removed.
    const bool keep = freeReplacedLater_ && complete && ::unlinkat(stagingFd_, kManifest, 0) == 0;
    discard(keep);
    return failed;
}

} // namespace kestrin::common
