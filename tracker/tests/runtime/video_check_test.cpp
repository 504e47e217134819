/*
 * Checks the step that decides whether a video can be analysed, and the texts that explain a
 * refusal. Small helpers write real files into a temporary folder: motion-JPEG clips, clips with a
 * patched header rate, ffmpeg re-encodings and plain text. The tests pass such paths to
 * openForAnalysis and compare its verdict, the state of the capture and the properties it fills
 * in. The texts are checked separately, straight from the verdict values and without any file.
 */
#include "video_check.h"

#include "avi_header.h"
#include "ffmpeg_videos.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <opencv2/videoio.hpp>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrin {
namespace {

using testing::TempDir;

// Frame i is a flat grey of level 8 * i, so three frames have levels 0, 8 and 16. The writer is
// destroyed on return, which finishes the file before the caller can open or patch it.
std::string writeVideo(const TempDir& dir, const std::string& name, int frameCount,
                       double fps = 25) {
    const std::string path = dir.file(name);
    cv::VideoWriter writer(path, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), fps,
                           cv::Size(64, 48));
    // cv::Mat takes rows before columns, so 48, 64 here matches the writer's cv::Size(64, 48).
    for (int i = 0; i < frameCount; ++i)
        writer << cv::Mat(48, 64, CV_8UC3, cv::Scalar::all(8 * i));
    return path;
}

// The video with its header's frame rate set to `fps`.
std::string atRate(const std::string& path, unsigned fps) {
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a string.
    EXPECT_TRUE(testing::patchAviRate(path, 1, fps));
    return path;
}

// The three-frame video re-encoded by ffmpeg.
std::string transcoded(const TempDir& dir, const std::string& name, const std::string& codec) {
    const std::string path = dir.file(name);
    // The "source-" prefix keeps ffmpeg's input and output apart, as both lie in the same folder.
    EXPECT_TRUE(testing::transcode(writeVideo(dir, "source-" + name, 3), path, codec)) << name;
    return path;
}

std::string writeText(const TempDir& dir) {
    const std::string path = dir.file("notes.avi");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // path is returned.
    std::ofstream(path) << "not a video\n";
    return path;
}

TEST(OpenForAnalysis, AcceptsOnlyAReadableVideoOfTwoFramesOrMore) {
    TempDir dir;
    const std::string pipe = dir.file("pipe.avi");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    const std::string loop = dir.file("loop.avi");
    // The link points to itself, so resolving it can never reach a file.
    ASSERT_EQ(::symlink(loop.c_str(), loop.c_str()), 0);
    struct Case {
        const char* name;
        std::string path;
        VideoCheck expected;
    };
    // The files are made while this table is initialised, all in one folder, so each case needs a
    // name of its own. The rates 1000 and 1001 pin the limit from both sides: the first is still
    // accepted, the second refused.
    const Case cases[] = {
        {"three frames", writeVideo(dir, "three.avi", 3), VideoCheck::Usable},
        {"one frame", writeVideo(dir, "one.avi", 1), VideoCheck::NoPicture},
        {"1000 fps", atRate(writeVideo(dir, "fast.avi", 3), 1000), VideoCheck::Usable},
        {"a header of 1001 fps", atRate(writeVideo(dir, "broken.avi", 3), 1001),
         VideoCheck::FrameRateTooHigh},
        {"a header of a million fps", atRate(writeVideo(dir, "million.avi", 3), 1000000),
         VideoCheck::FrameRateTooHigh},
        {"a text file", writeText(dir), VideoCheck::Unreadable},
        {"uncompressed 16-bit grey, which the header cannot describe",
         transcoded(dir, "grey16.avi", testing::kRawSixteenBitGrey), VideoCheck::AmbiguousPixels},
        {"16-bit grey as FFV1", transcoded(dir, "grey16-ffv1.avi", "-c:v ffv1 -pix_fmt gray16le"),
         VideoCheck::Usable},
        {"uncompressed 8-bit grey", transcoded(dir, "grey8.avi", "-c:v rawvideo -pix_fmt gray"),
         VideoCheck::Usable},
        {"no such file", dir.file("missing.avi"), VideoCheck::NoSuchFile},
        {"an empty name", "", VideoCheck::NoSuchFile},
        {"a folder", dir.path(), VideoCheck::Folder},
        {"a pipe, on which a decoder would wait forever", pipe, VideoCheck::NotRegularFile},
        {"a loop of symbolic links", loop, VideoCheck::LinkLoop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh capture and info for each case, so that nothing from an earlier one can carry
        // over.
        VideoSource capture;
        VideoInfo info;
        EXPECT_EQ(openForAnalysis(capture, c.path, "recorded/as.avi", info), c.expected);
        // A refusal must also leave the capture closed, whatever its cause.
        EXPECT_EQ(capture.isOpened(), c.expected == VideoCheck::Usable);
    }
}

TEST(OpenForAnalysis, ReadsThePropertiesUnderTheRecordedPath) {
    TempDir dir;
    VideoSource capture;
    VideoInfo info;
    // The file is opened from the temporary folder, while info.path must hold the third argument,
    // a path that is only recorded and never created here.
    ASSERT_EQ(openForAnalysis(capture, writeVideo(dir, "cells.avi", 3), "out/cells.avi", info),
              VideoCheck::Usable);
    EXPECT_EQ(info.path, "out/cells.avi");
    EXPECT_EQ(info.width, 64);
    EXPECT_EQ(info.height, 48);
    EXPECT_EQ(info.fps, 25);
    EXPECT_EQ(info.frameCount, 3);
}

TEST(VideoCheckTexts, TheWindowAndTheToolGiveTheSameReasonInTheirOwnForm) {
    struct Case {
        VideoCheck check;
        const char* message;
        const char* reason;
    };
    // Unreadable and NoSuchFile share one message but differ in their reasons, so neither text can
    // be derived from the other for every verdict. Usable gives two empty texts.
    const Case cases[] = {
        {VideoCheck::Usable, "", ""},
        {VideoCheck::Unreadable, "Unrecognized file format. Please convert the video file",
         "Unrecognized file format. Please convert the video file"},
        {VideoCheck::NoPicture,
         "The video reports fewer than two frames or no picture size, so it cannot be analysed",
         "the video reports fewer than two frames or no picture size"},
        {VideoCheck::NoSuchFile, "Unrecognized file format. Please convert the video file",
         "no such file"},
        {VideoCheck::AmbiguousPixels,
         "The video stores 16-bit pixels uncompressed, which its header cannot describe: 16-bit "
         "grey would be read as colour noise, so it is not analysed. Convert it (for example to "
         "FFV1) and open it again",
         "the video stores 16-bit pixels uncompressed, which its header cannot describe (16-bit "
         "grey would be read as colour noise); not analysed: convert it, for example to FFV1"},
        {VideoCheck::NoPermission,
         "The video cannot be opened: it cannot be read: permission denied",
         "it cannot be read: permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.check));
        EXPECT_EQ(videoCheckMessage(c.check), c.message);
        EXPECT_EQ(videoCheckReason(c.check), c.reason);
    }
}

} // namespace
} // namespace kestrin
