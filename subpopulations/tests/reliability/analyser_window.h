#pragma once

#include "vPrincipal.h"

#include <QFont>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <string>

// The real analyser window on the offscreen platform, its dialogs answered by the test.
namespace subpop::reliability {

class AnalyserWindow {
public:
    // `font`, when given, is made the application's font before the window is built.
    explicit AnalyserWindow(const QFont* font = nullptr);

    vPrincipal& window() { return *window_; }
    QStringList& messages() { return messages_; }

    void addReference(const std::string& path);
    void addTest(const std::string& path);
    void removeReference();         // the one shown in listaR
    void apply();                   // "Apply changes" with all eight parameters checked
    void checkParameters(bool all); // all eight, or none
    // "Save Analysis Results", answering the save dialog with `path`; `whileChoosing`
    // runs after the user has chosen and before the window writes (a folder removed in
    // between, for instance).
    void save(const std::string& path, const std::function<void()>& whileChoosing = {});
    // Every text on show: labels, combo box items, table cells, the status bar.
    QStringList shownTexts() const;

private:
    void click(const char* button);

    std::deque<QString> openAnswers_;
    QString saveAnswer_;
    std::function<void()> whileChoosing_;
    QStringList messages_;
    std::unique_ptr<vPrincipal> window_;
};

} // namespace subpop::reliability
