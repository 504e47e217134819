#pragma once

#include <QString>
#include <QStringList>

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
    // Several existing files at once; empty when the user cancelled. Where it is not given,
    // openFileName chooses one.
    std::function<QStringList(QWidget* parent, const QString& caption, const QString& directory,
                              const QString& filter)>
        openFileNames;
    // A modal box without parent window holding only the text and an OK button.
    std::function<void(const QString& text)> message;
};

// Qt's static file dialogs and a plain message box.
Dialogs standardDialogs();

} // namespace subpop
