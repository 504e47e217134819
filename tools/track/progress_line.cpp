/*
 * Keeps one status line on the terminal and prints lasting messages above it, all on standard
 * error. Workers report through stage and finished, which take the mutex; clear and draw do not
 * lock and rely on their caller holding it.
 */
#include "progress_line.h"

#include "analysis_run.h"

#include <cstdio>
#include <filesystem>

namespace kestrin::batch {
namespace {

std::string stageText(Stage stage, int done, int total) {
    switch (stage) {
    case Stage::Opening:
        return "opening";
    case Stage::ReadingFrames:
        return analysisProgressText(AnalysisPhase::ReadingFrames, done, total);
    case Stage::AnalysingFrames:
        return analysisProgressText(AnalysisPhase::AnalysingFrames, done, total);
    case Stage::Saving:
        return "saving";
    }
    return "";
}

} // namespace

ProgressLine::ProgressLine(std::size_t total, bool onTerminal, std::string what)
    : total_(total), onTerminal_(onTerminal), what_(std::move(what)) {}

void ProgressLine::stage(const std::string& video, Stage s, int done, int total) {
    // Read before the lock is taken, which works because the flag is not changed after
    // construction.
    if (!onTerminal_)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    current_ = std::filesystem::path(video).filename().string() + ": " + stageText(s, done, total);
    draw();
}

void ProgressLine::finished(const VideoOutcome& outcome) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++done_;
    // The status line is erased first so that the messages start on an empty line; draw then puts
    // it back below them, with the text of the latest stage call until another one arrives.
    clear();
    for (const CalibrationWarning& warning : outcome.warnings)
        std::fprintf(stderr, "kestrin-track: %s: warning: %s\n", outcome.input.c_str(),
                     warning.text.c_str());
    if (!outcome.saveWarning.empty())
        std::fprintf(stderr, "kestrin-track: %s: warning: %s\n", outcome.input.c_str(),
                     outcome.saveWarning.c_str());
    if (!outcome.ok)
        std::fprintf(stderr, "kestrin-track: %s: %s\n", outcome.input.c_str(),
                     outcome.error.c_str());
    draw();
}

void ProgressLine::end() {
    std::lock_guard<std::mutex> lock(mutex_);
    clear();
}

void ProgressLine::clear() {
    // Returns to the first column and erases to the end of the line, so a shorter text leaves no
    // remains of a longer one.
    if (onTerminal_)
        std::fputs("\r\033[K", stderr);
}

void ProgressLine::draw() {
    if (!onTerminal_)
        return;
    std::fprintf(stderr, "\r\033[K%zu of %zu %s done; %s", done_, total_, what_.c_str(),
                 current_.c_str());
    std::fflush(stderr);
}

} // namespace kestrin::batch
