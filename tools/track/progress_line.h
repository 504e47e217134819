#pragma once

#include "video_analysis.h"

#include <cstddef>
#include <mutex>
#include <string>

// kestrin-track's status line on a terminal: how many of the run's videos are done and what
// the latest one is at, rewritten in place; each video's warnings and error as lines of their
// own when it ends. In a pipe only those lines.
namespace kestrin::batch {

class ProgressLine {
public:
    // `what` names the run's videos in the line ("videos", "fields").
    ProgressLine(std::size_t total, bool onTerminal, std::string what = "videos");

    // Safe to call from every worker.
    void stage(const std::string& video, Stage stage, int done, int total);
    void finished(const VideoOutcome& outcome);
    void end();

private:
    void clear();
    void draw();

    std::mutex mutex_;
    std::size_t total_;
    std::size_t done_ = 0;
    bool onTerminal_;
    std::string what_;
    std::string current_;
};

} // namespace kestrin::batch
