#include "annotated_video.h"

#include <opencv2/videoio.hpp>

namespace kestrin {
namespace {

const std::vector<Contour> noContours;

bool writeFrames(const std::string& file, const AnnotatedVideoInput& in) {
    cv::VideoWriter writer;
    if (!writer.open(file, cv::CAP_FFMPEG, kAnnotatedVideoFourcc, static_cast<double>(in.fps),
                     in.frameSize, true))
        return false;
    for (std::size_t k = 0; k < in.frames.size(); ++k) {
        const auto& detections = k < in.frameContours.size() ? in.frameContours[k] : noContours;
        writer.write(drawOverlays(in.frames[k], detections, static_cast<int>(k), in.tracks,
                                  in.trackParameters, in.overlay));
    }
    writer.release();
    return true;
}

} // namespace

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
    const VideoReadBack written = readBack(file, input.frameSize);
    return written.frames == static_cast<int>(input.frames.size()) && written.allOfSize;
}

} // namespace kestrin
