#include "vPrincipal.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    vPrincipal window;
    window.show();
    return app.exec();
}
