#include "video_reader.h"
#include "video_source.h"

#include "ffmpeg_videos.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// VideoSource against OpenCV 4.6's FFmpeg capture, which it replaces: the same numbers, the
// same frames byte for byte, the same frames after a seek, on every kind of file the tracker
// meets. OpenCV's capture decodes on one thread here (ffmpeg_hooks.cpp), as VideoSource does.
namespace kestrin {
namespace {

using testing::TempDir;

// Frame i of a clip: discs drifting over a ramp, with noise that the codecs cannot smooth away.
cv::Mat clipFrame(cv::Size size, int i) {
    cv::Mat frame(size, CV_8UC3);
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x)
            frame.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uchar>(x * 255 / size.width),
                                                  static_cast<uchar>(y * 255 / size.height),
                                                  static_cast<uchar>((x + y + 3 * i) % 256));
    }
    for (int d = 0; d < 6; ++d)
        cv::circle(frame, cv::Point((17 * d + 3 * i) % size.width, (11 * d + 2 * i) % size.height),
                   4 + d, cv::Scalar(250, 240 - 30 * d, 30 * d), cv::FILLED);
    cv::Mat noise(size, CV_8UC3);
    cv::RNG rng(static_cast<std::uint64_t>(i) + 1);
    rng.fill(noise, cv::RNG::UNIFORM, 0, 24);
    frame += noise;
    return frame;
}

bool writeClip(const std::string& path, int fourcc, cv::Size size, int frames, double fps = 25) {
    cv::VideoWriter writer(path, cv::CAP_FFMPEG, fourcc, fps, size);
    if (!writer.isOpened())
        return false;
    for (int i = 0; i < frames; ++i)
        writer << clipFrame(size, i);
    return true;
}

bool sameBytes(const cv::Mat& a, const cv::Mat& b) {
    if (a.size() != b.size() || a.type() != b.type())
        return false;
    for (int y = 0; y < a.rows; ++y) {
        if (std::memcmp(a.ptr(y), b.ptr(y), a.cols * a.elemSize()) != 0)
            return false;
    }
    return true;
}

// Reads on from where both stand, up to `limit` frames, and compares each; the number of
// frames both gave.
int expectSameFramesFromHere(VideoSource& ours, cv::VideoCapture& theirs, int limit) {
    int read = 0;
    for (; read < limit; ++read) {
        SCOPED_TRACE(::testing::Message() << "frame " << read << " read on");
        const DecodedFrame decoded = decodeNextFrame(ours);
        const bool grabbed = theirs.grab();
        if (!grabbed) {
            EXPECT_TRUE(decoded.frame.empty());
            EXPECT_FALSE(decoded.otherSize);
            break;
        }
        // OpenCV would convert such a picture from memory outside it: nothing to compare.
        if (decoded.otherSize)
            break;
        cv::Mat frame;
        EXPECT_TRUE(theirs.retrieve(frame));
        EXPECT_FALSE(decoded.frame.empty());
        if (!sameBytes(decoded.frame, frame)) {
            ADD_FAILURE() << "frames differ: ours " << decoded.frame.size() << ", OpenCV's "
                          << frame.size();
            break;
        }
    }
    return read;
}

void expectSameNumbers(const VideoSource& ours, const cv::VideoCapture& theirs) {
    EXPECT_EQ(ours.width(), theirs.get(cv::CAP_PROP_FRAME_WIDTH));
    EXPECT_EQ(ours.height(), theirs.get(cv::CAP_PROP_FRAME_HEIGHT));
    EXPECT_EQ(ours.fps(), theirs.get(cv::CAP_PROP_FPS));
    EXPECT_EQ(ours.frameCount(), theirs.get(cv::CAP_PROP_FRAME_COUNT));
    EXPECT_EQ(ours.fourcc(), theirs.get(cv::CAP_PROP_FOURCC));
    EXPECT_EQ(ours.pixelFormatTag(), theirs.get(cv::CAP_PROP_CODEC_PIXEL_FORMAT));
}

