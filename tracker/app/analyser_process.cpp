#include "analyser_process.h"

#include "raise_request.h"

AnalyserProcess::AnalyserProcess(QObject* parent) : QProcess(parent) {
    // Only the standard input is a pipe: output to a closed pipe would stop the analyser
    // once the tracker has gone.
    setProcessChannelMode(QProcess::ForwardedChannels);
}

// A QProcess kills a child that still runs when it is destroyed; the analyser is the user's
// own window and stays. Marked as not running, it is left alone, and its standard input
// closes, which ends its raise requests.
AnalyserProcess::~AnalyserProcess() {
    if (state() != QProcess::NotRunning)
        setProcessState(QProcess::NotRunning);
}

bool AnalyserProcess::startOrRaise(const QString& program, const QString& dataFile) {
    const bool running = state() == QProcess::Running;
    if (!running) {
        start(program, {kestrin::common::kRaiseOnInputOption});
        if (!waitForStarted())
            return false;
        handedOver_.clear();
    }
    if (!dataFile.isEmpty() && dataFile != handedOver_) {
        write(kestrin::common::referenceRequest(dataFile.toStdString()).c_str());
        handedOver_ = dataFile;
    } else if (running) {
        write(kestrin::common::kRaiseRequest);
    }
    return true;
}
