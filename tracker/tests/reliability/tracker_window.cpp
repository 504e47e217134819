/*
 * Drives the real main window the way a user would: it finds widgets by their object names and
 * calls their own click() or setValue(), so the program's connected slots do the work. The
 * callbacks given to the window at construction stand in for its dialogs, taking the file name
 * from nextFile_ and adding each message to messages_. State a click depends on, such as the path
 * or the slider value, has to be set before that click.
 */
#include "tracker_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QStatusBar>
#include <QTabWidget>

namespace kestrin::reliability {

// The statics are built on the first call only. QApplication keeps a reference to argc and uses
// argv for its whole life, so both are static too.
void ensureApplication() {
    static int argc = 1;
    static char name[] = "reliability";
    static char* argv[] = {name, nullptr};
    static QApplication application(argc, argv);
}

// Qt needs the application object before any widget exists, hence the first call. The callbacks
// capture this, so the object must stay at the address where it was built.
TrackerWindow::TrackerWindow(const std::string& programFolder) {
    ensureApplication();
    Dialogs dialogs;
    dialogs.openFileName = [this](QWidget*, const QString&, const QString&, const QString&) {
        return nextFile_;
    };
    dialogs.message = [this](const QString& text) { messages_ << text; };
    window_ = std::make_unique<vPrincipal>(dialogs, QString::fromStdString(programFolder));
    window_->show();
}

void TrackerWindow::clickOnPage(const char* page, const char* button) {
    auto* tabs = window_->findChild<QTabWidget*>("grupos");
    // A null page leaves the current tab as it is, which load() uses.
    if (page && tabs)
        tabs->setCurrentWidget(window_->findChild<QWidget*>(page));
    // A button's own click(): the same clicked() signal as a mouse click, wherever the
    // page's layout has put the button.
    window_->findChild<QAbstractButton*>(button)->click();
}

void TrackerWindow::load(const std::string& path) {
    // Set before the click, because the open dialog's callback reads nextFile_ while the click is
    // handled.
    nextFile_ = QString::fromStdString(path);
    clickOnPage(nullptr, "botonCargar");
}

void TrackerWindow::applyFromFrame(int initialFrame) {
    window_->findChild<QSlider*>("initialframe")->setValue(initialFrame);
    clickOnPage("Settings", "aplicar1");
}

void TrackerWindow::deleteSelectedTrack() {
    // The individual group, which holds the button, is usable in individual mode only.
    if (!window_->findChild<QAbstractButton*>("showindividual")->isChecked())
        clickOnPage("Resultados", "showindividual");
    clickOnPage("Resultados", "boton_borrar");
}

void TrackerWindow::save() {
    clickOnPage("Save", "botonGuardar");
}

// findChildren searches all levels and ignores visibility, so texts on tabs behind the current one
// are included.
QStringList TrackerWindow::shownTexts() const {
    QStringList texts;
    for (const QLabel* label : window_->findChildren<QLabel*>())
        texts << label->text();
    for (const QLineEdit* edit : window_->findChildren<QLineEdit*>())
        texts << edit->text();
    texts << window_->statusBar()->currentMessage();
    return texts;
}

} // namespace kestrin::reliability
