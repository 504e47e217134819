/*
 * Answers a terminal option and ends, or else shows the main window with its settings store and
 * opens a video named on the command line.
 */
#include "vPrincipal.h"

#include "terminal_options.h"

#include <QApplication>
#include <QSettings>
#include <QTimer>

#include <iostream>
#include <memory>

int main(int argc, char* argv[]) {
    if (kestrin::common::answerTerminalOption(
            argc, argv, "Kestrin",
            "Opens a microscope video of a sperm sample in a window, tracks its cells, "
            "measures\nthe kinematics of every track, classifies them and saves the results.\n"
            "Given a video file (Kestrin VIDEO), it opens that video at once.",
            std::cout))
        return 0;
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Kestrin");
    QCoreApplication::setApplicationName("Kestrin");
    vPrincipal window;
    // A default QSettings finds its place by the two names above, so they are set first.
    window.rememberIn(std::make_unique<QSettings>());
    window.show();
    const QString video = videoArgument(QCoreApplication::arguments());
    // Waits for the event loop, since opening a video runs the whole analysis.
    if (!video.isEmpty())
        QTimer::singleShot(0, &window, [&window, video] { window.openVideo(video); });
    return app.exec();
}
