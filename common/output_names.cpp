/*
 * Tests output paths for length, for a folder that accepts new files, and for two names that lead
 * to one file. Problems come back as text, with an empty string meaning none.
 */
#include "output_names.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace kestrin::common {
namespace {

namespace fs = std::filesystem;

std::string resolved(const std::string& path) {
    std::error_code code;
    const fs::path absolute = fs::absolute(path, code);
    if (code)
        return path;
    const fs::path canonical = fs::weakly_canonical(absolute, code);
    // When links cannot be resolved, "." and ".." are still removed, by text alone.
    return code ? absolute.lexically_normal().string() : canonical.string();
}

} // namespace

std::string folderWriteProblem(const std::string& folder) {
    const std::string name = (fs::path(folder) / ".kestrin-probe-XXXXXX").string();
    // mkstemp writes the name it chose over the X's, so it needs a writable, null-terminated copy;
    // unlink then uses that name.
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    const int fd = ::mkstemp(buffer.data());
    if (fd < 0)
        return "no file can be made in " + folder + ": " + std::strerror(errno);
    ::close(fd);
    ::unlink(buffer.data());
    return {};
}

std::string nameLengthProblem(const std::string& path) {
    std::size_t start = 0;
    // Empty components pass: "/ab" is measured as lengths 0 and 2, then start becomes 4, past the
    // size of 3, and the loop ends.
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        if (slash - start > kMaxFileNameBytes)
            return "a name in the path is longer than " + std::to_string(kMaxFileNameBytes) +
                   " bytes";
        start = slash + 1;
    }
    std::error_code code;
    const std::string absolute =
        path.empty() || path[0] == '/' ? path : fs::absolute(path, code).string();
    // If the absolute path cannot be found, only the length of the path as given counts.
    if (path.size() > kMaxPathBytes || (!code && absolute.size() > kMaxPathBytes))
        return "the path is longer than " + std::to_string(kMaxPathBytes) + " bytes";
    return {};
}

bool sameFile(const std::string& a, const std::string& b) {
    if (!nameLengthProblem(a).empty() || !nameLengthProblem(b).empty())
        return a == b;
    struct stat first {
    }, second{};
    // An inode number is unique only within its device, so both must match. Two hard links to one
    // file therefore count as the same file.
    if (::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    return resolved(a) == resolved(b);
}

} // namespace kestrin::common
