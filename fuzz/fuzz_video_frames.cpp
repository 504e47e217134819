// Fuzzes frame acquisition: the input bytes become a video file, which is opened the way
// the tracker's load flow opens it (openVideo); the properties and the stored frames must then hold
// what the analysis relies on, whatever the backend made of the file:
//  - a capture that does not open gives zero properties and no frames;
//  - at most kMaxStoredFrames frames, each a non-empty, continuous 8-bit BGR image of
//    the first frame's size that owns its pixels alone (no buffer shared with the
//    capture or with another stored frame);
//  - reading again from a later initial frame (a seek on whatever the file holds) keeps
//    the same rules;
//  - a frame stream with two or three decoders (segments where the codec allows them, their
//    seeks checked as they go) gives exactly the frames read one after another.
#include "frame_stream.h"
#include "fuzz_input_file.h"
#include "video_reader.h"

#include <opencv2/core/utils/logger.hpp>

#include <cstdlib>
#include <set>

namespace {

void checkStoredFrames(const std::vector<cv::Mat>& frames) {
    if (frames.size() > static_cast<std::size_t>(kestrin::kMaxStoredFrames))
        fuzzing::fail("more than kMaxStoredFrames frames stored");
    std::set<const uchar*> pixelBuffers;
    for (const cv::Mat& frame : frames) {
        // A frame whose three channels are equal in every pixel is kept as one grey plane.
        if (frame.empty() || (frame.type() != CV_8UC3 && frame.type() != CV_8UC1) ||
            frame.dims != 2)
            fuzzing::fail("a stored frame is not a non-empty 8-bit grey or 3-channel image");
        if (frame.size() != frames.front().size())
            fuzzing::fail("stored frames differ in size");
        if (!frame.isContinuous() || !frame.u || frame.u->refcount != 1)
            fuzzing::fail("a stored frame does not own its pixels alone");
        if (!pixelBuffers.insert(frame.datastart).second)
            fuzzing::fail("two stored frames share their pixels");
    }
}

void checkClosed(kestrin::VideoSource& capture, const std::string& path) {
    const kestrin::VideoInfo info = kestrin::readVideoInfo(capture, path);
    if (info.width || info.height || info.fps || info.frameCount || info.path != path)
        fuzzing::fail("a closed capture reported properties");
    if (!kestrin::readFrames(capture, 0).empty())
        fuzzing::fail("a closed capture gave frames");
}

void checkStreamedAsRead(const std::string& path, const kestrin::VideoInfo& info,
                         const std::vector<cv::Mat>& frames) {
    for (const int decoders : {2, 3}) {
        kestrin::VideoSource capture;
        if (!kestrin::openVideo(capture, path))
            fuzzing::fail("the video did not open a second time");
        kestrin::StreamSource source;
        source.path = path;
        source.promisedFrames = info.frameCount;
        source.segments = kestrin::decodeSegmentsFor(capture, info.frameCount, decoders);
        kestrin::FrameStore store(kestrin::kMaxStoredFrames);
        {
            kestrin::FrameStream stream(capture, source, store);
            stream.finish();
        }
        const std::vector<cv::Mat> streamed = store.takeFrames();
        checkStoredFrames(streamed);
        if (streamed.size() != frames.size())
            fuzzing::fail("a frame stream gave another number of frames than the reader");
        for (std::size_t k = 0; k < frames.size(); ++k) {
            if (streamed[k].size() != frames[k].size() ||
                cv::norm(streamed[k], frames[k], cv::NORM_INF) != 0.0)
                fuzzing::fail("a frame stream gave another frame than the reader");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    ::setenv("OPENCV_FFMPEG_LOGLEVEL", "-8", 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = fuzzing::writeInputFile(data, size, ".avi");
    kestrin::VideoSource capture;
    if (!kestrin::openVideo(capture, path)) {
        if (capture.isOpened())
            fuzzing::fail("openVideo refused a file but left the capture open");
        checkClosed(capture, path);
        return 0;
    }
    const kestrin::VideoInfo info = kestrin::readVideoInfo(capture, path);
    if (info.path != path)
        fuzzing::fail("the video path was not kept as given");

    const std::vector<cv::Mat> frames = kestrin::readFrames(capture, 0);
    checkStoredFrames(frames);
    checkStreamedAsRead(path, info, frames);
    if (frames.size() < 2)
        return 0;
    const int later = static_cast<int>(frames.size()) / 2;
    const std::vector<cv::Mat> again = kestrin::readFrames(capture, later);
    checkStoredFrames(again);
    return 0;
}
