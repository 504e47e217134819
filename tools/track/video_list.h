#pragma once

#include <string>
#include <vector>

// A list of videos as the cluster scripts read it (videos.txt): one path a line.
namespace kestrin::batch {

struct ListedVideo {
    std::string path; // as written, without its line end
    int line = 0;     // from 1
};

// The videos of a list. Lines end with LF or CR LF, the last one with either or nothing;
// blank lines (spaces, tabs and CRs only) are no video and are skipped.
std::vector<ListedVideo> parseVideoList(const std::string& text);

} // namespace kestrin::batch
