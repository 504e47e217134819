#include "annotated_video.h"

#include "executor.h"
#include "text_format.h"

#include "raw_video_writer.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
}

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>

namespace kestrin {
namespace {

const std::vector<Contour> noContours;

// The frames with their overlays, drawn and converted to I420 ahead of the writer and handed
// out in order. Each painter draws into a picture of the video's size of its own, reused from
// frame to frame; the pictures start black, so the padding of an odd side stays black. In
// turn, one painter on the calling thread serves every frame through one slot. In parallel,
// `painters` threads take the frames in turns (painter i frames i, i + painters, ...) and
// convert them into a ring of slots, up to the ring's size ahead of the frame handed out:
// whole frames each, so that the bytes do not depend on how many paint.
class FramesAhead {
public:
    FramesAhead(const AnnotatedVideoInput& in, unsigned painters)
        : in_(in), size_(annotatedVideoSize(in.frameSize)), painters_(painters),
          ring_(painters == 0 ? 1 : std::max<std::size_t>(kAhead, painters + 2)),
          slots_(ring_, std::vector<std::uint8_t>(i420FrameBytes(size_))),
          slotFrame_(ring_, kNone) {
        const cv::Rect frameArea(cv::Point(0, 0), in.frameSize);
        for (unsigned i = 0; i < std::max(painters_, 1u); ++i) {
            Painter painter{alignedBgrPicture(size_), {}, std::make_unique<I420Converter>(size_)};
            painter.frameArea = painter.picture(frameArea);
            painterOf_.push_back(std::move(painter));
        }
        for (unsigned i = 0; i < painters_; ++i)
            group_.run([this, i] { paintAll(i); });
    }
    ~FramesAhead() {
        if (painters_ == 0)
            return;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        group_.join();
    }
    FramesAhead(const FramesAhead&) = delete;
    FramesAhead& operator=(const FramesAhead&) = delete;

    // Frame k (0, 1, 2 ... in turn) as I420, or null when it could not be converted; the
    // slot of frame k - 1 may be painted on again.
    const std::uint8_t* next(std::size_t k) {
        if (painters_ == 0)
            return paint(0, k) ? slots_[0].data() : nullptr;
        std::unique_lock<std::mutex> lock(mutex_);
        handedOut_ = k;
        changed_.notify_all();
        changed_.wait(lock, [&] { return slotFrame_[k % ring_] == k || error_ || failed_; });
        if (error_)
            std::rethrow_exception(error_);
        return slotFrame_[k % ring_] == k ? slots_[k % ring_].data() : nullptr;
    }

private:
    static constexpr std::size_t kAhead = 4;
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    struct Painter {
        cv::Mat picture;
        cv::Mat frameArea; // the frame's part of the picture
        std::unique_ptr<I420Converter> converter;
    };

    bool paint(unsigned painter, std::size_t k) {
        Painter& p = painterOf_[painter];
        const auto& detections = k < in_.frameContours.size() ? in_.frameContours[k] : noContours;
        drawOverlaysInto(p.frameArea, in_.frames[k], detections, static_cast<int>(k), in_.tracks,
                         in_.trackParameters, in_.overlay);
        return p.converter->convert(p.picture, slots_[k % ring_].data());
    }

    void paintAll(unsigned painter) {
        try {
            for (std::size_t k = painter; k < in_.frames.size(); k += painters_) {
                {
                    std::unique_lock<std::mutex> lock(mutex_);
                    changed_.wait(lock, [&] { return stop_ || k < handedOut_ + ring_; });
                    if (stop_)
                        return;
                }
                const bool converted = paint(painter, k);
                {
                    const std::lock_guard<std::mutex> lock(mutex_);
                    if (converted)
                        slotFrame_[k % ring_] = k;
                    else
                        failed_ = true;
                }
                changed_.notify_all();
                if (!converted)
                    return;
            }
        } catch (...) {
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                error_ = std::current_exception();
            }
            changed_.notify_all();
        }
    }

