#pragma once

#include <opencv2/core.hpp>

namespace kestrin {

// What FFmpeg reported on one thread while a DecoderWatch was alive there.
struct DecoderReport {
    int errors = 0; // log messages at error level or worse
};

// Collects what FFmpeg reports on the calling thread into `report` for as long as it lives.
// VideoSource's decoders run on the thread that reads, so what a read reports belongs to the
// video read on that thread. The innermost watch collects.
class DecoderWatch {
public:
    explicit DecoderWatch(DecoderReport& report);
    ~DecoderWatch();
    DecoderWatch(const DecoderWatch&) = delete;
    DecoderWatch& operator=(const DecoderWatch&) = delete;

private:
    DecoderReport* outer_;
};

// Routes FFmpeg's log messages away from standard error, to the watches. Called before every
// open and read: OpenCV puts its own routing in place while opening a capture of its own when
// OPENCV_FFMPEG_LOGLEVEL or OPENCV_FFMPEG_DEBUG is set.
void takeFfmpegMessages();

} // namespace kestrin
