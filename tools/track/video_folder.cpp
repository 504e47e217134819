/*
 * Lists the videos directly inside one folder by filtering its entries on file kind, name and
 * lower-cased extension, then sorting the paths.
 */
#include "video_folder.h"

#include "save_results.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace kestrin::batch {
namespace {

namespace fs = std::filesystem;

std::string lowerCase(std::string text) {
    // std::tolower is undefined for negative values, which a plain char can hold for non-ASCII
    // bytes, hence the unsigned char.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

std::vector<std::string> videosInFolder(const std::string& folder) {
    static const std::vector<std::string> extensions = {".avi", ".mp4", ".mov", ".mpg"};
    std::vector<std::string> videos;
    std::error_code code;
    // With an error code passed in, a folder that cannot be opened gives an empty list instead of
    // an exception.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, code)) {
        // The annotated videos of earlier runs are results, not samples.
        if (!entry.is_regular_file(code) || isAnnotatedVideoName(entry.path().filename().string()))
            continue;
        const std::string extension = lowerCase(entry.path().extension().string());
        if (std::find(extensions.begin(), extensions.end(), extension) != extensions.end())
            videos.push_back(entry.path().string());
    }
    // Directory iteration has no specified order.
    std::sort(videos.begin(), videos.end());
    return videos;
}

} // namespace kestrin::batch
