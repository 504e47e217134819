// 200 add - apply - remove cycles in the real analyser window on the offscreen platform,
// with the memory after the first cycle and after the last.
//   soak_analyser [cycles]
#include "memory.h"
#include "vPrincipal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

// 120 cells in three groups of speeds, as the tracker writes them.
QString writeSample(const QString& folder) {
    const QString path = QDir(folder).filePath("reference.dat");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("120\r\n");
    for (int i = 0; i < 120; ++i) {
        const double vcl = 15.0 + 35.0 * (i % 3) + 0.25 * i;
        char line[160];
        std::snprintf(line, sizeof line, "%d\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t\r\n",
                      i + 1, vcl, 0.8 * vcl, 0.6 * vcl, 60.0 + i % 7, 75.0 + i % 5, 80.0 + i % 3,
                      1.0 + 0.1 * (i % 10), 4.0 + i % 6);
        file.write(line);
    }
    return path;
}

// A click, then the events it posted (layout requests, repaints) are handled, as the
// event loop does between two clicks of a user.
void click(subpop::vPrincipal& w, const char* name) {
    w.findChild<QAbstractButton*>(name)->click();
    QCoreApplication::processEvents();
}

bool cycle(subpop::vPrincipal& w) {
    click(w, "cargar");
    if (w.analyserState().referenceCount != 1)
        return false;
    click(w, "todo");
    click(w, "aplicar");
    if (w.analyserState().clustering.clusterCount < 1)
        return false;
    click(w, "removeR");
    return w.analyserState().referenceCount == 0;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const int cycles = argc > 1 ? std::atoi(argv[1]) : 200;
    QApplication application(argc, argv);
    QTemporaryDir folder;
    const QString sample = writeSample(folder.path());
    QStringList messages;
    subpop::Dialogs dialogs;
    dialogs.openFileName = [&](QWidget*, const QString&, const QString&, const QString&) {
        return sample;
    };
    dialogs.saveFileName = [](QWidget*, const QString&, const QString&, const QString&) {
        return QString();
    };
    dialogs.message = [&](const QString& text) { messages << text; };
    subpop::vPrincipal window(dialogs);
    window.show();

    if (!soak::measureCycles("analyser add-apply-remove", cycles,
                             [&](int) { return cycle(window); }))
        return 1;
    if (!messages.isEmpty())
        std::printf("messages: %s\n", messages.join(" | ").toUtf8().constData());
    return messages.isEmpty() ? 0 : 1;
}
