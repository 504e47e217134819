#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;
class QWidget;

namespace subpop {

// Brings `window` to the front for each request (raise_request.h) read from the file
// descriptor, the program's standard input when the tracker started it, and passes on the
// data files the tracker asks to add as reference samples; stops reading at its end.
class RaiseOnInput : public QObject {
    Q_OBJECT

public:
    RaiseOnInput(int descriptor, QWidget* window, QObject* parent = nullptr);

signals:
    void referenceFileRequested(const QString& fileName);

private:
    void readAvailable();
    void raiseWindow();

    int descriptor_;
    QWidget* window_;
    QSocketNotifier* notifier_;
    QByteArray pending_;
};

} // namespace subpop
