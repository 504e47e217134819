#include "annotated_video.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

namespace kestrin {
namespace {

const std::vector<Contour> noContours;

cv::Mat paddedTo(const cv::Mat& picture, cv::Size size) {
    if (picture.size() == size)
        return picture;
    cv::Mat padded;
    cv::copyMakeBorder(picture, padded, 0, size.height - picture.rows, 0, size.width - picture.cols,
                       cv::BORDER_CONSTANT, cv::Scalar::all(0));
    return padded;
}

bool writeFrames(const std::string& file, const AnnotatedVideoInput& in) {
    const cv::Size size = annotatedVideoSize(in.frameSize);
    cv::VideoWriter writer;
    if (!writer.open(file, cv::CAP_FFMPEG, kAnnotatedVideoFourcc, static_cast<double>(in.fps), size,
                     true))
        return false;
    for (std::size_t k = 0; k < in.frames.size(); ++k) {
        const auto& detections = k < in.frameContours.size() ? in.frameContours[k] : noContours;
        writer.write(paddedTo(drawOverlays(in.frames[k], detections, static_cast<int>(k), in.tracks,
                                           in.trackParameters, in.overlay),
                              size));
    }
    writer.release();
    return true;
}

} // namespace

cv::Size annotatedVideoSize(cv::Size frameSize) {
    return {frameSize.width + frameSize.width % 2, frameSize.height + frameSize.height % 2};
}

VideoReadBack readBack(const std::string& path, cv::Size expectedSize) {
    VideoReadBack result;
    cv::VideoCapture capture;
    if (!capture.open(path, cv::CAP_FFMPEG))
        return result;
    cv::Mat frame;
    while (capture.read(frame)) {
        result.allOfSize = result.allOfSize && frame.size() == expectedSize;
        ++result.frames;
    }
    return result;
}

bool encodeAnnotatedVideo(const std::string& file, const AnnotatedVideoInput& input) {
    if (input.frames.empty() || !writeFrames(file, input))
        return false;
    // The encoder reports no write errors, so the file counts as written only when it
    // reads back whole.
    const VideoReadBack written = readBack(file, annotatedVideoSize(input.frameSize));
    return written.frames == static_cast<int>(input.frames.size()) && written.allOfSize;
}

} // namespace kestrin
