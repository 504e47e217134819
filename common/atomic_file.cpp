#include "atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrin::common {
namespace {

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string extensionOf(const std::string& path) {
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return path.substr(dot);
}

// A short hidden name, so that a long target name cannot push it over the name limit.
std::string candidateName(const std::string& folder, const std::string& extension) {
    // One generator per thread: parallel saves would otherwise share its state unguarded.
    thread_local std::mt19937 generator{std::random_device{}()};
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::uniform_int_distribution<int> pick(0, sizeof letters - 2);
    std::string name = folder + "/.kestrin-";
    for (int i = 0; i < 10; ++i)
        name += letters[pick(generator)];
    return name + extension;
}

struct OpenedTemporary {
    std::string name;
    int descriptor = -1;
};

OpenedTemporary openTemporaryBeside(const std::string& path) {
    const std::string folder = folderOf(path);
    const std::string extension = extensionOf(path);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = candidateName(folder, extension);
        // 0666 less the umask, as for any new file; an existing target passes on its mode.
        const int descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0) {
            struct stat existing {};
            if (::stat(path.c_str(), &existing) == 0)
                ::fchmod(descriptor, existing.st_mode & 07777);
            return {name, descriptor};
        }
        if (errno != EEXIST)
            break;
    }
    return {};
}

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

void ReplacingFileWriter::discard() {
    if (descriptor_ >= 0)
        ::close(descriptor_);
    descriptor_ = -1;
    if (!temporary_.empty())
        discardTemporary(temporary_);
    temporary_.clear();
}

FileWriteResult ReplacingFileWriter::open(const std::string& path) {
    discard();
    if (path.empty())
        return FileWriteResult::CannotOpen;
    target_ = path;
    switch (classify(path)) {
    case Target::Refused:
        return FileWriteResult::CannotOpen;
    case Target::Direct:
        descriptor_ = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        break;
    case Target::Absent:
    case Target::Replaceable: {
        OpenedTemporary temporary = openTemporaryBeside(path);
        descriptor_ = temporary.descriptor;
        temporary_ = temporary.name;
        break;
    }
    }
    return descriptor_ >= 0 ? FileWriteResult::Ok : FileWriteResult::CannotOpen;
}

FileWriteResult ReplacingFileWriter::commit(const char* data, std::size_t size) {
    if (descriptor_ < 0)
        return FileWriteResult::WriteFailed;
    bool ok = writeAll(descriptor_, data, size);
    if (ok && !temporary_.empty())
        ok = ::fsync(descriptor_) == 0;
    ok = ::close(descriptor_) == 0 && ok;
    descriptor_ = -1;
    if (ok && !temporary_.empty())
        ok = std::rename(temporary_.c_str(), target_.c_str()) == 0;
    if (ok)
        temporary_.clear();
    discard();
    return ok ? FileWriteResult::Ok : FileWriteResult::WriteFailed;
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
    OpenedTemporary temporary = openTemporaryBeside(path);
    if (temporary.descriptor < 0)
        return {};
    if (::close(temporary.descriptor) != 0) {
        discardTemporary(temporary.name);
        return {};
    }
    return temporary.name;
}

bool commitTemporary(const std::string& temporary, const std::string& path) {
    if (std::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    discardTemporary(temporary);
    return false;
}

void discardTemporary(const std::string& temporary) {
    std::remove(temporary.c_str());
}

} // namespace kestrin::common
