/*
 * Prepares the places where results will go and returns the reason for a failure as text. The
 * check of a file settles folders and devices itself and hands the rest to the folder check on its
 * parent.
 */
#include "output_check.h"

#include "output_names.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <system_error>

namespace kestrin::batch {
namespace fs = std::filesystem;

std::string prepareOutputFolder(const std::string& folder) {
    std::error_code code;
    fs::create_directories(folder, code);
    // Success is judged by whether the folder is there afterwards; the error of the creation only
    // supplies the reason.
    std::error_code isFolder;
    if (!fs::is_directory(folder, isFolder)) {
        return "cannot create the folder " + folder + (code ? ": " + code.message() : "");
    }
    return common::folderWriteProblem(folder);
}

std::string prepareOutputFile(const std::string& file) {
    const fs::path path(file);
    std::error_code code;
    if (fs::is_directory(path, code))
        return file + " is a folder";
    // A device the user may write (/dev/null) takes the file itself; no file is made beside it.
    struct stat info {};
    if (::stat(file.c_str(), &info) == 0 && (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)))
        return ::access(file.c_str(), W_OK) == 0 ? "" : file + ": " + std::strerror(EACCES);
    // A bare name such as "out.csv" has no parent path, so the current folder is checked.
    const fs::path parent = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    return prepareOutputFolder(parent.string());
}

} // namespace kestrin::batch
