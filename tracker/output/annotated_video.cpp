#include "annotated_video.h"

#include "result_file.h"

#include <opencv2/videoio.hpp>

namespace kestrin {
namespace {

const std::vector<Contour> noContours;

bool writeFrames(const std::string& file, const AnnotatedVideoInput& in) {
    cv::VideoWriter writer;
    if (!writer.open(file, cv::CAP_FFMPEG, annotatedVideoFourcc, static_cast<double>(in.fps),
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

int countReadableFrames(const std::string& path, cv::Size size, bool* allOfSize) {
    cv::VideoCapture capture;
    if (!capture.open(path, cv::CAP_FFMPEG))
        return -1;
    int count = 0;
    cv::Mat frame;
    while (capture.read(frame)) {
        if (frame.size() != size && allOfSize)
            *allOfSize = false;
        ++count;
    }
    return count;
}

bool writeAnnotatedVideo(const std::string& path, const AnnotatedVideoInput& input) {
    if (input.frames.empty())
        return false;
    const std::string temporary = createTemporaryBeside(path);
    if (temporary.empty())
        return false;
    // The encoder reports no write errors, so the file counts as written only when it
    // reads back whole.
    bool allOfSize = true;
    const bool complete = writeFrames(temporary, input) &&
                          countReadableFrames(temporary, input.frameSize, &allOfSize) ==
                              static_cast<int>(input.frames.size()) &&
                          allOfSize;
    if (!complete) {
        discardTemporary(temporary);
        return false;
    }
    return commitTemporary(temporary, path);
}

} // namespace kestrin
