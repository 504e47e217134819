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

    // Starts `program`, or asks the running one to come to the front. With a data file, the
    // analyser is asked to add it as a reference sample, once: a file handed over already
    // only raises the window. False when the program could not be started.
    bool startOrRaise(const QString& program, const QString& dataFile = QString());

private:
    QString handedOver_; // the last data file the running analyser was asked to add
};
