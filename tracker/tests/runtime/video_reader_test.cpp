#include "video_reader.h"

#include "capture_reader.h"

#include "temp_dir.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kestrin {
namespace {

using testing::TempDir;

const cv::Size frameSize(64, 48);

// Frame i shows its index in two flat squares, (i / 16) and (i % 16), each as the grey
// level 16 * digit + 8, so that MJPG's small errors on flat areas cannot change it.
cv::Mat indexedFrame(int index) {
    cv::Mat frame(frameSize, CV_8UC3, cv::Scalar::all(0));
    const auto level = [](int digit) { return cv::Scalar::all(16 * digit + 8); };
    cv::rectangle(frame, cv::Rect(0, 0, 32, 48), level(index / 16), cv::FILLED);
    cv::rectangle(frame, cv::Rect(32, 0, 32, 48), level(index % 16), cv::FILLED);
    return frame;
}

int frameIndex(const cv::Mat& frame) {
    const cv::Mat bgr = bgrCopyOf(frame);
    const auto digit = [&](int x) { return bgr.at<cv::Vec3b>(24, x)[1] / 16; };
    return 16 * digit(16) + digit(48);
}

std::string writeIndexedVideo(const TempDir& dir, int frameCount, double fps = 25) {
    const std::string path = dir.file("indexed.avi");
    cv::VideoWriter writer(path, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), fps, frameSize);
    for (int i = 0; i < frameCount; ++i)
        writer << indexedFrame(i);
    return path;
}

// An image sequence seq_000.png, seq_001.png, ... read without colour conversion, so
// that the capture delivers the images' own types.
VideoSource openSequence(const TempDir& dir) {
    cv::VideoCapture capture(dir.file("seq_%03d.png"), cv::CAP_IMAGES);
    capture.set(cv::CAP_PROP_CONVERT_RGB, 0);
    return testing::sourceOfCapture(std::move(capture));
}

void writeSequenceImage(const TempDir& dir, int index, const cv::Mat& image) {
    ASSERT_TRUE(cv::imwrite(dir.file(cv::format("seq_%03d.png", index)), image));
}

