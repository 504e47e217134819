#include "frames.h"

#include <opencv2/imgproc.hpp>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <limits>

// OpenCV 4.6's FFmpeg backend gives every decoder as many threads as sysconf reports CPUs
// online, and has no setting for it. FFmpeg's frame threads decode a damaged stream (an MPEG-4
// or H.264 one with broken frames) differently from run to run, by how the threads happen to be
// scheduled, so the frames of one file would depend on the machine's load and CPU count. The
// backend is therefore told of one CPU: its decoders run on the thread that reads, which gives
// the same frames every time. Every other caller gets the real answer.
extern "C" long __sysconf(int name); // glibc's own, which sysconf forwards to

// Not instrumented: ThreadSanitizer's runtime asks sysconf before it is ready.
extern "C" __attribute__((no_sanitize("thread"))) long sysconf(int name) {
    if (name == _SC_NPROCESSORS_ONLN) {
        Dl_info caller;
        if (dladdr(__builtin_return_address(0), &caller) != 0 && caller.dli_fname &&
            std::strstr(caller.dli_fname, "libopencv_videoio") != nullptr)
            return 1;
    }
    return __sysconf(name);
}

namespace {

// What FFmpeg reported while this thread decodes one frame.
struct DecodeWatch {
    int errors = 0;
    cv::Size picture; // of the last picture the decoder gave; empty: none
};
// Null while no frame is being decoded on this thread. The decoders run on the reading thread
// (see sysconf above), so what they report belongs to that thread's capture.
thread_local DecodeWatch* decodeWatch = nullptr;

} // namespace

// OpenCV 4.6 makes every frame of the size the stream's header gives and converts each
// picture as if it had the size of the first: a damaged stream whose later pictures are coded
// at another size is read from memory the decoder never wrote. The program takes FFmpeg's
// call that hands out a picture, to see each picture's size before OpenCV converts it.
extern "C" int avcodec_receive_frame(AVCodecContext* context, AVFrame* picture) {
    using Receive = int (*)(AVCodecContext*, AVFrame*);
    static const auto receive =
        reinterpret_cast<Receive>(dlsym(RTLD_NEXT, "avcodec_receive_frame"));
    if (!receive)
        return AVERROR(ENOSYS);
    const int result = receive(context, picture);
    if (result >= 0 && decodeWatch)
        decodeWatch->picture = cv::Size(picture->width, picture->height);
    return result;
}

namespace kestrin {

namespace {

// FFmpeg's messages are not the tool's to print; the errors among them mark the frame being
// decoded as damaged.
void takeFfmpegMessage(void*, int level, const char*, std::va_list) {
    if (level <= AV_LOG_ERROR && decodeWatch)
        ++decodeWatch->errors;
}

// Truncates a reported property toward zero without leaving the range of int.
int truncateToInt(double value) {
    if (std::isnan(value))
        return 0;
    constexpr double lowest = std::numeric_limits<int>::min();
    constexpr double highest = std::numeric_limits<int>::max();
    if (value <= lowest)
        return std::numeric_limits<int>::min();
    if (value >= highest)
        return std::numeric_limits<int>::max();
    return static_cast<int>(value);
}

// Whether the frame's pixels belong to this matrix alone, laid out as a fresh copy would be:
// the capture then keeps no reference to them and they can be stored as they are.
bool ownsItsPixels(const cv::Mat& frame) {
    return frame.u != nullptr && frame.u->refcount == 1 && frame.data == frame.datastart &&
           frame.isContinuous();
}

// Whether the first picture of the file's video stream, as FFmpeg decodes it, has the size the
// stream's header gives (true too when FFmpeg finds no picture). OpenCV 4.6 makes its frames
// the header's size but fills them from a buffer of the decoded picture's size: a header that
// claims a larger frame than the stream codes would have it read past that buffer.
bool firstPictureHasHeaderSize(const std::string& path) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return true;
    AVCodecContext* decoder = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* picture = av_frame_alloc();
    bool same = true;
    const int stream = avformat_find_stream_info(format, nullptr) < 0
                           ? -1
                           : av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodecParameters* header = stream >= 0 ? format->streams[stream]->codecpar : nullptr;
    const AVCodec* codec = header ? avcodec_find_decoder(header->codec_id) : nullptr;
    if (codec && packet && picture && (decoder = avcodec_alloc_context3(codec)) &&
        avcodec_parameters_to_context(decoder, header) >= 0) {
        decoder->thread_count = 1;
        bool done = avcodec_open2(decoder, codec, nullptr) < 0;
        for (int packets = 0; !done && packets < 64 && av_read_frame(format, packet) >= 0;
             ++packets) {
            if (packet->stream_index == stream && avcodec_send_packet(decoder, packet) >= 0 &&
                avcodec_receive_frame(decoder, picture) >= 0) {
                done = true;
                same = picture->width == header->width && picture->height == header->height;
            }
            av_packet_unref(packet);
        }
    }
    av_frame_free(&picture);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    return same;
}

// The size of the pictures the capture's stream codes, as its header gives it: the frames'
// size, turned back when the backend turns them upright.
cv::Size headerSizeOf(cv::VideoCapture& capture) {
    const cv::Size frame(truncateToInt(capture.get(cv::CAP_PROP_FRAME_WIDTH)),
                         truncateToInt(capture.get(cv::CAP_PROP_FRAME_HEIGHT)));
    const bool turned = capture.get(cv::CAP_PROP_ORIENTATION_AUTO) != 0.0 &&
                        truncateToInt(capture.get(cv::CAP_PROP_ORIENTATION_META)) % 180 != 0;
    return turned ? cv::Size(frame.height, frame.width) : frame;
}

} // namespace

