#pragma once

#include <QProcess>
#include <QString>

// The subpopulation analyser started from the tracker's window. While it runs, another
// start brings its window to the front instead of starting a second one: the analyser is
// asked to raise its window through its standard input (raise_request.h). It outlives the
// tracker: closing the window leaves it running.
class AnalyserProcess : public QProcess {
    Q_OBJECT

public:
    explicit AnalyserProcess(QObject* parent = nullptr);
    ~AnalyserProcess() override;

    // Starts `program`, or asks the running one to come to the front. False when the
    // program could not be started.
    bool startOrRaise(const QString& program);
};
