#include "dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

Dialogs standardDialogs() {
    Dialogs dialogs;
    dialogs.openFileName = [](QWidget* parent, const QString& caption, const QString& folder,
                              const QString& filter) {
        return QFileDialog::getOpenFileName(parent, caption, folder, filter);
    };
    dialogs.message = [](const QString& text) {
        QMessageBox box;
        box.setText(text);
        box.exec();
    };
    return dialogs;
}
