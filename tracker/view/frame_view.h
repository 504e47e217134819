#pragma once

#include <QImage>

#include <opencv2/core.hpp>

namespace kestrin {

// An 8-bit BGR matrix as an RGB888 copy in true colours; an 8-bit grey matrix as an
// Indexed8 image with a grey colour table that shares the matrix's data (copy it before the
// matrix changes); a null image for any other type.
QImage frameToImage(const cv::Mat& frame);

// The picture shown for an annotated frame: a detached copy of its (0, 0, width, height)
// rectangle.
QImage framePicture(const cv::Mat& annotatedFrame, int width, int height);

} // namespace kestrin