// The whole file read through, then reads after seeks to frames at its start, in its middle,
// at and past its end. Returns the frames of the whole read.
int expectSameAsOpenCv(const std::string& path) {
    cv::VideoCapture theirs(path, cv::CAP_FFMPEG);
    VideoSource ours(path, VideoBackend::Ffmpeg);
    EXPECT_EQ(ours.isOpened(), theirs.isOpened());
    if (!ours.isOpened() || !theirs.isOpened())
        return 0;
    expectSameNumbers(ours, theirs);
    const int frames = expectSameFramesFromHere(ours, theirs, 400);
    const int count = std::clamp(readVideoInfo(ours, path).frameCount, 0, 1 << 20);
    for (const int target : {0, 1, 2, 5, 17, count / 2, count - 2, count - 1, count, count + 4}) {
        SCOPED_TRACE(::testing::Message() << "after a seek to frame " << target);
        cv::VideoCapture seekingTheirs(path, cv::CAP_FFMPEG);
        VideoSource seekingOurs(path, VideoBackend::Ffmpeg);
        seekingTheirs.set(cv::CAP_PROP_POS_FRAMES, target);
        seekToFrame(seekingOurs, target);
        expectSameFramesFromHere(seekingOurs, seekingTheirs, 4);
        expectSameNumbers(seekingOurs, seekingTheirs);
    }
    return frames;
}

TEST(VideoSource, GivesOpenCvsNumbersFramesAndSeeksOnEveryKindOfVideo) {
    TempDir dir;
    const cv::Size clip(200, 120);
    const std::string source = dir.file("source.avi");
    ASSERT_TRUE(writeClip(source, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), clip, 40));
    struct Case {
        const char* name;
        std::function<bool(const std::string&)> make;
        int frames;
    };
    const auto writer = [clip](int fourcc, cv::Size size = {}) {
        return [=](const std::string& path) {
            return writeClip(path, fourcc, size.empty() ? clip : size, 40, 30);
        };
    };
    const auto transcoded = [&source](const char* codec) {
        return [&source, codec](const std::string& path) {
            return testing::transcode(source, path, codec);
        };
    };
    const Case cases[] = {
        {"mjpg.avi", writer(cv::VideoWriter::fourcc('M', 'J', 'P', 'G')), 40},
        {"xvid.avi", writer(cv::VideoWriter::fourcc('X', 'V', 'I', 'D')), 40},
        {"mp4v.mp4", writer(cv::VideoWriter::fourcc('m', 'p', '4', 'v')), 40},
        {"ffv1.avi", writer(cv::VideoWriter::fourcc('F', 'F', 'V', '1')), 40},
        {"h264.mp4", transcoded("-c:v libx264 -pix_fmt yuv420p"), 40},
        {"h264_odd.mp4", transcoded("-c:v libx264 -pix_fmt yuv420p -vf scale=322:242"), 40},
        // The display matrix, which ffmpeg writes only when it copies the stream.
        {"h264_turned.mp4",
         [&dir](const std::string& path) {
             return testing::transcode(dir.file("h264.mp4"), path,
                                       "-c copy -metadata:s:v:0 rotate=90");
         },
         40},
        {"h264_gop5.mkv", transcoded("-c:v libx264 -pix_fmt yuv444p -g 5 -bf 2"), 40},
        {"mjpeg_odd.avi", transcoded("-c:v mjpeg -q:v 3 -vf scale=321:241"), 40},
        {"mpeg4_odd.avi", transcoded("-c:v mpeg4 -vf scale=322:242"), 40},
        {"raw_bgr.avi", transcoded("-c:v rawvideo -pix_fmt bgr24"), 40},
        {"raw_grey.mkv", transcoded("-c:v rawvideo -pix_fmt gray"), 40},
        {"ffv1_grey.mkv", transcoded("-c:v ffv1 -pix_fmt gray"), 40},
        {"mjpeg_12fps.avi", transcoded("-c:v mjpeg -r 12"), 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        ASSERT_TRUE(c.make(path));
        EXPECT_EQ(expectSameAsOpenCv(path), c.frames);
    }
    // The turned video is turned upright as OpenCV turns it.
    VideoSource turned(dir.file("h264_turned.mp4"), VideoBackend::Ffmpeg);
    EXPECT_EQ(turned.width(), 120);
    EXPECT_EQ(turned.headerSize(), cv::Size(200, 120));
}

