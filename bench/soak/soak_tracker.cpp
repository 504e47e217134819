// 200 load - apply - delete - save cycles in the real tracker window on the offscreen
// platform, with the memory after the first cycle and after the last.
//   soak_tracker [cycles]
#include "memory.h"
#include "vPrincipal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QSlider>
#include <QTemporaryDir>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <cstdio>
#include <cstdlib>

namespace {

// 30 frames of three bright cells moving at 2, 3 and 4 pixels per frame.
std::string writeSample(const QString& folder) {
    const std::string path = QDir(folder).filePath("sample.avi").toStdString();
    const cv::Size size(160, 120);
    cv::VideoWriter writer(path, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25, size);
    for (int k = 0; k < 30; ++k) {
        cv::Mat frame(size, CV_8UC3, cv::Scalar::all(20));
        for (int cell = 0; cell < 3; ++cell)
            cv::circle(frame, cv::Point(20 + (2 + cell) * k, (1 + cell) * 30), 4,
                       cv::Scalar::all(220), cv::FILLED);
        writer << frame;
    }
    return path;
}

// A click, then the events it posted (layout requests, repaints) are handled, as the
// event loop does between two clicks of a user.
void click(vPrincipal& w, const char* name) {
    w.findChild<QAbstractButton*>(name)->click();
    QCoreApplication::processEvents();
}

// One cycle; false when a step did not do what it should.
bool cycle(vPrincipal& w, int index) {
    click(w, "botonCargar");
    if (w.storedFrames().empty())
        return false;
    // A settings change enables Apply; the threshold alternates so that every Apply
    // really runs.
    w.findChild<QSlider*>("umbralbinarizacion")->setValue(index % 2 ? 21 : 20);
    click(w, "aplicar1");
    const std::size_t tracks = w.trackingResult().tracks.size();
    if (!w.findChild<QAbstractButton*>("showindividual")->isChecked())
        click(w, "showindividual");
    click(w, "boton_borrar");
    if (tracks == 0 || w.trackingResult().tracks.size() != tracks - 1)
        return false;
    click(w, "botonGuardar");
    return true;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const int cycles = argc > 1 ? std::atoi(argv[1]) : 200;
    QApplication application(argc, argv);
    QTemporaryDir folder;
    const QString video = QString::fromStdString(writeSample(folder.path()));
    QStringList messages;
    Dialogs dialogs;
    dialogs.openFileName = [&](QWidget*, const QString&, const QString&, const QString&) {
        return video;
    };
    dialogs.message = [&](const QString& text) { messages << text; };
    vPrincipal window(dialogs, folder.path());
    window.show();

    if (!soak::measureCycles("tracker load-apply-delete-save", cycles,
                             [&](int i) { return cycle(window, i); }))
        return 1;
    if (!messages.isEmpty())
        std::printf("messages: %s\n", messages.join(" | ").toUtf8().constData());
    return messages.isEmpty() ? 0 : 1;
}