cv::Mat storedFrameOf(cv::Mat&& decoded) {
    if (decoded.empty())
        return {};
    cv::Mat eightBit;
    if (decoded.depth() == CV_8U)
        eightBit = std::move(decoded);
    else if (decoded.depth() == CV_16U)
        decoded.convertTo(eightBit, CV_8U, 1.0 / 256.0);
    else
        return {};

    cv::Mat stored;
    switch (eightBit.channels()) {
    case 1:
        cv::merge(std::vector<cv::Mat>{eightBit, eightBit, eightBit}, stored);
        break;
    case 3:
        if (ownsItsPixels(eightBit))
            return eightBit;
        eightBit.copyTo(stored);
        break;
    case 4:
        cv::cvtColor(eightBit, stored, cv::COLOR_BGRA2BGR);
        break;
    default:
        return {};
    }
    return stored;
}

bool continuesRun(const cv::Mat& stored, const cv::Mat& firstOfRun, cv::Size coded) {
    return !stored.empty() && (firstOfRun.empty() || stored.size() == firstOfRun.size()) &&
           (coded.empty() || stored.size() == coded);
}

cv::Size codedSizeOf(const std::vector<cv::Size>& codedSizes, int frame) {
    return frame >= 0 && frame < static_cast<int>(codedSizes.size())
               ? codedSizes[static_cast<std::size_t>(frame)]
               : cv::Size();
}

void takeFfmpegMessages() {
    av_log_set_callback(takeFfmpegMessage);
}

DecodedFrame decodeNextFrame(cv::VideoCapture& capture) {
    takeFfmpegMessages();
    DecodedFrame decoded;
    DecodeWatch watch;
    DecodeWatch* const outer = decodeWatch;
    decodeWatch = &watch;
    bool outOfMemory = false;
    try {
        if (capture.grab()) {
            decoded.otherSize = !watch.picture.empty() && watch.picture != headerSizeOf(capture);
            if (!decoded.otherSize)
                capture.retrieve(decoded.frame);
        }
    } catch (const cv::Exception& e) {
        outOfMemory = e.code == cv::Error::StsNoMem;
        decoded.frame.release();
    }
    decodeWatch = outer;
    if (outOfMemory)
        throw DecoderOutOfMemory();
    decoded.damaged = watch.errors > 0;
    return decoded;
}

cv::Mat readNextFrame(cv::VideoCapture& capture) {
    return decodeNextFrame(capture).frame;
}

void seekToFrame(cv::VideoCapture& capture, int frame) {
    // A backend that cannot seek leaves the position where it was; nothing is reported.
    try {
        capture.set(cv::CAP_PROP_POS_FRAMES, frame < 0 ? 0 : frame);
    } catch (const cv::Exception&) {
    }
}

bool openVideo(cv::VideoCapture& capture, const std::string& path) {
    takeFfmpegMessages();
    for (const int backend : {cv::CAP_FFMPEG, cv::CAP_OPENCV_MJPEG}) {
        try {
            const bool opened = capture.open(path, backend);
            takeFfmpegMessages();
            if (opened && (backend != cv::CAP_FFMPEG || firstPictureHasHeaderSize(path)))
                return true;
        } catch (const cv::Exception&) {
        }
    }
    capture.release();
    return false;
}

VideoInfo readVideoInfo(cv::VideoCapture& capture, const std::string& path) {
    VideoInfo info;
    info.path = path;
    if (!capture.isOpened())
        return info;
    info.width = truncateToInt(capture.get(cv::CAP_PROP_FRAME_WIDTH));
    info.height = truncateToInt(capture.get(cv::CAP_PROP_FRAME_HEIGHT));
    info.reportedFps = capture.get(cv::CAP_PROP_FPS);
    info.fps = truncateToInt(info.reportedFps);
    info.frameCount = truncateToInt(capture.get(cv::CAP_PROP_FRAME_COUNT));
    return info;
}

bool farShortOfPromise(int frames, int promised) {
    const int missing = promised - frames;
    return missing >= 2 && missing * 20 > promised;
}

std::vector<cv::Mat> readFrames(cv::VideoCapture& capture, int initialFrame,
                                const std::function<void(int frame)>& progress,
                                const std::vector<cv::Size>& codedSizes, DecodeDamage* damage) {
    std::vector<cv::Mat> frames;
    if (damage)
        *damage = {};
    if (!capture.isOpened())
        return frames;
    seekToFrame(capture, initialFrame);
    while (static_cast<int>(frames.size()) < kMaxStoredFrames && capture.isOpened()) {
        DecodedFrame decoded = decodeNextFrame(capture);
        cv::Mat stored = storedFrameOf(std::move(decoded.frame));
        if (!continuesRun(stored, frames.empty() ? cv::Mat() : frames.front(),
                          codedSizeOf(codedSizes, static_cast<int>(frames.size())))) {
            if (damage) {
                damage->endedOnDamage = decoded.damaged;
                damage->endedOnOtherSize = decoded.otherSize;
            }
            break;
        }
        if (decoded.damaged && damage)
            damage->frames.push_back(static_cast<int>(frames.size()));
        frames.push_back(std::move(stored));
        if (progress)
            progress(static_cast<int>(frames.size()) - 1);
    }
    return frames;
}

} // namespace kestrin
