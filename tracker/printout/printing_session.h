#pragma once

#include <memory>

// What drawing a PDF needs in a program that has no window: the toolkit's application object,
// on the offscreen platform when there is no display (a cluster node) and no platform was
// chosen. Make one on the main thread, only when something is to be printed, and keep it
// while printing.
namespace kestrin {

class PrintingSession {
public:
    PrintingSession();
    ~PrintingSession();
    PrintingSession(const PrintingSession&) = delete;
    PrintingSession& operator=(const PrintingSession&) = delete;

private:
    struct Application;
    std::unique_ptr<Application> application_;
};

} // namespace kestrin
