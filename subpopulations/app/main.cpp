#include "vPrincipal.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    subpop::vPrincipal window;
    window.show();
    return app.exec();
}
