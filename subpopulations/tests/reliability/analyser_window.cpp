/*
 * Drives the analyser window through its own buttons and collects the text it holds. Dialogs are
 * replaced by callbacks that answer from members of this class, so each action stores its answer
 * first and then clicks. The clicks are handled synchronously, so messages and state can be
 * checked as soon as an action returns.
 */
#include "analyser_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>

#include <cstdlib>

namespace subpop::reliability {

namespace {

// Function-local statics give one application per process, however many windows the tests build.
// QApplication keeps references to argc and argv, so these must live as long as it does.
void ensureApplication() {
    static int argc = 1;
    static char name[] = "KestrinSubPopulations2";
    static char* argv[] = {name, nullptr};
    static QApplication application(argc, argv);
}

} // namespace

AnalyserWindow::AnalyserWindow(const QFont* font) {
    ensureApplication();
    if (font)
        QApplication::setFont(*font);
    std::srand(1); // the prototype seeds come from rand(); same seeds, same run
    Dialogs dialogs;
    dialogs.openFileName = [this](QWidget*, const QString&, const QString&, const QString&) {
        // With no answer queued, a null string is returned, as QFileDialog does when the user
        // cancels.
        if (openAnswers_.empty())
            return QString();
        const QString answer = openAnswers_.front();
        openAnswers_.pop_front();
        return answer;
    };
    dialogs.saveFileName = [this](QWidget*, const QString&, const QString&, const QString&) {
        if (whileChoosing_)
            whileChoosing_();
        return saveAnswer_;
    };
    dialogs.message = [this](const QString& text) { messages_ << text; };
    // The callbacks capture this; window_ is the last member declared, so it is destroyed before
    // the members they use.
    window_ = std::make_unique<vPrincipal>(dialogs);
    window_->show();
}

void AnalyserWindow::click(const char* button) {
    // The button is looked up by its Qt object name, at any depth, and must exist.
    QTest::mouseClick(window_->findChild<QPushButton*>(button), Qt::LeftButton);
}

void AnalyserWindow::addReference(const std::string& path) {
    openAnswers_.push_back(QString::fromStdString(path));
    click("cargar");
}

void AnalyserWindow::addTest(const std::string& path) {
    openAnswers_.push_back(QString::fromStdString(path));
    click("aniadir");
}

void AnalyserWindow::removeReference() {
    click("removeR");
}

void AnalyserWindow::checkParameters(bool all) {
    click(all ? "todo" : "nada");
}

void AnalyserWindow::apply() {
    checkParameters(true);
    click("aplicar");
}

void AnalyserWindow::save(const std::string& path, const std::function<void()>& whileChoosing) {
    saveAnswer_ = QString::fromStdString(path);
    whileChoosing_ = whileChoosing;
    click("guardar");
    // Dropped after the click because the callback may capture locals of the calling test.
    whileChoosing_ = {};
}

QStringList AnalyserWindow::shownTexts() const {
    QStringList texts;
    // findChildren searches recursively and does not filter by visibility, so hidden widgets
    // contribute their texts too.
    for (const QLabel* label : window_->findChildren<QLabel*>())
        texts << label->text();
    for (const QComboBox* box : window_->findChildren<QComboBox*>())
        for (int i = 0; i < box->count(); ++i)
            texts << box->itemText(i);
    for (const QTableWidget* table : window_->findChildren<QTableWidget*>()) {
        // Headers and cells that were never set have null items and are skipped.
        for (int c = 0; c < table->columnCount(); ++c)
            if (const QTableWidgetItem* header = table->horizontalHeaderItem(c))
                texts << header->text();
        for (int r = 0; r < table->rowCount(); ++r)
            for (int c = 0; c < table->columnCount(); ++c)
                if (const QTableWidgetItem* item = table->item(r, c))
                    texts << item->text();
    }
    texts << window_->statusBar()->currentMessage();
    return texts;
}

} // namespace subpop::reliability
