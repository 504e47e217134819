#include "vPrincipal.h"

#include "terminal_options.h"

#include <QApplication>

#include <iostream>

int main(int argc, char* argv[]) {
    if (kestrin::common::answerTerminalOption(
            argc, argv, "Kestrin",
            "Opens a microscope video of a sperm sample in a window, tracks its cells, "
            "measures\nthe kinematics of every track, classifies them and saves the results.",
            std::cout))
        return 0;
    QApplication app(argc, argv);
    vPrincipal window;
    window.show();
    return app.exec();
}
