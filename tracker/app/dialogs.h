#pragma once

#include "sample_data.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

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
    // Asks the question with Yes and No; true for Yes.
    std::function<bool(const QString& question)> confirm;
    // Returns the chosen existing folder, starting in `folder`, or an empty string when the
    // user cancels.
    std::function<QString(QWidget* parent, const QString& caption, const QString& folder)>
        existingFolder;
    // Asks which sample a field joins: one of `existing` (the data is then left unset) or a
    // new identity with the sample's data. None when the user cancels.
    std::function<std::optional<kestrin::batch::SampleData>(QWidget* parent,
                                                            const QStringList& existing)>
        chooseSample;
};

// The open dialog for videos: one existing file, the toolkit's own dialog, with the
// annotated videos this program writes left out of its list.
std::unique_ptr<QFileDialog> videoOpenDialog(QWidget* parent, const QString& caption,
                                             const QString& folder, const QString& filter);

// The open dialog for videos and a plain message box without parent.
Dialogs standardDialogs();
