#pragma once

#include "vPrincipal.h"

#include <QStringList>

#include <memory>
#include <string>

// The real tracker window on the offscreen platform, its dialogs answered by the test.
namespace kestrin::reliability {

class TrackerWindow {
public:
    // programFolder: where the window looks for its icon and peers.
    explicit TrackerWindow(const std::string& programFolder);

    vPrincipal& window() { return *window_; }
    QStringList& messages() { return messages_; }

    // "Load Video", answering the open dialog with `path`.
    void load(const std::string& path);
    // "Apply Changes" after moving the initial-frame slider to `initialFrame`.
    void applyFromFrame(int initialFrame);
    // "Delete" on the Results page (in individual mode): removes the selected track.
    void deleteSelectedTrack();
    // "Save Results" on the Save page.
    void save();
    // Every text on show: labels, line edits, the status bar.
    QStringList shownTexts() const;

private:
    void clickOnPage(const char* page, const char* button);

    QString nextFile_;
    QStringList messages_;
    std::unique_ptr<vPrincipal> window_;
};

// The application object the windows need; made once per test program.
void ensureApplication();

} // namespace kestrin::reliability
