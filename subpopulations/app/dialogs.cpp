/*
 * Fills a Dialogs with the real Qt dialogs, each entry a lambda without captures, so the result
 * depends on no object and can be handed to a window that is still being built.
 */
#include "dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace subpop {

Dialogs standardDialogs() {
    Dialogs dialogs;
    dialogs.openFileName = [](QWidget* parent, const QString& caption, const QString& directory,
                              const QString& filter) {
        return QFileDialog::getOpenFileName(parent, caption, directory, filter);
    };
    dialogs.openFileNames = [](QWidget* parent, const QString& caption, const QString& directory,
                               const QString& filter) {
        return QFileDialog::getOpenFileNames(parent, caption, directory, filter);
    };
    dialogs.saveFileName = [](QWidget* parent, const QString& caption, const QString& directory,
                              const QString& filter) {
        return QFileDialog::getSaveFileName(parent, caption, directory, filter);
    };
    dialogs.message = [](const QString& text) {
        // The box lives on the stack: exec() returns only once the user has closed it, and callers
        // wait until then.
        QMessageBox box;
        box.setText(text);
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
    };
    return dialogs;
}

} // namespace subpop
