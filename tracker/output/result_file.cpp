/*
 * Replaces files as a whole by writing a temporary file in the target's folder and renaming it
 * over the target. writeFileReplacing does the full sequence for bytes in memory; an encoder that
 * writes by name instead calls createTemporaryBeside, fills the file, and ends with
 * commitTemporary or discardTemporary. Staying in one folder matters because rename cannot cross
 * file systems.
 */
#include "result_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrin {
namespace {

// "a/b.csv" gives "a", "b.csv" gives "." and "/b.csv" gives "/".
std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string extensionOf(const std::string& path) {
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: "run.1/clip" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return path.substr(dot);
}

// A short hidden name, so that a long target name cannot push it over the name limit.
std::string candidateName(const std::string& folder, const std::string& extension) {
    static std::mt19937 generator{std::random_device{}()};
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    // sizeof counts the closing null as well, so the last valid index is 37 - 2 = 35.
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
        // Only a name clash is worth another random name; other errors would most likely repeat.
        if (errno != EEXIST)
            break;
    }
    return {};
}

bool writeAll(int descriptor, const char* data, std::size_t size) {
    std::size_t written = 0;
    while (written < size) {
        // write may take only part: after 100 of 250 bytes the next call starts at offset 100.
        const ssize_t n = ::write(descriptor, data + written, size - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

bool writeFileReplacing(const std::string& path, const std::string& bytes) {
    return writeFileReplacing(path, bytes.data(), bytes.size());
}

bool writeFileReplacing(const std::string& path, const char* data, std::size_t size) {
    OpenedTemporary temporary = openTemporaryBeside(path);
    if (temporary.descriptor < 0)
        return false;
    // Synced before the rename, so that the new name does not point to data still waiting to be
    // written.
    const bool written =
        writeAll(temporary.descriptor, data, size) && ::fsync(temporary.descriptor) == 0;
    // Closed even after a failed write, so the descriptor does not leak.
    const bool closed = ::close(temporary.descriptor) == 0;
    if (!written || !closed) {
        discardTemporary(temporary.name);
        return false;
    }
    return commitTemporary(temporary.name, path);
}

// The empty file stays on disk to hold the name, so the caller must commit or discard it.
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

} // namespace kestrin
