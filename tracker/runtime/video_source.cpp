/*
 * Decodes a video file into BGR frames behind one interface, whichever backend reads it. A
 * VideoSource owns at most one reader and passes calls on to it, answering with neutral values
 * while it has none. The FFmpeg reader is built here, while the MJPEG one comes from a shared
 * library loaded at the first request for it. Reading goes open, grab, retrieve: grab() leaves a
 * decoded picture in the reader, and retrieve() converts that picture without advancing. Seeking
 * is built on grab() and shares its frame counter, so the two have to be changed together.
 */
#include "video_source.h"

#include "video_source_module.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <dlfcn.h>
#include <opencv2/core.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#ifndef KESTRIN_RELATIVE_MODULE_DIR
// Taken relative to the program's folder, not the working directory. It must stay a string
// literal, since loadMjpegModule() joins it to its message at compile time.
#define KESTRIN_RELATIVE_MODULE_DIR "../lib/kestrin/modules"
#endif

namespace kestrin {

namespace {

// OpenCV's arithmetic on a broken header (a frame count from a NaN duration, a missing
// timestamp) leaves the range of int64; what the x86-64 code it is built to does there is done
// here without overflowing: sums wrap around, and a double out of range becomes INT64_MIN.
std::int64_t wrappedSum(std::int64_t a, std::int64_t b) {
    // Unsigned addition wraps by definition where signed addition would be undefined: INT64_MAX +
    // 1 gives INT64_MIN.
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}

std::int64_t wrappedDifference(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}

std::int64_t toInt64(double value) {
    constexpr double limit = 9223372036854775808.0; // 2^63
    // Written as a negated range test so that NaN, which fails both comparisons, takes this branch
    // too.
    if (!(value > -limit && value < limit))
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

// Reads a file as OpenCV 4.6's FFmpeg capture (cap_ffmpeg_impl.hpp) does, step for step where
// the frames or the reported numbers depend on it: the first video stream, its fps from the
// average frame rate, the frame count from the header or the duration, the packet loop with its
// flush at the end, the seek that steps forward from sixteen frames before, and the conversion to
// BGR24 by swscale at the coded size with its bicubic flag into a buffer aligned to 32 bytes.
class FfmpegReader final : public VideoReader {
public:
    // Also runs for a reader whose open() stopped halfway: the FFmpeg calls here accept members
    // that are still null.
    ~FfmpegReader() override {
        sws_freeContext(convert_);
        av_frame_free(&bgr_);
        av_frame_free(&picture_);
        av_packet_free(&packet_);
        avcodec_free_context(&context_);
        avformat_close_input(&format_);
    }

    bool open(const std::string& path) {
        // The level is global to the process, so it also applies to other users of FFmpeg in the
        // program.
        av_log_set_level(AV_LOG_ERROR);
        packet_ = av_packet_alloc();
        bgr_ = av_frame_alloc();
        if (!packet_ || !bgr_ ||
            avformat_open_input(&format_, path.c_str(), nullptr, nullptr) < 0 ||
            avformat_find_stream_info(format_, nullptr) < 0)
            return false;
        for (unsigned i = 0; i < format_->nb_streams; ++i) {
            const AVCodecParameters* header = format_->streams[i]->codecpar;
            // The first video stream decides: when it has no decoder or its decoder does not open,
            // open() fails without trying a later one.
            if (header->codec_type != AVMEDIA_TYPE_VIDEO)
                continue;
            const AVCodec* codec = avcodec_find_decoder(header->codec_id);
            if (!codec || !(context_ = avcodec_alloc_context3(codec)))
                return false;
            // One thread, the one that reads: frame threads decode a damaged stream differently
            // from run to run, and what FFmpeg reports while decoding is collected per thread.
            context_->thread_count = 1;
            avcodec_parameters_to_context(context_, header);
            if (avcodec_open2(context_, codec, nullptr) < 0)
                return false;
            // Opening the decoder may change the size in the context; the header's size wins
            // unless it is 0, meaning not given.
            if (header->width && context_->width != header->width)
                context_->width = header->width;
            if (header->height && context_->height != header->height)
                context_->height = header->height;
            stream_ = static_cast<int>(i);
            video_ = format_->streams[i];
            picture_ = av_frame_alloc();
            frameWidth_ = context_->width;
            frameHeight_ = context_->height;
            // Needs video_, set just above, because the rotation is stored with the stream.
            readRotation();
            return picture_ != nullptr;
        }
        return false;
    }

    // The stored size is the unturned one, so a 1920x1080 stream marked with 90 degrees reports
    // 1080 wide and 1920 high.
    double width() const override { return turned() ? frameHeight_ : frameWidth_; }
    double height() const override { return turned() ? frameWidth_ : frameHeight_; }
    double fps() const override {
        // A rate of 30000/1001 gives about 29.97. A missing one gives 0 and falls back to one
        // frame per time base tick, so a time base of 1/25 gives 25.
        double fps = ratio(video_->avg_frame_rate);
        if (fps < kEpsilon)
            fps = 1.0 / ratio(video_->time_base);
        return fps;
    }
    double frameCount() const override { return static_cast<double>(totalFrames()); }
    double fourcc() const override {
        const AVCodecParameters* header = video_->codecpar;
        if (header->codec_tag || header->codec_id == AV_CODEC_ID_NONE)
            return header->codec_tag;
        // Without a tag in the header, the first four letters of the codec's name stand in, the
        // first in the lowest byte: "h264" becomes 0x34363268. Shorter names such as "vp9" leave
        // the tag at 0.
        const char* name = avcodec_get_name(header->codec_id);
        if (!name || std::char_traits<char>::length(name) < 4 ||
            std::string(name) == "unknown_codec")
            return header->codec_tag;
        const auto byte = [&](int i) { return static_cast<unsigned>(name[i]) & 255u; };
        return static_cast<double>(byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24);
    }
    double pixelFormatTag() const override {
        const unsigned tag =
            avcodec_pix_fmt_to_codec_tag(static_cast<AVPixelFormat>(video_->codecpar->format));
        return tag == 0 ? -1.0 : static_cast<double>(tag);
    }
    cv::Size headerSize() const override { return {frameWidth_, frameHeight_}; }

    bool grab() override {
        // A header count of 0 means that it is not known, and then only the packet loop finds the
        // end.
        if (video_->nb_frames > 0 && frameNumber_ > video_->nb_frames)
            return false;
        // Cleared first, so that a failed grab does not leave the size of the picture before it.
        grabbed_ = {};
        picturePts_ = AV_NOPTS_VALUE;
        // One packet can yield several pictures, so the decoder is asked for a waiting one before
        // more of the file is read.
        bool valid = avcodec_receive_frame(context_, picture_) >= 0;
        int errors = 0;
        constexpr int maxAttempts = 1 << 9;
        while (!valid) {
            av_packet_unref(packet_);
            int result = av_read_frame(format_, packet_);
            if (result == AVERROR(EAGAIN))
                continue;
            if (result == AVERROR_EOF) {
                // An empty packet drains the frames the decoder still holds.
                packet_->data = nullptr;
                packet_->size = 0;
                packet_->stream_index = stream_;
            }
            // Packets of other streams, such as sound, count toward the same limit as decoding
            // errors. The count starts anew with each grab, and the 513th ends it.
            if (packet_->stream_index != stream_) {
                av_packet_unref(packet_);
                if (++errors > maxAttempts)
                    break;
                continue;
            }
            // A packet the decoder refuses ends the grab at once, whereas one it accepts but
            // cannot decode only adds to the error count below.
            if (avcodec_send_packet(context_, packet_) < 0)
                break;
            result = avcodec_receive_frame(context_, picture_);
            if (result >= 0) {
                // A presentation time that is missing or 0 is replaced by the packet's decoding
                // time; seek() works out its position from this value.
                picturePts_ = picture_->pts != AV_NOPTS_VALUE && picture_->pts != 0
                                  ? picture_->pts
                                  : picture_->pkt_dts;
                valid = true;
            } else if (result == AVERROR(EAGAIN)) {
                // The decoder needs more input before it can give a picture, which is normal and
                // not counted as an error.
                continue;
            } else if (++errors > maxAttempts) {
                break;
            }
        }
        if (valid) {
            ++frameNumber_;
            grabbed_ = cv::Size(picture_->width, picture_->height);
            // Set by the first picture that gives a number of 0 or more, then kept: seek()
            // subtracts it so that frames count from 0 even when timestamps start later.
            if (firstFrameNumber_ < 0)
                firstFrameNumber_ = frameNumberOf(picturePts_);
        }
        return valid;
    }

    // This is the picture's own size, which a caller can compare with headerSize() before it calls
    // retrieve().
    cv::Size grabbedPictureSize() const override { return grabbed_; }

    bool retrieve(cv::Mat& frame) override {
        if (!picture_->data[0])
            return false;
        const AVCodecParameters* header = video_->codecpar;
        // The converter and its buffer are kept from frame to frame and set up again only when one
        // is missing or the frame size departs from the header's.
        if (!convert_ || frameWidth_ != header->width || frameHeight_ != header->height ||
            !bgr_->data[0]) {
            // The coded size can exceed the visible one: 1080 rows are commonly coded as 1088. All
            // 1088 are converted, and the matrix below then shows the first 1080.
            const int width = context_->coded_width;
            const int height = context_->coded_height;
            convert_ = sws_getCachedContext(
                convert_, width, height, static_cast<AVPixelFormat>(picture_->format), width,
                height, AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr);
            if (!convert_)
                return false;
            // The old buffer has to be let go first, as av_frame_get_buffer() expects a frame
            // without one and would leak it.
            av_frame_unref(bgr_);
            bgr_->format = AV_PIX_FMT_BGR24;
            bgr_->width = width;
            bgr_->height = height;
            if (av_frame_get_buffer(bgr_, 32) != 0)
                return false;
            frameWidth_ = header->width;
            frameHeight_ = header->height;
        }
        sws_scale(convert_, picture_->data, picture_->linesize, 0, context_->coded_height,
                  bgr_->data, bgr_->linesize);
        // This matrix only borrows the memory of bgr_, which the next conversion overwrites, hence
        // the copy or rotation into `frame`.
        const cv::Mat converted(frameHeight_, frameWidth_, CV_8UC3, bgr_->data[0],
                                static_cast<std::size_t>(bgr_->linesize[0]));
        // Dropping the old pixels makes the copy allocate new ones, so another matrix that shares
        // them keeps its picture.
        frame.release();
        if (rotation_ == cv::ROTATE_90_CLOCKWISE || rotation_ == cv::ROTATE_180 ||
            rotation_ == cv::ROTATE_90_COUNTERCLOCKWISE)
            cv::rotate(converted, frame, rotation_);
        else
            converted.copyTo(frame);
        return true;
    }

    // Aims 16 frames early, decodes one picture to learn where it landed, then steps forward. For
    // frame 100 at 25 fps with a 1/1000 time base starting at 0, it asks for frame 84, timestamp
    // 3360. If the picture there is number 80, it grabs on to 99, so that the next grab() gives
    // 100.
    void seek(int target) override {
        std::int64_t frame = std::min<std::int64_t>(target, totalFrames());
        int delta = 16;
        // The first picture gives the number the stream's timestamps start from.
        if (firstFrameNumber_ < 0 && totalFrames() > 1)
            grab();
        for (;;) {
            const std::int64_t from = std::max<std::int64_t>(wrappedDifference(frame, delta), 0);
            const double seconds = static_cast<double>(from) / fps();
            std::int64_t timestamp = video_->start_time;
            timestamp = wrappedSum(timestamp, toInt64(seconds / ratio(video_->time_base) + 0.5));
            if (totalFrames() > 1)
                av_seek_frame(format_, stream_, timestamp, AVSEEK_FLAG_BACKWARD);
            // Frames the decoder still holds belong to the old position and would otherwise come
            // out after the seek.
            avcodec_flush_buffers(context_);
            if (frame <= 0) {
                frameNumber_ = 0;
                return;
            }
            grab();
            // The picture just grabbed is frame 0, so frame 1 is next and no timestamp is needed
            // to know it.
            if (frame == 1) {
                frameNumber_ = 1;
                return;
            }
            frameNumber_ = wrappedDifference(frameNumberOf(picturePts_), firstFrameNumber_);
            // Landing past frame - 1 is too late, since decoding only goes forward. The search
            // starts over from further back, with delta growing 16, 24, 36, 54, until it reaches
            // the start of the file.
            if (frameNumber_ < 0 || frameNumber_ > wrappedDifference(frame, 1)) {
                // The limit on delta also keeps delta * 3 within the range of int.
                if (from == 0 || delta >= INT_MAX / 4)
                    return;
                delta = delta < 16 ? delta * 2 : delta * 3 / 2;
                continue;
            }
            while (frameNumber_ < wrappedDifference(frame, 1)) {
                if (!grab())
                    break;
            }
            // Counts on from the last picture decoded to the one the next grab() will give.
            ++frameNumber_;
            return;
        }
    }

private:
    static constexpr double kEpsilon = 0.000025;

    static double ratio(AVRational r) {
        return r.num == 0 || r.den == 0 ? 0.0 : static_cast<double>(r.num) / r.den;
    }

    bool turned() const { return rotationAngle_ % 180 != 0; }

    double durationSeconds() const {
        // The container's duration is in microseconds. One that is missing or close to 0 is
        // replaced by the stream's own, counted in its time base.
        double seconds = static_cast<double>(format_->duration) / AV_TIME_BASE;
        if (seconds < kEpsilon)
            seconds = static_cast<double>(video_->duration) * ratio(video_->time_base);
        return seconds;
    }

    std::int64_t totalFrames() const {
        std::int64_t frames = video_->nb_frames;
        // Estimated from the duration and rounded: 10.01 s at 25 fps is 250.25, so 250 frames.
        if (frames == 0)
            frames = toInt64(std::floor(durationSeconds() * fps() + 0.5));
        return frames;
    }

    std::int64_t frameNumberOf(std::int64_t dts) const {
        const double seconds = static_cast<double>(wrappedDifference(dts, video_->start_time)) *
                               ratio(video_->time_base);
        // Adding 0.5 rounds to the nearest frame: 3200 ticks of 1/1000 s at 25 fps give 80.5, cut
        // to 80.
        return toInt64(fps() * seconds + 0.5);
    }

    void readRotation() {
        const std::uint8_t* matrix =
            av_stream_get_side_data(video_, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
        if (matrix) {
            rotationAngle_ = cvRound(av_display_rotation_get(
                reinterpret_cast<const std::int32_t*>(static_cast<const void*>(matrix))));
            // Brings the angle into the positive range, so -90 is kept as 270 and takes the
            // counterclockwise case below.
            if (rotationAngle_ < 0)
                rotationAngle_ += 360;
        }
        switch (rotationAngle_ % 360) {
        case 90:
        case -270:
            rotation_ = cv::ROTATE_90_CLOCKWISE;
            break;
        case 270:
        case -90:
            rotation_ = cv::ROTATE_90_COUNTERCLOCKWISE;
            break;
        case 180:
        case -180:
            rotation_ = cv::ROTATE_180;
            break;
        default:
            rotation_ = -1;
        }
    }

    AVFormatContext* format_ = nullptr;
    AVCodecContext* context_ = nullptr;
    AVStream* video_ = nullptr;
    int stream_ = -1;
    AVFrame* picture_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* bgr_ = nullptr;
    SwsContext* convert_ = nullptr;
    // The size before turning; width() and height() swap the two when the rotation asks for it.
    int frameWidth_ = 0;
    int frameHeight_ = 0;
    int rotationAngle_ = 0;
    int rotation_ = -1; // a cv::RotateFlags value, or -1: none
    std::int64_t picturePts_ = AV_NOPTS_VALUE;
    // Pictures read since the start of the video, set anew by seek() from timestamps.
    std::int64_t frameNumber_ = 0;
    std::int64_t firstFrameNumber_ = -1;
    cv::Size grabbed_;
};

// The folders the module is looked for in: the program's own, bin/ beside it (where the build
// puts the programs while its tests run from tests/), and where it is installed.
std::vector<std::filesystem::path> moduleFolders() {
    std::error_code error;
    // The link names the running program itself, so the search does not depend on the working
    // directory or on how it was started.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    const std::filesystem::path folder = program.parent_path();
    return {folder, folder.parent_path() / "bin", folder / KESTRIN_RELATIVE_MODULE_DIR};
}

// The search runs once per process, even with several threads asking, and its outcome is kept:
// after a failure, later calls throw the same message without looking again. The library is not
// closed, because the readers it makes run its code.
KestrinOpenMjpegReader loadMjpegModule() {
    static std::once_flag once;
    static KestrinOpenMjpegReader entry = nullptr;
    static std::string failure;
    std::call_once(once, [] {
        std::string tried;
        for (const std::filesystem::path& folder : moduleFolders()) {
            const std::filesystem::path file = folder / KESTRIN_MJPEG_MODULE_FILE;
            std::error_code error;
            // A missing file moves on to the next folder, but one that exists and does not load
            // ends the search, so its reason is what gets reported.
            if (!std::filesystem::exists(file, error))
                continue;
            // RTLD_NOW resolves the functions at load time, so a missing dependency shows up here
            // with a reason rather than in the middle of reading.
            void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!module) {
                const char* reason = dlerror();
                failure = std::string("the MJPEG reader ") + file.string() +
                          " does not load: " + (reason ? reason : "unknown error");
                return;
            }
            entry =
                reinterpret_cast<KestrinOpenMjpegReader>(dlsym(module, KESTRIN_MJPEG_MODULE_ENTRY));
            if (!entry)
                failure = "the MJPEG reader " + file.string() + " has no entry point";
            return;
        }
        failure = "the MJPEG reader " KESTRIN_MJPEG_MODULE_FILE
                  " is found neither beside the program nor in " KESTRIN_RELATIVE_MODULE_DIR
                  " from its folder";
    });
    // Thrown outside call_once, since an exception inside would leave the flag unset and repeat
    // the search on the next call.
    if (!entry)
        throw VideoModuleMissing(failure);
    return entry;
}

} // namespace

std::unique_ptr<VideoReader> openFfmpegReader(const std::string& path) {
    auto reader = std::make_unique<FfmpegReader>();
    if (!reader->open(path))
        return nullptr;
    return reader;
}

VideoSource::VideoSource() = default;

VideoSource::VideoSource(const std::string& path, VideoBackend backend) {
    open(path, backend);
}

VideoSource::VideoSource(std::unique_ptr<VideoReader> reader)
    : reader_(std::move(reader)), backend_(VideoBackend::Other) {}

VideoSource::~VideoSource() = default;
VideoSource::VideoSource(VideoSource&& other) noexcept = default;
VideoSource& VideoSource::operator=(VideoSource&& other) noexcept = default;

bool VideoSource::open(const std::string& path, VideoBackend backend) {
    // Closing first means that a failed or throwing open leaves the source closed, not on its
    // earlier file.
    release();
    if (backend == VideoBackend::Ffmpeg) {
        reader_ = openFfmpegReader(path);
    } else if (backend == VideoBackend::OpenCvMjpeg) {
        const KestrinOpenMjpegReader openMjpeg = loadMjpegModule();
        // The module hands over a raw pointer, which reader_ owns from here on; null leaves the
        // source closed.
        reader_.reset(openMjpeg(path.c_str()));
    }
    if (!reader_)
        return false;
    backend_ = backend;
    path_ = path;
    return true;
}

void VideoSource::release() {
    reader_.reset();
    backend_ = VideoBackend::None;
    path_.clear();
}

double VideoSource::width() const {
    return reader_ ? reader_->width() : 0.0;
}
double VideoSource::height() const {
    return reader_ ? reader_->height() : 0.0;
}
double VideoSource::fps() const {
    return reader_ ? reader_->fps() : 0.0;
}
double VideoSource::frameCount() const {
    return reader_ ? reader_->frameCount() : 0.0;
}
double VideoSource::fourcc() const {
    return reader_ ? reader_->fourcc() : 0.0;
}
double VideoSource::pixelFormatTag() const {
    return reader_ ? reader_->pixelFormatTag() : -1.0;
}
cv::Size VideoSource::headerSize() const {
    return reader_ ? reader_->headerSize() : cv::Size();
}
bool VideoSource::grab() {
    return reader_ && reader_->grab();
}
cv::Size VideoSource::grabbedPictureSize() const {
    return reader_ ? reader_->grabbedPictureSize() : cv::Size();
}
bool VideoSource::retrieve(cv::Mat& frame) {
    if (!reader_ || !reader_->retrieve(frame)) {
        // Emptied so that a caller who reuses one matrix cannot take the previous frame for a new
        // one.
        frame.release();
        return false;
    }
    return true;
}
void VideoSource::seek(int frame) {
    if (reader_)
        reader_->seek(frame);
}

} // namespace kestrin
