#pragma once

#include <opencv2/core.hpp>

#include <memory>
#include <stdexcept>
#include <string>

// One video file opened for reading: its properties as OpenCV 4.6's video capture reports them,
// and its frames, decoded to 8-bit BGR exactly as that capture decodes them.
namespace kestrin {

// Who reads the file: FFmpeg through libavformat and libavcodec, OpenCV's own reader of MJPEG
// AVI files (a module loaded only when it is needed, video_source_module.h), or a reader its
// caller made, which is not opened a second time.
enum class VideoBackend { None, Ffmpeg, OpenCvMjpeg, Other };

// What one backend does for a VideoSource; every call is made on an open file.
class VideoReader {
public:
    virtual ~VideoReader() = default;
    // Width and height of the frames retrieve() gives (turned upright when the file says so).
    virtual double width() const = 0;
    virtual double height() const = 0;
    virtual double fps() const = 0;
    virtual double frameCount() const = 0;
    // The codec's fourcc, packed as cv::VideoWriter::fourcc packs one; 0 when unknown.
    virtual double fourcc() const = 0;
    // FFmpeg's fourcc of the stream's pixel format; -1 when it has none or another backend reads.
    virtual double pixelFormatTag() const = 0;
    // The size of the pictures the stream's header gives, before any turning.
    virtual cv::Size headerSize() const = 0;
    // Decodes the next picture; false at the end of the video or when nothing more decodes.
    virtual bool grab() = 0;
    // The size of the picture grab() decoded, when the backend sees it; empty otherwise.
    virtual cv::Size grabbedPictureSize() const = 0;
    // Converts the grabbed picture into a frame with pixels of its own; false when it cannot.
    virtual bool retrieve(cv::Mat& frame) = 0;
    // Moves to `frame`, so that the next grab() decodes it.
    virtual void seek(int frame) = 0;
};

// The MJPEG reader module was not found or does not load: a file that only that reader opens
// cannot be read by this installation.
struct VideoModuleMissing : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class VideoSource {
public:
    VideoSource();
    // Opens `path` with `backend` only (see open()).
    VideoSource(const std::string& path, VideoBackend backend);
    // Reads through `reader` (VideoBackend::Other); closed when it is null.
    explicit VideoSource(std::unique_ptr<VideoReader> reader);
    ~VideoSource();
    VideoSource(VideoSource&& other) noexcept;
    VideoSource& operator=(VideoSource&& other) noexcept;
    VideoSource(const VideoSource&) = delete;
    VideoSource& operator=(const VideoSource&) = delete;

    // Closes what was open and opens `path` with this backend; false when it does not open the
    // file. Throws VideoModuleMissing when OpenCV's MJPEG reader is asked for and cannot be
    // loaded.
    bool open(const std::string& path, VideoBackend backend);
    bool isOpened() const { return reader_ != nullptr; }
    void release();
    VideoBackend backend() const { return isOpened() ? backend_ : VideoBackend::None; }
    // The file it was opened on; empty when closed.
    const std::string& path() const { return path_; }

    // Properties as OpenCV's capture reports them; 0 (pixelFormatTag: -1) when closed.
    double width() const;
    double height() const;
    double fps() const;
    double frameCount() const;
    double fourcc() const;
    double pixelFormatTag() const;
    cv::Size headerSize() const;

    // False when closed.
    bool grab();
    cv::Size grabbedPictureSize() const;
    bool retrieve(cv::Mat& frame);
    void seek(int frame);

private:
    std::unique_ptr<VideoReader> reader_;
    VideoBackend backend_ = VideoBackend::None;
    std::string path_;
};

// The FFmpeg reader of `path`, or null when FFmpeg does not open it.
std::unique_ptr<VideoReader> openFfmpegReader(const std::string& path);

} // namespace kestrin
