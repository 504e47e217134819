#include "printing_session.h"

#include <QGuiApplication>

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
    application_ = std::make_unique<Application>(!hasDisplay() && !(chosen && *chosen));
}

PrintingSession::~PrintingSession() = default;

} // namespace kestrin
