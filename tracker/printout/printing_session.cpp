#include "printing_session.h"

#include <QGuiApplication>

#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace kestrin {

namespace {

bool hasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

QtMessageHandler previousHandler = nullptr;

// A batch job on a cluster node has no session folder; the toolkit's note that it is missing
// says nothing about the report, so it is not passed on. Everything else is.
void withoutRuntimeFolderNote(QtMsgType type, const QMessageLogContext& context,
                              const QString& message) {
    if (type == QtWarningMsg && message.startsWith("QStandardPaths: XDG_RUNTIME_DIR not set"))
        return;
    if (previousHandler)
        previousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

} // namespace

struct PrintingSession::Application {
    explicit Application(bool offscreen) : argc(offscreen ? 3 : 1) {}
    // QGuiApplication keeps a reference to argc and the argv array for its whole life.
    int argc;
    char name[16] = "kestrin-print";
    char option[16] = "-platform";
    char platform[16] = "offscreen";
    char* argv[4] = {name, option, platform, nullptr};
    QGuiApplication app{argc, argv};
};

PrintingSession::PrintingSession() {
    if (QGuiApplication::instance())
        return;
    const char* chosen = std::getenv("QT_QPA_PLATFORM");
    previousHandler = qInstallMessageHandler(withoutRuntimeFolderNote);
    application_ = std::make_unique<Application>(!hasDisplay() && !(chosen && *chosen));
    // The toolkit's application takes the user's locale; the files written beside the report
    // keep the decimal point whatever it is.
    std::setlocale(LC_NUMERIC, "C");
}

PrintingSession::~PrintingSession() {
    if (!application_)
        return;
    application_.reset();
    qInstallMessageHandler(previousHandler);
}

} // namespace kestrin
