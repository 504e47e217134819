#include "report_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace subpop {

namespace {

// The mode a file newly created by fopen would get: 0666 less the process umask.
mode_t newFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

// The path whose file is to be replaced: the end of a symbolic link chain, or `path`.
std::string replacedPath(const std::string& path) {
    char resolved[PATH_MAX];
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode) &&
        realpath(path.c_str(), resolved))
        return resolved;
    return path;
}

} // namespace

ReplacingFileWriter::~ReplacingFileWriter() {
    discard();
}

void ReplacingFileWriter::discard() {
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
    if (!temporary_.empty())
        unlink(temporary_.c_str());
    temporary_.clear();
}

FileWriteResult ReplacingFileWriter::open(const std::string& path) {
    discard();
    if (path.empty())
        return FileWriteResult::CannotOpen;
    target_ = replacedPath(path);
    struct stat existing {};
    const bool exists = stat(target_.c_str(), &existing) == 0;
    // A folder, or a file the user may not write, is not replaced behind its back.
    if (exists && (S_ISDIR(existing.st_mode) || access(target_.c_str(), W_OK) != 0))
        return FileWriteResult::CannotOpen;
    if (exists && !S_ISREG(existing.st_mode)) {
        // A device or a pipe cannot be replaced by renaming; it takes the bytes itself.
        file_ = std::fopen(target_.c_str(), "wb");
        return file_ ? FileWriteResult::Ok : FileWriteResult::CannotOpen;
    }
    std::string pattern = target_ + ".XXXXXX";
    const int descriptor = mkstemp(pattern.data());
    if (descriptor < 0)
        return FileWriteResult::CannotOpen;
    temporary_ = pattern;
    // mkstemp makes the file private to its owner; give it the mode the file replaced
    // had, or the one a new file would get.
    if (fchmod(descriptor, exists ? (existing.st_mode & 07777) : newFileMode()) != 0 ||
        !(file_ = fdopen(descriptor, "wb"))) {
        close(descriptor);
        discard();
        return FileWriteResult::CannotOpen;
    }
    return FileWriteResult::Ok;
}

FileWriteResult ReplacingFileWriter::commit(const std::string& bytes) {
    if (!file_)
        return FileWriteResult::WriteFailed;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
    ok = std::fflush(file_) == 0 && ok;
    if (ok && !temporary_.empty())
        ok = fsync(fileno(file_)) == 0;
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    if (ok && !temporary_.empty())
        ok = std::rename(temporary_.c_str(), target_.c_str()) == 0;
    if (ok)
        temporary_.clear();
    discard();
    return ok ? FileWriteResult::Ok : FileWriteResult::WriteFailed;
}

FileWriteResult writeFileReplacing(const std::string& path, const std::string& bytes) {
    ReplacingFileWriter writer;
    const FileWriteResult opened = writer.open(path);
    return opened == FileWriteResult::Ok ? writer.commit(bytes) : opened;
}

} // namespace subpop
