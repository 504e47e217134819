#pragma once

#include <QString>

#include <functional>
#include <memory>

class QFileDialog;
class QWidget;

// The window's modal dialogs, replaceable so that tests can answer them.
struct Dialogs {
    // Returns the chosen file name, or an empty string when the user cancels.
    std::function<QString(QWidget* parent, const QString& caption, const QString& folder,
                          const QString& filter)>
        openFileName;
    // Shows a modal message box with the text and an OK button; returns when it is closed.
    std::function<void(const QString& text)> message;
};

// The open dialog for videos: one existing file, the toolkit's own dialog, with the
// annotated videos this program writes left out of its list.
std::unique_ptr<QFileDialog> videoOpenDialog(QWidget* parent, const QString& caption,
                                             const QString& folder, const QString& filter);

// The open dialog for videos and a plain message box without parent.
Dialogs standardDialogs();
