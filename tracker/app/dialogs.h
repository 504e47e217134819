#pragma once

#include <QString>

#include <functional>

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

// The toolkit's static file dialog and a plain message box without parent.
Dialogs standardDialogs();
