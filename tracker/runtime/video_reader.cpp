/*
 * Opens videos and turns them into stored frames, keeping decoder trouble apart from the plain end
 * of a file. openVideo picks the backend, readVideoInfo converts the reported properties to int,
 * and readFrames seeks once and then calls decodeNextFrame until the run ends or is full. OpenCV
 * exceptions caught here become an empty frame, a failed open or an ignored seek; running out of
 * memory while decoding is the exception and reaches the caller as DecoderOutOfMemory.
 */
#include "video_reader.h"

#include "ffmpeg_hooks.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cmath>
#include <limits>

namespace kestrin {

namespace {

// Truncates a reported property toward zero without leaving the range of int.
int truncateToInt(double value) {
    // Converting NaN or an out-of-range double to int is undefined, so those are settled before
    // the cast. An ordinary value just loses its fraction: 29.97 becomes 29.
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

// Whether the first picture of the file's video stream, as FFmpeg decodes it, has the size the
// stream's header gives (true too when FFmpeg finds no picture). OpenCV 4.6 makes its frames
// the header's size but fills them from a buffer of the decoded picture's size: a header that
// claims a larger frame than the stream codes would have it read past that buffer.
bool firstPictureHasHeaderSize(const std::string& path) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return true;
    // Everything starts as null and is freed at the end whichever step failed, since FFmpeg's free
    // functions accept a pointer to null.
    AVCodecContext* decoder = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* picture = av_frame_alloc();
    bool same = true;
    const int stream = avformat_find_stream_info(format, nullptr) < 0
                           ? -1
                           : av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // A negative stream index, from failed probing or a file without video, leaves header and
    // codec null, so decoding is skipped and same stays true.
    const AVCodecParameters* header = stream >= 0 ? format->streams[stream]->codecpar : nullptr;
    const AVCodec* codec = header ? avcodec_find_decoder(header->codec_id) : nullptr;
    if (codec && packet && picture && (decoder = avcodec_alloc_context3(codec)) &&
        avcodec_parameters_to_context(decoder, header) >= 0) {
        // With frame threading a decoder holds back its first pictures until several packets are
        // in, which would use up more of the packet limit below.
        decoder->thread_count = 1;
        bool done = avcodec_open2(decoder, codec, nullptr) < 0;
        // The limit of 64 counts the packets of other streams too, so a file that yields no
        // picture cannot be read to its end here.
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

} // namespace

DecodedFrame decodeNextFrame(VideoSource& capture) {
    takeFfmpegMessages();
    DecodedFrame decoded;
    DecoderReport report;
    bool outOfMemory = false;
    {
        // The watch lives only in this inner block, so it has ended before the report is read and
        // before anything is thrown.
        const DecoderWatch watch(report);
        try {
            if (capture.grab()) {
                const cv::Size picture = capture.grabbedPictureSize();
                // An unknown picture size is not taken as a mismatch. On a real one retrieve is
                // skipped, so the frame stays empty and otherSize tells why.
                decoded.otherSize = !picture.empty() && picture != capture.headerSize();
                if (!decoded.otherSize)
                    capture.retrieve(decoded.frame);
            }
        } catch (const cv::Exception& e) {
            // Only lack of memory is remembered and thrown below; after another OpenCV error the
            // caller sees an empty frame, as at the end of the file.
            outOfMemory = e.code == cv::Error::StsNoMem;
            decoded.frame.release();
        }
    }
    if (outOfMemory)
        throw DecoderOutOfMemory();
    decoded.damaged = report.errors > 0;
    return decoded;
}

cv::Mat readNextFrame(VideoSource& capture) {
    return decodeNextFrame(capture).frame;
}

void seekToFrame(VideoSource& capture, int frame) {
    // A backend that cannot seek leaves the position where it was; nothing is reported.
    try {
        capture.seek(frame < 0 ? 0 : frame);
    } catch (const cv::Exception&) {
    }
}

bool openVideo(VideoSource& capture, const std::string& path) {
    takeFfmpegMessages();
    // FFmpeg is tried first. The try block is inside the loop, so a backend that throws, like one
    // that fails to open or does not pass the size check, just leads on to the next.
    for (const VideoBackend backend : {VideoBackend::Ffmpeg, VideoBackend::OpenCvMjpeg}) {
        try {
            const bool opened = capture.open(path, backend);
            takeFfmpegMessages();
            if (opened && (backend != VideoBackend::Ffmpeg || firstPictureHasHeaderSize(path)))
                return true;
        } catch (const cv::Exception&) {
        }
    }
    capture.release();
    return false;
}

VideoInfo readVideoInfo(VideoSource& capture, const std::string& path) {
    VideoInfo info;
    info.path = path;
    // A closed capture gives an info in which only the path has been set.
    if (!capture.isOpened())
        return info;
    info.width = truncateToInt(capture.width());
    info.height = truncateToInt(capture.height());
    info.reportedFps = capture.fps();
    info.fps = truncateToInt(info.reportedFps);
    info.frameCount = truncateToInt(capture.frameCount());
    return info;
}

std::vector<cv::Mat> readFrames(VideoSource& capture, int initialFrame,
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
        // Only the frame is moved out; the damaged and otherSize flags are still read below.
        cv::Mat stored = storedFrameOf(std::move(decoded.frame));
        // The first frame is compared with an empty Mat, as there is no earlier one. A frame that
        // does not continue the run is not stored, and its flags record how the run ended.
        if (!continuesRun(stored, frames.empty() ? cv::Mat() : frames.front(),
                          codedSizeOf(codedSizes, static_cast<int>(frames.size())))) {
            if (damage) {
                damage->endedOnDamage = decoded.damaged;
                damage->endedOnOtherSize = decoded.otherSize;
            }
            break;
        }
        // Indices count from the start of the run, not of the file: after a seek to 100, damage in
        // file frame 103 is recorded as 3. The size is read before push_back, so it is this
        // frame's own index.
        if (decoded.damaged && damage)
            damage->frames.push_back(static_cast<int>(frames.size()));
        frames.push_back(std::move(stored));
        if (progress)
            progress(static_cast<int>(frames.size()) - 1);
    }
    return frames;
}

} // namespace kestrin
