/*
 * Converts BGR pictures to uncompressed I420 frames and stores such frames in an AVI file.
 * I420Converter fills a buffer of i420FrameBytes, and RawVideoWriter takes a buffer of the same
 * layout, so the two share a format but no state. The writer's calls run open, then write per
 * frame, then finish, which is where the index is written and the outcome reported. release()
 * frees the libav objects after a failed open, after finish and in the destructor.
 */
#include "raw_video_writer.h"

#include "text_format.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <climits>
#include <cmath>

namespace kestrin {
namespace {

// A stride in bytes for readableInPlace, but a column count in pixels for alignedBgrPicture.
constexpr int kRowAlignment = 32;
constexpr std::ptrdiff_t kSpareBytes = 32;

// Both tests must pass, on the stride and on the bytes between dataend and datalimit; convert()
// copies a picture that fails either.
bool readableInPlace(const cv::Mat& picture) {
    return picture.step[0] % kRowAlignment == 0 &&
           picture.datalimit - picture.dataend >= kSpareBytes;
}

} // namespace

// The chroma planes have half the width and height, a quarter of the luma bytes each: 640 x 480
// takes 307200 + 2 * 76800 = 460800.
std::size_t i420FrameBytes(cv::Size size) {
    return static_cast<std::size_t>(size.width) * size.height * 3 / 2;
}

cv::Mat alignedBgrPicture(cv::Size size) {
    // Rows of a multiple of 32 pixels are a multiple of 96 bytes; the extra row is the spare.
    const int columns = (size.width + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
    const cv::Mat storage(size.height + 1, columns, CV_8UC3, cv::Scalar::all(0));
    // The region shares the storage and its reference count, so the memory outlives this function.
    return storage(cv::Rect(cv::Point(0, 0), size));
}

I420Converter::I420Converter(cv::Size size) : size_(size) {}

I420Converter::~I420Converter() {
    sws_freeContext(context_);
}

bool I420Converter::convert(const cv::Mat& picture, std::uint8_t* frame) {
    // The scaling context is made on the first call and kept for later ones; if that fails, the
    // next call tries again.
    if (!context_)
        context_ =
            sws_getContext(size_.width, size_.height, AV_PIX_FMT_BGR24, size_.width, size_.height,
                           AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!context_ || picture.type() != CV_8UC3 || picture.size() != size_)
        return false;
    const cv::Mat* source = &picture;
    if (!readableInPlace(picture)) {
        // swscale's vector code may read a little past the end of a row.
        if (aligned_.empty())
            aligned_ = alignedBgrPicture(size_);
        // aligned_ already has the right size and type, so copyTo fills its memory without
        // allocating and keeps the row layout.
        picture.copyTo(aligned_);
        source = &aligned_;
    }
    const std::uint8_t* const in[4] = {source->data, nullptr, nullptr, nullptr};
    const int inStride[4] = {static_cast<int>(source->step[0]), 0, 0, 0};
    std::uint8_t* out[4];
    int outStride[4];
    // Alignment 1 packs the planes without padding, as i420FrameBytes counts them: at 640 x 480
    // they start at 0, 307200 and 384000.
    av_image_fill_arrays(out, outStride, frame, AV_PIX_FMT_YUV420P, size_.width, size_.height, 1);
    return sws_scale(context_, in, inStride, 0, size_.height, out, outStride) >= 0;
}

// Writes no trailer: a file that was not finished is closed without its index.
RawVideoWriter::~RawVideoWriter() {
    release();
}

void RawVideoWriter::release() {
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    if (format_) {
        // Must precede avformat_free_context, which does not close the file. After finish() pb is
        // already null and this does nothing.
        avio_closep(&format_->pb);
        avformat_free_context(format_);
        format_ = nullptr;
    }
}

bool RawVideoWriter::open(const std::string& file, double fps, cv::Size size) {
    if (format_ || fps <= 0 || size.width <= 0 || size.height <= 0 || size.width % 2 != 0 ||
        size.height % 2 != 0)
        return false;
    size_ = size;
    const AVOutputFormat* avi = av_guess_format("avi", nullptr, nullptr);
    const AVCodec* raw = avcodec_find_encoder(AV_CODEC_ID_RAWVIDEO);
    if (!avi || !raw)
        return false;
    // Fourcc 0 when the container's table knows it for the codec, as it does for AVI.
    unsigned tag = 0;
    const AVCodecTag* const* tables = avi->codec_tag;
    if (av_codec_get_id(tables, tag) != AV_CODEC_ID_RAWVIDEO) {
        unsigned known = 0;
        if (av_codec_get_tag2(tables, AV_CODEC_ID_RAWVIDEO, &known))
            tag = known;
    }

    format_ = avformat_alloc_context();
    if (!format_)
        return false;
    format_->oformat = avi;
    // The context owns its url and frees it with the libav allocator, hence av_strdup.
    format_->url = av_strdup(file.c_str());
    format_->max_delay = static_cast<int>(0.7 * AV_TIME_BASE);
    AVStream* stream = avformat_new_stream(format_, nullptr);
    codec_ = avcodec_alloc_context3(raw);
    packet_ = av_packet_alloc();
    if (!format_->url || !stream || !codec_ || !packet_) {
        release();
        return false;
    }

    // OpenCV's writer's settings; the bit rates and the GOP size go into the header.
    const double bitRate =
        std::min(fps * size.width * size.height, static_cast<double>(INT_MAX) / 2);
    const int roundedBitRate = static_cast<int>(bitRate + 0.5);
    codec_->codec_id = raw->id;
    codec_->codec_type = AVMEDIA_TYPE_VIDEO;
    codec_->codec_tag = tag;
    // This value feeds the tolerance further down, which then replaces it. 640 x 480 at 25 fps
    // gives 7680000, here 11520000, and finally 15360000.
    codec_->bit_rate = std::min<std::int64_t>(
        static_cast<std::int64_t>(roundedBitRate) + roundedBitRate / 2, INT_MAX);
    codec_->qmin = 3;
    codec_->width = size.width;
    codec_->height = size.height;
    // The smallest power of ten over which the rate is whole to a thousandth.
    int rate = static_cast<int>(fps + 0.5), rateBase = 1;
    // For 29.97 fps, 30/1 and 300/10 are both off by 0.03, and 2997/100 is close enough. The time
    // base is its inverse, 100/2997 s per frame.
    while (std::fabs(static_cast<double>(rate) / rateBase - fps) > 0.001) {
        rateBase *= 10;
        rate = static_cast<int>(fps * rateBase + 0.5);
    }
    codec_->time_base = AVRational{rateBase, rate};
    codec_->gop_size = 12;
    codec_->pix_fmt = AV_PIX_FMT_YUV420P;
    if (avi->flags & AVFMT_GLOBALHEADER)
        codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    stream->avg_frame_rate = AVRational{rate, rateBase};
    stream->time_base = codec_->time_base;
    const std::int64_t tolerance =
        std::min<std::int64_t>(codec_->bit_rate + static_cast<std::int64_t>(bitRate / 2), INT_MAX);
    codec_->bit_rate_tolerance = static_cast<int>(tolerance);
    codec_->bit_rate = static_cast<int>(tolerance);

    // The codec is opened before its parameters are copied to the stream, and the header is
    // written from those once the file is open.
    if (avcodec_open2(codec_, raw, nullptr) < 0 ||
        avcodec_parameters_from_context(stream->codecpar, codec_) < 0) {
        release();
        return false;
    }
    if (avio_open(&format_->pb, file.c_str(), AVIO_FLAG_WRITE) < 0) {
        release();
        return false;
    }
    if (avformat_write_header(format_, nullptr) < 0) {
        release();
        return false;
    }
    return true;
}

bool RawVideoWriter::write(const std::uint8_t* frame) {
    if (!format_ || failed_)
        return false;
    // The packet the raw video encoder makes of a frame, without its copy: the frame's bytes
    // as they are, a key frame stamped with its number in the codec's time base.
    packet_->data = const_cast<std::uint8_t*>(frame);
    packet_->size = static_cast<int>(i420FrameBytes(size_));
    packet_->stream_index = format_->streams[0]->index;
    packet_->flags = AV_PKT_FLAG_KEY;
    packet_->pts = packet_->dts = framesWritten_;
    packet_->duration = 0;
    // The muxer may have changed the stream's time base while writing the header, so frame numbers
    // are converted rather than used as they are.
    av_packet_rescale_ts(packet_, codec_->time_base, format_->streams[0]->time_base);
    const int written = av_write_frame(format_, packet_);
    // Output is buffered, so a disk error can show in pb->error although the call itself
    // succeeded. The failure is remembered and stops later writes.
    failed_ = written < 0 || format_->pb->error < 0;
    if (!failed_)
        ++framesWritten_;
    return !failed_;
}

std::string RawVideoWriter::finish() {
    if (!format_)
        return "the video writer is not open";
    const bool framesIn = !failed_;
    const int trailer = framesIn ? av_write_trailer(format_) : -1;
    // Closed here rather than in release() to learn whether the last flush reached the file.
    const int closed = avio_closep(&format_->pb);
    release();
    if (!framesIn)
        return common::formatted("the video writer could not write frame %lld",
                                 static_cast<long long>(framesWritten_ + 1));
    if (trailer < 0 || closed < 0)
        return "the video's index and header could not be written";
    return {};
}

} // namespace kestrin
