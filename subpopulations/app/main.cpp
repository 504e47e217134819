/*
 * Starts the subpopulations program: answers terminal options, shows the window, and listens on
 * the standard input when the raise option was given.
 */
#include "raise_on_input.h"
#include "raise_request.h"
#include "vPrincipal.h"

#include "terminal_options.h"

#include <QApplication>

#include <iostream>

#include <unistd.h>

int main(int argc, char* argv[]) {
    // Comes before QApplication, so that an answered option ends the program without needing a
    // display.
    if (kestrin::common::answerTerminalOption(
            argc, argv, "KestrinSubPopulations2",
            "Opens Kestrin data files in a window, clusters their cells into subpopulations\nand "
            "classifies the cells of test samples.",
            std::cout))
        return 0;
    QApplication app(argc, argv);
    subpop::vPrincipal window;
    window.show();
    // Started by the tracker, which asks for the window on the standard input.
    if (app.arguments().contains(kestrin::common::kRaiseOnInputOption)) {
        // Owned by app, its QObject parent, so nothing deletes it here.
        auto* input = new subpop::RaiseOnInput(STDIN_FILENO, &window, &app);
        QObject::connect(input, &subpop::RaiseOnInput::referenceFileRequested, &window,
                         &subpop::vPrincipal::addReferenceFromTracker);
    }
    return app.exec();
}
