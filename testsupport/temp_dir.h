#pragma once

#include <string>
#include <vector>

namespace kestrin::testing {

// A fresh folder under the system's temporary folder, removed with everything in it
// when the object goes out of scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // Absolute path of `name` inside the folder.
    std::string file(const std::string& name) const;

private:
    std::string path_;
};

// Writes `bytes` to `path` exactly as given; returns false when the file cannot be written.
bool writeFile(const std::string& path, const std::string& bytes);
// The whole content of `path`, or an empty string when it cannot be read.
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);
// The names of the entries of `folder`, sorted.
std::vector<std::string> folderEntries(const std::string& folder);

} // namespace kestrin::testing
