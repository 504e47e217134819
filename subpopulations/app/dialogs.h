#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace subpop {

// The window's file choosers and message boxes, replaceable so that tests can answer them.
struct Dialogs {
    // The chosen file name; empty when the user cancelled.
    using FileChooser = std::function<QString(QWidget* parent, const QString& caption,
                                              const QString& directory, const QString& filter)>;
    FileChooser openFileName;
    FileChooser saveFileName;
    // A modal box without parent window holding only the text and an OK button.
    std::function<void(const QString& text)> message;
};

// Qt's static file dialogs and a plain message box.
Dialogs standardDialogs();

} // namespace subpop
