/*
 * Sorts what stands at a path into the InputFile cases and opens or reads it only when it is a
 * regular file. System errors and file modes are each turned into a case by one helper, so
 * checking by name and opening give the same answer for the same state. checkInputFile judges the
 * name alone; readRegularFile goes through openRegularFile, which judges the descriptor it has
 * just opened. A descriptor that openRegularFile returns belongs to the caller, who must close it.
 */
#include "input_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrin::common {
namespace {

// ENOTDIR counts as missing because a path such as "data.txt/x", where data.txt is a file, can
// name nothing.
InputFile problemOf(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return InputFile::Missing;
    case EACCES:
    case EPERM:
        return InputFile::NoPermission;
    case ELOOP:
        return InputFile::LinkLoop;
    default:
        return InputFile::Unreadable;
    }
}

InputFile kindOf(const struct stat& info) {
    if (S_ISDIR(info.st_mode))
        return InputFile::Folder;
    return S_ISREG(info.st_mode) ? InputFile::Regular : InputFile::NotRegular;
}

} // namespace

InputFile checkInputFile(const std::string& path) {
    if (path.empty())
        return InputFile::Missing;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return problemOf(errno);
    const InputFile kind = kindOf(info);
    if (kind != InputFile::Regular)
        return kind;
    // The answer holds only for this moment: the file can change before it is opened, so opening
    // checks again.
    return ::access(path.c_str(), R_OK) == 0 ? InputFile::Regular : problemOf(errno);
}

std::string inputFileReason(InputFile check) {
    switch (check) {
    case InputFile::Regular:
        return {};
    case InputFile::Missing:
        return "no such file";
    case InputFile::Folder:
        return "a folder, not a file";
    case InputFile::NotRegular:
        return "not a regular file (a pipe, a socket or a device), so it is not read";
    case InputFile::NoPermission:
        return "it cannot be read: permission denied";
    case InputFile::LinkLoop:
        return "it cannot be read: its symbolic links form a loop";
    case InputFile::Unreadable:
        return "it cannot be read";
    }
    return {};
}

int openRegularFile(const std::string& path, InputFile* problem) {
    if (path.empty()) {
        *problem = InputFile::Missing;
        return -1;
    }
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        *problem = problemOf(errno);
        return -1;
    }
    struct stat info {};
    const InputFile kind = ::fstat(descriptor, &info) == 0 ? kindOf(info) : InputFile::Unreadable;
    // The current flags are read back so that only O_NONBLOCK is cleared and the others stay as
    // they are.
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (kind != InputFile::Regular || flags < 0 ||
        ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(descriptor);
        *problem = kind == InputFile::Regular ? InputFile::Unreadable : kind;
        return -1;
    }
    *problem = InputFile::Regular;
    return descriptor;
}

InputFile readRegularFile(const std::string& path, std::string& bytes) {
    bytes.clear();
    InputFile problem{};
    const int descriptor = openRegularFile(path, &problem);
    if (descriptor < 0)
        return problem;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(descriptor, buffer, sizeof buffer);
        // A signal arrived before any data was read, so the same read is simply repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            bytes.clear();
            problem = InputFile::Unreadable;
            break;
        }
        if (n == 0)
            break;
        // A read may return less than the buffer holds, so just the n bytes received are appended.
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(descriptor);
    return problem;
}

} // namespace kestrin::common
