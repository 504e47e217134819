/*
 * Works out where the results of a video go by comparing paths as text, without resolving symbolic
 * links. The mirrored path is used only for a video inside the root, which keeps ".." from leading
 * the part joined to the output folder.
 */
#include "output_paths.h"

#include "save_results.h"

#include <filesystem>
#include <system_error>

namespace kestrin::batch {
namespace {

namespace fs = std::filesystem;

// The video's path from `root`, both made absolute and normal as written.
fs::path relativePath(const std::string& videoPath, const std::string& root) {
    std::error_code code;
    const fs::path video = fs::absolute(videoPath, code).lexically_normal();
    fs::path base = fs::absolute(root, code).lexically_normal();
    // "/" has an empty file name as well, but no relative path, so it is left as it is.
    if (base.has_relative_path() && base.filename().empty())
        base = base.parent_path(); // "/data/" as "/data"
    return video.lexically_relative(base);
}

} // namespace

std::string outputBase(const std::string& videoPath, const std::string& outputFolder,
                       const std::string& mirrorRoot) {
    if (outputFolder.empty())
        return videoPath;
    if (!mirrorRoot.empty() && isWithin(videoPath, mirrorRoot))
        return (fs::path(outputFolder) / relativePath(videoPath, mirrorRoot)).string();
    return resultBaseIn(outputFolder, videoPath);
}

bool isWithin(const std::string& videoPath, const std::string& root) {
    const fs::path relative = relativePath(videoPath, root);
    // From "/data", "/data/run/a.avi" is "run/a.avi" and lies within; from "/other" it starts with
    // "..". A plain "." is the root itself.
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

std::string trajectoriesFileName(const std::string& base) {
    return base + "Trajectories.csv";
}

} // namespace kestrin::batch
