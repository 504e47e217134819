/*
 * Gives tests a folder of their own and small helpers to write, read and list files. The folder is
 * created by the constructor and deleted by the destructor, so paths obtained from the object are
 * of use only while it lives.
 */
#include "temp_dir.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kestrin::testing {

TempDir::TempDir() {
    // mkdtemp replaces the six X's in place with a unique suffix, so the same string serves as
    // template and result.
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrin-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
}

TempDir::~TempDir() {
    // With an error code, a failed removal is not thrown as a filesystem error out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::file(const std::string& name) const {
    return (std::filesystem::path(path_) / name).string();
}

bool writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing before the test matters: buffered bytes may fail to reach the file only at this
    // point.
    return static_cast<bool>(out.flush());
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool fileExists(const std::string& path) {
    return std::filesystem::exists(path);
}

std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // The directory iterator gives entries in no particular order; sorting makes lists comparable.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace kestrin::testing
