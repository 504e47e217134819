/*
 * Builds shell command lines for the ffmpeg program and runs them, waiting for the end of each.
 * Both public functions quote their paths and go through one helper, which reports success only
 * when the command's status is 0 and the output path exists.
 */
#include "ffmpeg_videos.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace kestrin::testing {
namespace {

std::string quoted(const std::string& text) {
    // Single quotes keep the shell from interpreting the text; a quote inside closes the string,
    // adds an escaped quote and opens it again, so it's becomes 'it'\''s'.
    std::string q = "'";
    for (const char c : text)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

bool ffmpeg(const std::string& arguments, const std::string& path) {
    const std::string command =
        "ffmpeg -nostdin -loglevel error -y " + arguments + " " + quoted(path) + " </dev/null";
    return std::system(command.c_str()) == 0 && std::filesystem::exists(path);
}

} // namespace

bool transcode(const std::string& source, const std::string& path, const std::string& codec) {
    return ffmpeg("-i " + quoted(source) + " " + codec, path);
}

bool concatenateVideos(const std::vector<std::string>& parts, const std::string& path) {
    const std::string list = path + ".parts.txt";
    {
        std::ofstream out(list);
        for (const std::string& part : parts)
            out << "file " << quoted(part) << "\n";
        if (!out)
            return false;
    }
    // "-safe 0" lets the list name absolute paths, which the concat demuxer otherwise refuses.
    const bool made = ffmpeg("-f concat -safe 0 -i " + quoted(list) + " -c copy", path);
    std::remove(list.c_str());
    return made;
}

} // namespace kestrin::testing
