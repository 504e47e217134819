/*
 * Turns OpenCV matrices into Qt images: frameToImage wraps the pixels by matrix type, and
 * framePicture detaches its result from them.
 */
#include "frame_view.h"

#include <QVector>

namespace kestrin {
namespace {

QVector<QRgb> greyTable() {
    QVector<QRgb> table(256);
    for (int i = 0; i < 256; ++i)
        table[i] = qRgb(i, i, i);
    return table;
}

} // namespace

QImage frameToImage(const cv::Mat& frame) {
    // Rows may be padded, so QImage needs the matrix's real row step.
    const auto stride = static_cast<int>(frame.step);
    if (frame.type() == CV_8UC3) {
        const QImage wrapped(frame.data, frame.cols, frame.rows, stride, QImage::Format_RGB888);
        // rgbSwapped builds a new image, so this result outlives the frame's data.
        return wrapped.rgbSwapped();
    }
    if (frame.type() == CV_8UC1) {
        QImage wrapped(frame.data, frame.cols, frame.rows, stride, QImage::Format_Indexed8);
        wrapped.setColorTable(greyTable());
        return wrapped;
    }
    return QImage();
}

QImage framePicture(const cv::Mat& annotatedFrame, int width, int height) {
    return frameToImage(annotatedFrame).copy(0, 0, width, height);
}

} // namespace kestrin
