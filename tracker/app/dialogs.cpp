#include "dialogs.h"

#include "save_results.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QSortFilterProxyModel>

namespace {

// Leaves folders and every file but the annotated videos this program wrote.
class AnnotatedVideoFilter : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (files == nullptr)
            return true;
        const QModelIndex index = files->index(row, 0, parent);
        return files->isDir(index) ||
               !kestrin::isAnnotatedVideoName(files->fileName(index).toUtf8().toStdString());
    }
};

} // namespace

std::unique_ptr<QFileDialog> videoOpenDialog(QWidget* parent, const QString& caption,
                                             const QString& folder, const QString& filter) {
    auto dialog = std::make_unique<QFileDialog>(parent, caption, folder, filter);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // A platform's own dialog lists its files itself; only the toolkit's takes the filter.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setProxyModel(new AnnotatedVideoFilter(dialog.get()));
    return dialog;
}

Dialogs standardDialogs() {
    Dialogs dialogs;
    dialogs.openFileName = [](QWidget* parent, const QString& caption, const QString& folder,
                              const QString& filter) {
        const std::unique_ptr<QFileDialog> dialog =
            videoOpenDialog(parent, caption, folder, filter);
        if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
            return QString();
        return dialog->selectedFiles().constFirst();
    };
    dialogs.message = [](const QString& text) {
        QMessageBox box;
        box.setText(text);
        box.exec();
    };
    return dialogs;
}
