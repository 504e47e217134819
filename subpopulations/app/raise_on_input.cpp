/*
 * Turns bytes arriving on a file descriptor into window requests, inside the Qt event loop. The
 * notifier calls readAvailable(), which collects bytes in pending_ and handles each complete line.
 */
#include "raise_on_input.h"

#include "raise_request.h"

#include <QSocketNotifier>
#include <QWidget>

#include <optional>
#include <string>

#include <unistd.h>

namespace subpop {

RaiseOnInput::RaiseOnInput(int descriptor, QWidget* window, QObject* parent)
    : QObject(parent), descriptor_(descriptor), window_(window),
      notifier_(new QSocketNotifier(descriptor, QSocketNotifier::Read, this)) {
    connect(notifier_, &QSocketNotifier::activated, this, &RaiseOnInput::readAvailable);
}

void RaiseOnInput::readAvailable() {
    char buffer[256];
    const ssize_t got = ::read(descriptor_, buffer, sizeof buffer);
    if (got <= 0) {
        // A descriptor at its end stays readable, so an enabled notifier would fire again and
        // again.
        notifier_->setEnabled(false); // the end of the input, or it cannot be read
        return;
    }
    pending_.append(buffer, static_cast<int>(got));
    // One read may bring several lines or part of one; an unfinished line stays in pending_ for
    // the next read. Lines are compared with their newline still attached.
    for (int end = pending_.indexOf('\n'); end >= 0; end = pending_.indexOf('\n')) {
        const QByteArray line = pending_.left(end + 1);
        pending_.remove(0, end + 1);
        if (line == kestrin::common::kRaiseRequest) {
            raiseWindow();
        } else if (const std::optional<std::string> file =
                       kestrin::common::referenceRequestFile(line.toStdString())) {
            raiseWindow();
            emit referenceFileRequested(QString::fromStdString(*file));
        }
    }
}

void RaiseOnInput::raiseWindow() {
    window_->showNormal();
    window_->raise();
    window_->activateWindow();
}

} // namespace subpop
