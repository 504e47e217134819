/*
 * Finds a readable cause for a failed write by looking at the file system afterwards. The first
 * check that applies gives the answer, so each can rely on the ones before it.
 */
#include "save_failure.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace subpop {

std::string saveFailureReason(const std::string& path, int errorNumber) {
    namespace fs = std::filesystem;
    // Passing an error code makes the file system calls return false on trouble instead of
    // throwing.
    std::error_code ignored;
    const fs::path target(path);
    // A bare name such as report.xls has no parent path and is written to the current folder.
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string folderName = folder.string();
    if (!fs::exists(folder, ignored))
        return "the folder " + folderName + " does not exist";
    if (!fs::is_directory(folder, ignored))
        return folderName + " is a file, not a folder";
    if (fs::is_directory(target, ignored))
        return "a folder has that name";
    if (::access(folder.c_str(), W_OK) != 0)
        return "the folder " + folderName + " cannot be written to (read-only, or no permission)";
    // A file that does not exist yet is no obstacle, as the folder was found writable.
    if (fs::exists(target, ignored) && ::access(target.c_str(), W_OK) != 0)
        return "the file is write-protected";
    switch (errorNumber) {
    case ENOSPC:
        return "the disk is full";
    case EDQUOT:
        return "the disk quota is used up";
    case EFBIG:
        return "the file would be larger than this system allows";
    case 0:
        return "the system gave no reason";
    default:
        return std::strerror(errorNumber);
    }
}

} // namespace subpop
