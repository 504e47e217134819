#pragma once

#include <opencv2/core.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVPacket;
struct SwsContext;

namespace kestrin {

// The bytes of one uncompressed 4:2:0 frame of `size` (even sides): the luma plane, then the
// two chroma planes, each row as wide as its plane.
std::size_t i420FrameBytes(cv::Size size);

// A BGR picture whose rows start 32 bytes apart and are followed by 32 spare bytes, so that
// the converter reads it where it lies rather than from a copy.
cv::Mat alignedBgrPicture(cv::Size size);

// BGR pictures of one even size converted to I420 frames by libswscale with the parameters of
// OpenCV's FFmpeg writer (bicubic, whole frames), so that the frames are theirs to the byte.
// One converter serves one thread at a time; converters of their own convert side by side.
class I420Converter {
public:
    explicit I420Converter(cv::Size size);
    ~I420Converter();
    I420Converter(const I420Converter&) = delete;
    I420Converter& operator=(const I420Converter&) = delete;

    // Converts `picture` (CV_8UC3 of the converter's size) into `frame`, which holds
    // i420FrameBytes(size); false when the converter could not be made.
    bool convert(const cv::Mat& picture, std::uint8_t* frame);

private:
    cv::Size size_;
    SwsContext* context_ = nullptr;
    cv::Mat aligned_; // a copy of a picture whose rows are not 32-byte aligned
};

// An AVI of uncompressed 4:2:0 frames at a frame rate, laid out by libavformat as OpenCV's
// FFmpeg writer lays it out for fourcc 0 (the same stream, codec and muxer settings, the same
// header and index). Every call's result is kept: finish() says whether the file is whole.
class RawVideoWriter {
public:
    RawVideoWriter() = default;
    ~RawVideoWriter();
    RawVideoWriter(const RawVideoWriter&) = delete;
    RawVideoWriter& operator=(const RawVideoWriter&) = delete;

    // Creates `file` for frames of `size` (even sides) at `fps`; false when the rate or the
    // size cannot be written or the file cannot be created or take the header (a file made
    // is left for the caller to remove, as after any failure: `file` may be no file of ours).
    bool open(const std::string& file, double fps, cv::Size size);

    // Appends one I420 frame of i420FrameBytes(size); false once a write has failed.
    bool write(const std::uint8_t* frame);

    // Writes the index and the header's counts and closes the file. Empty when the muxer took
    // every frame and every write, the index's and the header's too, reached the file; else
    // why not.
    std::string finish();

    std::int64_t framesWritten() const { return framesWritten_; }

private:
    void release();

    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr; // opened for the stream's parameters
    AVPacket* packet_ = nullptr;
    cv::Size size_;
    std::int64_t framesWritten_ = 0; // frames the muxer took
    bool failed_ = false;
};

} // namespace kestrin