    const AnnotatedVideoInput& in_;
    const cv::Size size_;
    const unsigned painters_; // threads painting; 0: in turn, on the calling thread
    const std::size_t ring_;  // slots in use
    std::vector<std::vector<std::uint8_t>> slots_;
    std::vector<Painter> painterOf_;
    common::TaskGroup group_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::size_t> slotFrame_; // the frame each slot holds, kNone before its first
    std::size_t handedOut_ = 0;          // the frame being written; those before it are done
    bool stop_ = false;
    bool failed_ = false; // a frame could not be converted
    std::exception_ptr error_;
};

std::string writeFrames(const std::string& file, const AnnotatedVideoInput& in, unsigned painters) {
    RawVideoWriter writer;
    if (!writer.open(file, static_cast<double>(in.fps), annotatedVideoSize(in.frameSize)))
        return "the video writer cannot be opened";
    {
        FramesAhead frames(in, painters);
        for (std::size_t k = 0; k < in.frames.size(); ++k) {
            const std::uint8_t* frame = frames.next(k);
            if (!frame)
                return common::formatted("frame %zu of the video cannot be converted", k + 1);
            if (!writer.write(frame))
                break;
        }
    }
    return writer.finish();
}

// The first video stream's frames as the index lists them, when it lists `frames` of at least
// `bytes` each within `fileBytes`; -1 when it does not.
int framesByIndex(AVStream* stream, int frames, std::int64_t bytes, std::int64_t fileBytes) {
    const int entries = avformat_index_get_entries_count(stream);
    if (entries != frames)
        return -1;
    for (int i = 0; i < entries; ++i) {
        const AVIndexEntry* entry = avformat_index_get_entry(stream, i);
        // Each entry is the position of a chunk, whose 8-byte head precedes the frame.
        if (!entry || entry->size < bytes || entry->pos < 0 ||
            entry->pos + 8 + entry->size > fileBytes)
            return -1;
    }
    return entries;
}

// The frames a reader finds: the stream's packets that hold a whole picture.
int framesByReading(AVFormatContext* input, int streamIndex, std::int64_t bytes) {
    AVPacket* packet = av_packet_alloc();
    if (!packet)
        return 0;
    int read = 0;
    while (av_read_frame(input, packet) >= 0) {
        if (packet->stream_index == streamIndex && packet->size >= bytes)
            ++read;
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    return read;
}

struct InputCloser {
    void operator()(AVFormatContext* input) const { avformat_close_input(&input); }
};

} // namespace

cv::Size annotatedVideoSize(cv::Size frameSize) {
    return {frameSize.width + frameSize.width % 2, frameSize.height + frameSize.height % 2};
}

std::string checkWrittenVideo(const std::string& path, int frames, cv::Size size) {
    AVFormatContext* opened = nullptr;
    if (avformat_open_input(&opened, path.c_str(), nullptr, nullptr) < 0)
        return "the written video does not open";
    const std::unique_ptr<AVFormatContext, InputCloser> input(opened);
    AVStream* stream = nullptr;
    for (unsigned i = 0; i < input->nb_streams && !stream; ++i)
        if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            stream = input->streams[i];
    if (!stream)
        return "the written video does not open";
    // The count a reader gives: the header's, else the duration's frames at the frame rate.
    double counted = static_cast<double>(stream->nb_frames);
    if (counted == 0) {
        const double rate = stream->avg_frame_rate.num > 0 ? av_q2d(stream->avg_frame_rate)
                                                           : 1.0 / av_q2d(stream->time_base);
        counted = std::floor(
            static_cast<double>(stream->duration) * av_q2d(stream->time_base) * rate + 0.5);
    }
    if (counted != frames)
        return common::formatted("the written video's header counts %.0f frames, not %d", counted,
                                 frames);
    // Uncompressed frames of the stream's size at the header's bits per pixel.
    const AVCodecParameters* picture = stream->codecpar;
    const std::int64_t bytes = static_cast<std::int64_t>(picture->width) * picture->height *
                               picture->bits_per_coded_sample / 8;
    if (picture->codec_id != AV_CODEC_ID_RAWVIDEO || bytes <= 0)
        return "frame 1 of the written video does not decode";
    const std::int64_t fileBytes = avio_size(input->pb);
    int read = framesByIndex(stream, frames, bytes, fileBytes);
    if (read < 0)
        read = framesByReading(input.get(), stream->index, bytes);
    if (read > 0 && cv::Size(picture->width, picture->height) != size)
        return common::formatted("frame 1 of the written video is %d x %d, not %d x %d",
                                 picture->width, picture->height, size.width, size.height);
    if (read != frames)
        return common::formatted("the written video holds %d readable frames, not %d", read,
                                 frames);
    return {};
}

std::string encodeAnnotatedVideo(const std::string& file, const AnnotatedVideoInput& input,
                                 bool parallel, unsigned threads) {
    if (input.frames.empty())
        return "there are no frames to write";
    const std::string written = writeFrames(file, input, parallel ? std::max(threads, 1u) : 0);
    if (!written.empty())
        return written;
    // The writer's results say every frame went in; the header and the index, read back
    // without the frames, say a reader finds them.
    return checkWrittenVideo(file, static_cast<int>(input.frames.size()),
                             annotatedVideoSize(input.frameSize));
}

} // namespace kestrin
