/*
 * Splits a list's text into lines and keeps the non-blank ones with their numbers.
 */
#include "video_list.h"

namespace kestrin::batch {

std::vector<ListedVideo> parseVideoList(const std::string& text) {
    std::vector<ListedVideo> videos;
    int number = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        // Without a final LF this passes the text's end, which stops the loop.
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.find_first_not_of(" \t\r\v\f") != std::string::npos)
            videos.push_back({line, number});
    }
    return videos;
}

} // namespace kestrin::batch
