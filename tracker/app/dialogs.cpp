/*
 * Builds the modal dialogs through which the window asks for a video, a folder, a sample or a yes,
 * and packs them as callables into one Dialogs value. Each callable creates its dialog, blocks
 * until the user closes it and hands back plain values at most, so no widget outlives the call. A
 * video is chosen in a file dialog whose proxy model hides annotated videos, a sample in a form
 * whose data fields count only for a new identity.
 */
#include "dialogs.h"

#include "save_results.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFormLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QSortFilterProxyModel>

namespace {

// Leaves folders and every file but the annotated videos this program wrote.
class AnnotatedVideoFilter : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    // Folders are tested first, so one whose name looks like an annotated video can still be
    // entered. With a source model that is not a QFileSystemModel nothing is hidden.
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (files == nullptr)
            return true;
        const QModelIndex index = files->index(row, 0, parent);
        return files->isDir(index) ||
               !kestrin::isAnnotatedVideoName(files->fileName(index).toUtf8().toStdString());
    }
};

// A number of the sample's data: its box's lowest value means "not given".
QDoubleSpinBox* optionalNumber(QWidget* parent, double maximum, int decimals) {
    // The range starts at 0 and a new box stands there, so it shows "not given" until changed. A 0
    // typed in means the same; with 2 decimals the smallest value that counts is 0.01.
    auto* box = new QDoubleSpinBox(parent);
    box->setRange(0, maximum);
    box->setDecimals(decimals);
    box->setSpecialValueText(QObject::tr("not given"));
    return box;
}

std::optional<double> valueOf(const QDoubleSpinBox* box) {
    // Exact comparison holds here, since both numbers come from the same box, already rounded to
    // its decimals.
    if (box->value() == box->minimum())
        return std::nullopt;
    return box->value();
}

// The sample's identity, chosen among the existing ones or typed, and its data, which only a
// new sample takes.
std::optional<kestrin::batch::SampleData> askForSample(QWidget* parent,
                                                       const QStringList& existing) {
    // The dialog lives on the stack and owns the widgets below, so the answers are copied out
    // before the return destroys them.
    QDialog dialog(parent);
    dialog.setWindowTitle(QObject::tr("Add to sample"));
    auto* form = new QFormLayout(&dialog);
    auto* id = new QComboBox(&dialog);
    id->setEditable(true);
    id->addItems(existing);
    auto* dilution = optionalNumber(&dialog, 1000, 2);
    auto* volume = optionalNumber(&dialog, 100, 2);
    auto* depth = optionalNumber(&dialog, 1000, 1);
    auto* collected = new QLineEdit(&dialog);
    collected->setPlaceholderText("2026-01-31T09:30");
    auto* abstinence = optionalNumber(&dialog, 365, 1);
    auto* who = new QLineEdit(&dialog);
    auto* notes = new QLineEdit(&dialog);
    form->addRow(QObject::tr("Sample"), id);
    form->addRow(QObject::tr("Dilution (1:2 as 2)"), dilution);
    form->addRow(QObject::tr("Semen volume (mL)"), volume);
    form->addRow(QObject::tr("Chamber depth (µm)"), depth);
    form->addRow(QObject::tr("Collected (ISO 8601)"), collected);
    form->addRow(QObject::tr("Abstinence (days)"), abstinence);
    form->addRow(QObject::tr("Operator"), who);
    form->addRow(QObject::tr("Notes"), notes);
    const auto dataShown = [&] {
        const bool fresh = !existing.contains(id->currentText());
        for (QWidget* field : std::initializer_list<QWidget*>{dilution, volume, depth, collected,
                                                              abstinence, who, notes})
            field->setEnabled(fresh);
    };
    QObject::connect(id, &QComboBox::currentTextChanged, &dialog, dataShown);
    // The items were added before the connection, so the first state is set by hand: a listed
    // first sample starts with the fields disabled, an empty list with them enabled.
    dataShown();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    kestrin::batch::SampleData data;
    data.id = id->currentText().trimmed().toStdString();
    // Only a new identity carries data. For a known one the other members stay as SampleData sets
    // them, even if something had been typed before it was picked.
    if (!existing.contains(id->currentText().trimmed())) {
        data.dilution = valueOf(dilution);
        data.semenVolumeMl = valueOf(volume);
        data.chamberDepthUm = valueOf(depth);
        data.collected = collected->text().trimmed().toStdString();
        data.abstinenceDays = valueOf(abstinence);
        data.operatorName = who->text().trimmed().toStdString();
        data.notes = notes->text().trimmed().toStdString();
    }
    return data;
}

} // namespace

std::unique_ptr<QFileDialog> videoOpenDialog(QWidget* parent, const QString& caption,
                                             const QString& folder, const QString& filter) {
    auto dialog = std::make_unique<QFileDialog>(parent, caption, folder, filter);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // A platform's own dialog lists its files itself; only the toolkit's takes the filter.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // Set after the option above, because the proxy works only in the toolkit's own dialog. The
    // dialog is its parent and deletes it.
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
    dialogs.confirm = [](const QString& question) {
        // No is the default button, so a hasty Enter declines, and closing the box counts as No
        // too.
        return QMessageBox::question(nullptr, QString(), question,
                                     QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    dialogs.existingFolder = [](QWidget* parent, const QString& caption, const QString& folder) {
        return QFileDialog::getExistingDirectory(parent, caption, folder);
    };
    dialogs.chooseSample = askForSample;
    return dialogs;
}
