#include "output_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace kestrin::batch {
namespace {

namespace fs = std::filesystem;

// Makes and removes an empty file in `folder`.
std::string probeFolder(const fs::path& folder) {
    std::string name = (folder / ".kestrin-probe-XXXXXX").string();
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    const int fd = mkstemp(buffer.data());
    if (fd < 0)
        return std::string("no file can be made in ") + folder.string() + ": " +
               std::strerror(errno);
    close(fd);
    unlink(buffer.data());
    return {};
}

} // namespace

std::string prepareOutputFolder(const std::string& folder) {
    std::error_code code;
    fs::create_directories(folder, code);
    std::error_code isFolder;
    if (!fs::is_directory(folder, isFolder)) {
        return "cannot create the folder " + folder + (code ? ": " + code.message() : "");
    }
    return probeFolder(folder);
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
    const fs::path parent = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    return prepareOutputFolder(parent.string());
}

} // namespace kestrin::batch
