#pragma once

#include <QByteArray>
#include <QObject>

class QSocketNotifier;
class QWidget;

namespace subpop {

// Brings `window` to the front for each raise request (raise_request.h) read from the file
// descriptor, the program's standard input when the tracker started it; stops reading at
// its end.
class RaiseOnInput : public QObject {
    Q_OBJECT

public:
    RaiseOnInput(int descriptor, QWidget* window, QObject* parent = nullptr);

private:
    void readAvailable();

    int descriptor_;
    QWidget* window_;
    QSocketNotifier* notifier_;
    QByteArray pending_;
};

} // namespace subpop