TEST(ReadFrames, StoresUpToOneHundredFramesFromTheInitialFrame) {
    struct Case {
        const char* name;
        int videoFrames;
        int initialFrame;
        int expectedFrames;
    };
    const Case cases[] = {
        {"long video: frames 30 to 129", 160, 30, 100},
        {"short video: all of it", 40, 0, 40},
        {"fewer than 100 after the initial frame", 40, 35, 5},
        {"initial frame is the last one", 40, 39, 1},
        {"initial frame at the end", 40, 40, 0},
        {"initial frame past the end", 40, 100, 0},
        {"negative initial frame reads from the start", 40, -3, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        VideoSource capture(writeIndexedVideo(dir, c.videoFrames), VideoBackend::Ffmpeg);
        ASSERT_TRUE(capture.isOpened());

        const std::vector<cv::Mat> frames = readFrames(capture, c.initialFrame);

        ASSERT_EQ(static_cast<int>(frames.size()), c.expectedFrames);
        const int first = std::max(c.initialFrame, 0);
        for (int k = 0; k < c.expectedFrames; ++k) {
            ASSERT_EQ(frames[k].type(), CV_8UC1); // a grey video's frames are one plane each
            ASSERT_EQ(frames[k].size(), frameSize);
            // Each stored frame keeps its own picture: a shared buffer would show the last.
            ASSERT_EQ(frameIndex(frames[k]), first + k) << "stored frame " << k;
        }
    }
}

TEST(ReadFrames, ReadingAgainGivesTheSameFrames) {
    TempDir dir;
    VideoSource capture(writeIndexedVideo(dir, 60), VideoBackend::Ffmpeg);
    const std::vector<cv::Mat> first = readFrames(capture, 12);
    const std::vector<cv::Mat> second = readFrames(capture, 12);
    ASSERT_EQ(first.size(), 48u);
    ASSERT_EQ(second.size(), first.size());
    for (size_t k = 0; k < first.size(); ++k)
        EXPECT_EQ(cv::norm(first[k], second[k], cv::NORM_INF), 0.0) << "frame " << k;
}

TEST(ReadFrames, ClosedCaptureGivesNoFrames) {
    VideoSource capture;
    EXPECT_TRUE(readFrames(capture, 0).empty());
}

TEST(ReadFrames, KeepsEveryUsableFrameTypeAsEightBitGreyOrBgr) {
    struct Case {
        const char* name;
        int type;
        cv::Scalar value;
        int storedType;
        cv::Vec3b expected; // as drawn, in BGR
    };
    const Case cases[] = {
        {"grey stays one plane", CV_8UC1, cv::Scalar(77), CV_8UC1, {77, 77, 77}},
        {"colour is kept as it is", CV_8UC3, cv::Scalar(10, 120, 230), CV_8UC3, {10, 120, 230}},
        {"alpha is dropped", CV_8UC4, cv::Scalar(10, 120, 230, 40), CV_8UC3, {10, 120, 230}},
        // 16-bit levels scale by 1/256: 51200 -> 200.
        {"16-bit grey", CV_16UC1, cv::Scalar(51200), CV_8UC1, {200, 200, 200}},
        // 2560 -> 10, 30720 -> 120, 58880 -> 230.
        {"16-bit colour", CV_16UC3, cv::Scalar(2560, 30720, 58880), CV_8UC3, {10, 120, 230}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        for (int i = 0; i < 3; ++i)
            writeSequenceImage(dir, i, cv::Mat(frameSize, c.type, c.value));
        VideoSource capture = openSequence(dir);
        ASSERT_TRUE(capture.isOpened());

        const std::vector<cv::Mat> frames = readFrames(capture, 0);

        ASSERT_EQ(frames.size(), 3u);
        for (const cv::Mat& frame : frames) {
            ASSERT_EQ(frame.type(), c.storedType);
            EXPECT_EQ(bgrCopyOf(frame).at<cv::Vec3b>(10, 10), c.expected);
        }
    }
}

TEST(ReadFrames, AFrameThatFailsToDecodeEndsTheRun) {
    TempDir dir;
    for (int i = 0; i < 6; ++i)
        writeSequenceImage(dir, i, cv::Mat(frameSize, CV_8UC3, cv::Scalar::all(20 * i)));
    ASSERT_TRUE(testing::writeFile(dir.file("seq_003.png"), "not an image"));
    VideoSource capture = openSequence(dir);

    const std::vector<cv::Mat> frames = readFrames(capture, 0);

    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(bgrCopyOf(frames[2]).at<cv::Vec3b>(0, 0), cv::Vec3b(40, 40, 40));
}

TEST(ReadFrames, AFrameOfAnotherSizeEndsTheRun) {
    TempDir dir;
    for (int i = 0; i < 5; ++i) {
        const cv::Size size = i == 2 ? cv::Size(64, 30) : frameSize;
        writeSequenceImage(dir, i, cv::Mat(size, CV_8UC3, cv::Scalar::all(50)));
    }
    VideoSource capture = openSequence(dir);
    EXPECT_EQ(readFrames(capture, 0).size(), 2u);
}

// A copy of the file that ends after `size` bytes.
std::string cutCopy(const TempDir& dir, const std::string& whole, std::uintmax_t size) {
    const std::string cut = dir.file("cut.avi");
    std::filesystem::copy_file(whole, cut, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::resize_file(cut, size);
    return cut;
}

TEST(ReadFrames, AFileCutShortGivesOnlyTheFramesThatDecode) {
    TempDir dir;
    const std::string whole = writeIndexedVideo(dir, 40);
    const std::string cut = cutCopy(dir, whole, std::filesystem::file_size(whole) / 2);
    VideoSource capture(cut, VideoBackend::Ffmpeg);
    ASSERT_TRUE(capture.isOpened());
    // The container still claims all 40 frames.
    EXPECT_EQ(readVideoInfo(capture, cut).frameCount, 40);

    const std::vector<cv::Mat> frames = readFrames(capture, 0);

    EXPECT_LT(frames.size(), 40u);
    for (size_t k = 0; k < frames.size(); ++k) {
        ASSERT_EQ(frames[k].type(), CV_8UC1);
        EXPECT_EQ(frameIndex(frames[k]), static_cast<int>(k));
    }
}

TEST(ReadFrames, AHeaderWithoutFrameDataGivesNoFrames) {
    TempDir dir;
    const std::string whole = writeIndexedVideo(dir, 40);
    const std::string bytes = testing::readFile(whole);
    const std::size_t frameData = bytes.find("movi");
    ASSERT_NE(frameData, std::string::npos);
    const std::string cut = cutCopy(dir, whole, frameData + 4);
    VideoSource capture(cut, VideoBackend::Ffmpeg);
    ASSERT_TRUE(capture.isOpened());
    EXPECT_EQ(readVideoInfo(capture, cut).frameCount, 40);

    EXPECT_TRUE(readFrames(capture, 0).empty());
}

// FFmpeg's messages about a damaged stream (a raw MPEG-4 stream found by fuzzing) never reach
// standard error; the errors among them mark the damage, and a sound video shows none.
TEST(ReadFrames, FfmpegsMessagesMarkTheDamageAndStayOffStandardError) {
    TempDir dir;
    const std::string damaged = dir.file("damaged.m4v");
    std::filesystem::copy_file(std::string(KESTRIN_DAMAGED_VIDEOS) +
                                   "m4v_damaged_concealed_by_thread_timing.video",
                               damaged);
    const std::string sound = writeIndexedVideo(dir, 20);
    struct Case {
        std::string path;
        bool damaged;
    };
    for (const Case& c : {Case{damaged, true}, Case{sound, false}}) {
        SCOPED_TRACE(c.path);
        ::testing::internal::CaptureStderr();
        VideoSource capture;
        const bool opened = openVideo(capture, c.path);
        DecodeDamage damage;
        const std::vector<cv::Mat> frames = readFrames(capture, 0, {}, {}, &damage);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        ASSERT_TRUE(opened);
        EXPECT_FALSE(frames.empty());
        EXPECT_EQ(damage.any(), c.damaged);
    }
}

// An MPEG-4 AVI (found by fuzzing) whose stream header claims frames of 32 x 1048608 while it
// codes pictures of 32 x 32: OpenCV would read those as frames of the claimed size, far past
// their buffer. It is refused up front; a sound video opens.
TEST(OpenVideo, RefusesAStreamWhoseHeaderClaimsLargerFramesThanItCodes) {
    TempDir dir;
    const std::string claimed = dir.file("claimed.avi");
    std::filesystem::copy_file(
        std::string(KESTRIN_DAMAGED_VIDEOS) + "avi_mpeg4_header_taller_than_coded.video", claimed);
    VideoSource capture;
    EXPECT_FALSE(openVideo(capture, claimed));
    EXPECT_FALSE(capture.isOpened());
    EXPECT_TRUE(openVideo(capture, writeIndexedVideo(dir, 5)));
}

// Damaged MPEG-4 streams (found by fuzzing; one minimised) whose header and first picture are
// 1536 x 32 and whose later pictures are coded at 32 x 32. OpenCV would make frames of
// 1536 x 32 of those from memory the decoder never wrote, other pixels on every read: the run
// ends before the first of them, and says why.
TEST(ReadFrames, APictureCodedAtAnotherSizeThanTheStreamEndsTheRun) {
    for (const char* name : {"m4v_mpeg4_coded_size_changes_after_first_picture.video",
                             "avi_mpeg4_coded_size_changes_after_first_picture.video"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        const std::string path = dir.file("damaged.avi");
        std::filesystem::copy_file(std::string(KESTRIN_DAMAGED_VIDEOS) + name, path);
        VideoSource capture;
        ASSERT_TRUE(openVideo(capture, path));
        DecodeDamage damage;
        const std::vector<cv::Mat> frames = readFrames(capture, 0, {}, {}, &damage);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].size(), cv::Size(1536, 32));
        EXPECT_TRUE(damage.endedOnOtherSize);

        VideoSource again;
        ASSERT_TRUE(openVideo(again, path));
        const DecodedFrame first = decodeNextFrame(again);
        ASSERT_EQ(first.frame.size(), cv::Size(1536, 32));
        EXPECT_FALSE(first.otherSize);
        EXPECT_EQ(cv::norm(first.frame, bgrCopyOf(frames[0]), cv::NORM_INF), 0.0);
        const DecodedFrame second = decodeNextFrame(again);
        EXPECT_TRUE(second.frame.empty());
        EXPECT_TRUE(second.otherSize);
    }
}

TEST(ReadVideoInfo, ReadsTheCaptureAndTruncatesTheFrameRate) {
    struct Case {
        double writtenFps;
        int fps;
    };
    // Truncation toward zero: 12.5 -> 12; a rate below one frame per second -> 0.
    const Case cases[] = {{25, 25}, {12.5, 12}, {0.5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.writtenFps);
        TempDir dir;
        const std::string path = writeIndexedVideo(dir, 7, c.writtenFps);
        VideoSource capture(path, VideoBackend::Ffmpeg);
        ASSERT_TRUE(capture.isOpened());

        const VideoInfo info = readVideoInfo(capture, path);

        EXPECT_EQ(info.path, path);
        EXPECT_EQ(info.width, 64);
        EXPECT_EQ(info.height, 48);
        EXPECT_EQ(info.fps, c.fps);
        EXPECT_EQ(info.frameCount, 7);
        // The frame rate plays no part in reading the frames.
        EXPECT_EQ(readFrames(capture, 2).size(), 5u);
    }
}

TEST(ReadVideoInfo, ClosedCaptureGivesZeros) {
    VideoSource capture;
    const VideoInfo info = readVideoInfo(capture, "none.avi");
    EXPECT_EQ(info.path, "none.avi");
    EXPECT_EQ(info.width, 0);
    EXPECT_EQ(info.height, 0);
    EXPECT_EQ(info.fps, 0);
    EXPECT_EQ(info.frameCount, 0);
}

} // namespace
} // namespace kestrin
