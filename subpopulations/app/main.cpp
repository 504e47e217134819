#include "vPrincipal.h"

#include "terminal_options.h"

#include <QApplication>

#include <iostream>

int main(int argc, char* argv[]) {
    if (kestrin::common::answerTerminalOption(
            argc, argv, "KestrinSubPopulations2",
            "Opens Kestrin data files in a window, clusters their cells into subpopulations\nand "
            "classifies the cells of test samples.",
            std::cout))
        return 0;
    QApplication app(argc, argv);
    subpop::vPrincipal window;
    window.show();
    return app.exec();
}