// Damaged, cut and odd files that fuzzing found: each opens, reads and seeks as OpenCV's
// capture does, up to a picture of another size than the header's.
TEST(VideoSource, GivesOpenCvsFramesOfDamagedVideos) {
    int opened = 0;
    for (const auto& entry : std::filesystem::directory_iterator(KESTRIN_DAMAGED_VIDEOS)) {
        SCOPED_TRACE(entry.path().filename().string());
        TempDir dir;
        const std::string path = dir.file("damaged.avi");
        std::filesystem::copy_file(entry.path(), path);
        expectSameAsOpenCv(path);
        opened += VideoSource(path, VideoBackend::Ffmpeg).isOpened() ? 1 : 0;
    }
    EXPECT_GE(opened, 12) << "the corpus no longer holds the videos this test reads";
}

TEST(VideoSource, OpensNothingFromAMissingFileTextOrHalfAHeader) {
    TempDir dir;
    ASSERT_TRUE(testing::writeFile(dir.file("text.avi"), "not a video at all"));
    ASSERT_TRUE(writeClip(dir.file("whole.avi"), cv::VideoWriter::fourcc('M', 'J', 'P', 'G'),
                          cv::Size(64, 48), 10));
    std::filesystem::copy_file(dir.file("whole.avi"), dir.file("cut.avi"));
    std::filesystem::resize_file(dir.file("cut.avi"), 100);
    for (const char* name : {"missing.avi", "text.avi", "cut.avi"}) {
        SCOPED_TRACE(name);
        VideoSource source(dir.file(name), VideoBackend::Ffmpeg);
        EXPECT_FALSE(source.isOpened());
        EXPECT_EQ(source.backend(), VideoBackend::None);
        EXPECT_EQ(source.width(), 0.0);
        EXPECT_FALSE(source.grab());
    }
}

// OpenCV's MJPEG reader, loaded as a module, gives what the reader gives in OpenCV itself.
TEST(VideoSource, OpenCvsMjpegReaderComesFromItsModule) {
    TempDir dir;
    const std::string path = dir.file("mjpg.avi");
    ASSERT_TRUE(writeClip(path, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), cv::Size(96, 64), 30));
    cv::VideoCapture theirs(path, cv::CAP_OPENCV_MJPEG);
    VideoSource ours(path, VideoBackend::OpenCvMjpeg);
    ASSERT_TRUE(theirs.isOpened());
    ASSERT_TRUE(ours.isOpened());
    EXPECT_EQ(ours.backend(), VideoBackend::OpenCvMjpeg);
    EXPECT_EQ(ours.width(), theirs.get(cv::CAP_PROP_FRAME_WIDTH));
    EXPECT_EQ(ours.height(), theirs.get(cv::CAP_PROP_FRAME_HEIGHT));
    EXPECT_EQ(ours.fps(), theirs.get(cv::CAP_PROP_FPS));
    EXPECT_EQ(ours.frameCount(), theirs.get(cv::CAP_PROP_FRAME_COUNT));
    EXPECT_EQ(ours.fourcc(), theirs.get(cv::CAP_PROP_FOURCC));
    seekToFrame(ours, 7);
    theirs.set(cv::CAP_PROP_POS_FRAMES, 7);
    EXPECT_EQ(expectSameFramesFromHere(ours, theirs, 100), 23);
    EXPECT_FALSE(VideoSource(dir.file("missing.avi"), VideoBackend::OpenCvMjpeg).isOpened());
}

} // namespace
} // namespace kestrin
