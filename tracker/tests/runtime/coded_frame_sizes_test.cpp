/*
 * Checks how coded picture sizes are read, first from the bytes of a single JPEG, then for the
 * frames of an MJPEG file, and last as the limit that ends a run of readFrames. The pictures and
 * videos are made with OpenCV, the videos in a temporary directory. The central fixture joins two
 * videos of different sizes into one stream, so the size changes at frame 3.
 */
#include "coded_frame_sizes.h"
#include "video_reader.h"

#include "ffmpeg_videos.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <string>
#include <vector>

namespace kestrin {
namespace {

using testing::TempDir;

// Passes params on to the encoder, which lets one helper make baseline and progressive files of
// the same picture.
std::vector<unsigned char> jpegOf(cv::Size size, const std::vector<int>& params = {}) {
    cv::Mat picture(size, CV_8UC3, cv::Scalar::all(40));
    cv::circle(picture, {size.width / 2, size.height / 2}, 3, cv::Scalar::all(220), -1);
    std::vector<unsigned char> bytes;
    EXPECT_TRUE(cv::imencode(".jpg", picture, bytes, params));
    return bytes;
}

// The disc moves two pixels a frame (x = 8, 10, 12), so the frames differ. The writer is destroyed
// on return, which finishes the file before the caller opens it.
std::string writeMjpeg(const TempDir& dir, const std::string& name, cv::Size size, int frames,
                       const char* fourcc = "MJPG") {
    const std::string path = dir.file(name);
    cv::VideoWriter writer(path, cv::CAP_FFMPEG,
                           cv::VideoWriter::fourcc(fourcc[0], fourcc[1], fourcc[2], fourcc[3]), 25,
                           size);
    EXPECT_TRUE(writer.isOpened()) << name;
    for (int i = 0; i < frames; ++i) {
        cv::Mat frame(size, CV_8UC3, cv::Scalar::all(20));
        cv::circle(frame, {8 + 2 * i, size.height / 2}, 4, cv::Scalar::all(230), -1);
        writer << frame;
    }
    return path;
}

// Three frames of 64 x 48, then three of 32 x 24, in one MJPEG stream.
std::string writeTwoSizes(const TempDir& dir) {
    const std::string path = dir.file("two-sizes.avi");
    EXPECT_TRUE(testing::concatenateVideos(
        {writeMjpeg(dir, "big.avi", {64, 48}, 3), writeMjpeg(dir, "small.avi", {32, 24}, 3)},
        path));
    return path;
}

TEST(JpegPictureSize, ReadsTheFrameHeaderOfBaselineAndProgressiveImages) {
    // 321 is 0x0141 and 3840 is 0x0F00, so both bytes of a dimension must be read. The unequal
    // sides show up a swap, as JPEG stores the height before the width.
    for (const cv::Size size : {cv::Size(64, 48), cv::Size(321, 7), cv::Size(3840, 2160)}) {
        SCOPED_TRACE(cv::format("%dx%d", size.width, size.height));
        const std::vector<unsigned char> baseline = jpegOf(size);
        EXPECT_EQ(jpegPictureSize(baseline.data(), baseline.size()), size);
        // A progressive image has the frame header marker 0xFFC2 instead of the baseline 0xFFC0.
        const std::vector<unsigned char> progressive =
            jpegOf(size, {cv::IMWRITE_JPEG_PROGRESSIVE, 1});
        EXPECT_EQ(jpegPictureSize(progressive.data(), progressive.size()), size);
    }
}

TEST(JpegPictureSize, GivesNothingForOtherBytesOrAnImageCutBeforeItsFrameHeader) {
    const std::vector<unsigned char> jpeg = jpegOf({64, 48});
    std::size_t frameHeader = 0;
    // Starts after the two-byte start marker and stops at the first baseline frame header; zero
    // means none was found.
    for (std::size_t i = 2; i + 1 < jpeg.size() && !frameHeader; ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0)
            frameHeader = i;
    ASSERT_GT(frameHeader, 0u);
    // Marker (2 bytes), length (2), precision (1), height (2) and width (2) make nine bytes. Six
    // end in the middle of the height, while nine are just enough, even without the rest of the
    // segment.
    EXPECT_EQ(jpegPictureSize(jpeg.data(), frameHeader + 6), std::nullopt);
    EXPECT_EQ(jpegPictureSize(jpeg.data(), frameHeader + 9), cv::Size(64, 48));
    const std::vector<unsigned char> png = [] {
        std::vector<unsigned char> bytes;
        cv::imencode(".png", cv::Mat(4, 4, CV_8UC1, cv::Scalar(0)), bytes);
        return bytes;
    }();
    EXPECT_EQ(jpegPictureSize(png.data(), png.size()), std::nullopt);
    EXPECT_EQ(jpegPictureSize(jpeg.data(), 1), std::nullopt);
    // A length running past the end, or shorter than its own two bytes.
    const unsigned char runsOff[] = {0xFF, 0xD8, 0xFF, 0xE0, 0xFF, 0xFF, 0x00};
    // The length 0xFFFF claims 65535 bytes where three are left.
    EXPECT_EQ(jpegPictureSize(runsOff, sizeof runsOff), std::nullopt);
    // A length counts its own two bytes, so 1 is impossible. The frame header marker behind it
    // must not be taken up.
    const unsigned char tooShort[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01, 0xFF, 0xC0};
    EXPECT_EQ(jpegPictureSize(tooShort, sizeof tooShort), std::nullopt);
}

// The arguments after the path are the initial frame and the most sizes to give. From frame 2 with
// a limit of 3 come frames 2, 3 and 4: one big, two small. Frame 6 is past the end, so the list is
// empty.
TEST(CodedFrameSizes, ReadsEachMjpegFramesOwnSizeFromTheInitialFrame) {
    TempDir dir;
    const std::string video = writeTwoSizes(dir);
    const cv::Size big(64, 48), small(32, 24);
    EXPECT_EQ(codedFrameSizes(video, 0, 100),
              (std::vector<cv::Size>{big, big, big, small, small, small}));
    EXPECT_EQ(codedFrameSizes(video, 2, 3), (std::vector<cv::Size>{big, small, small}));
    EXPECT_TRUE(codedFrameSizes(video, 6, 10).empty());
}

// The FFV1 file is a valid video of another codec, the text file no video at all; both give an
// empty list instead of an error.
TEST(CodedFrameSizes, KnowsNothingOfOtherCodecsOrFilesFfmpegDoesNotOpen) {
    TempDir dir;
    EXPECT_TRUE(codedFrameSizes(writeMjpeg(dir, "ffv1.avi", {64, 48}, 3, "FFV1"), 0, 10).empty());
    ASSERT_TRUE(testing::writeFile(dir.file("text.avi"), "not a video\n"));
    EXPECT_TRUE(codedFrameSizes(dir.file("text.avi"), 0, 10).empty());
}

// OpenCV's FFmpeg backend gives the small frames at the first frame's size; the run ends at
// the first of them, seen by their coded sizes and by the pictures the decoder makes alike.
TEST(ReadFrames, AFrameCodedAtAnotherSizeEndsTheRunThoughTheDecoderScaledIt) {
    TempDir dir;
    const std::string video = writeTwoSizes(dir);
    cv::VideoCapture scaled(video, cv::CAP_FFMPEG);
    ASSERT_TRUE(scaled.isOpened());
    std::vector<cv::Mat> all;
    // clone() gives each stored frame its own pixels, since read() may reuse the buffer of the
    // frame passed to it.
    for (cv::Mat frame; scaled.read(frame);)
        all.push_back(frame.clone());
    ASSERT_EQ(all.size(), 6u) << "the backend no longer scales: the fixture shows nothing";
    EXPECT_EQ(all.back().size(), cv::Size(64, 48));

    // The size changes at frame 3, so a run from 0 has three frames and one from 1 has two. Both
    // reads share one capture, so the second must go back to the initial frame. The coded sizes
    // start at that same frame to line up with the pictures.
    for (const int initial : {0, 1}) {
        SCOPED_TRACE(initial);
        VideoSource capture(video, VideoBackend::Ffmpeg);
        EXPECT_EQ(readFrames(capture, initial).size(), static_cast<std::size_t>(3 - initial));
        const std::vector<cv::Mat> frames =
            readFrames(capture, initial, {}, codedFrameSizes(video, initial, kMaxStoredFrames));
        EXPECT_EQ(frames.size(), static_cast<std::size_t>(3 - initial));
    }
    // From a small frame on, every frame is scaled up to the size the video opened with.
    VideoSource capture(video, VideoBackend::Ffmpeg);
    // Frame 3 is coded as 32 x 24 in a video opened at 64 x 48, so the run ends before its first
    // frame.
    EXPECT_TRUE(readFrames(capture, 3, {}, codedFrameSizes(video, 3, kMaxStoredFrames)).empty());
}

} // namespace
} // namespace kestrin
