/*
 * Checks how a scene with overlays becomes an AVI file, and how such a file is judged when it is
 * read back. Scene supplies synthetic frames, contours, a track and its row; writePlainly makes a
 * reference file from them, which both drawing modes of encodeAnnotatedVideo must match byte for
 * byte. For checkWrittenVideo, an encoded file is shortened with withoutItsEnd or compared with a
 * wrong count or size. Both functions answer with a reason as text, and an empty string means
 * success.
 */
#include "annotated_video.h"

#include "temp_dir.h"
#include "video_read_back.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <filesystem>
#include <string>

namespace kestrin {
namespace {

namespace fs = std::filesystem;

// Scene's parameter row spells out the last frame as 11, and the expected messages below contain
// 11, 12 and 13, so they have to change together with this count.
constexpr int kFrames = 12;

// Two cells crossing a grey field, one of them tracked, the other only detected.
struct Scene {
    std::vector<cv::Mat> frames;
    std::vector<std::vector<Contour>> frameContours;
    std::vector<Track> tracks;
    std::vector<TrackParameterRow> rows;
    OverlayOptions overlay;
    cv::Size size;

    explicit Scene(cv::Size frameSize) : size(frameSize) {
        Track track;
        track.label = 3;
        track.firstFrame = 0;
        track.lastFrame = kFrames - 1;
        for (int k = 0; k < kFrames; ++k) {
            // In a frame 64 pixels wide the first cell moves from x = 8 to 41 and the second from
            // 56 to 34. Their squares cover rows 17 to 23 and 27 to 33, so they do not overlap
            // even where the cells pass each other.
            const cv::Point a(8 + 3 * k, 20), b(frameSize.width - 8 - 2 * k, 30);
            cv::Mat frame(frameSize, CV_8UC3, cv::Scalar(90, 100, 110));
            cv::circle(frame, a, 3, cv::Scalar::all(230), cv::FILLED);
            cv::circle(frame, b, 3, cv::Scalar::all(220), cv::FILLED);
            frames.push_back(frame);
            const Contour around{a + cv::Point(-3, -3), a + cv::Point(3, -3), a + cv::Point(3, 3),
                                 a + cv::Point(-3, 3)};
            const Contour aroundB{b + cv::Point(-3, -3), b + cv::Point(3, -3), b + cv::Point(3, 3),
                                  b + cv::Point(-3, 3)};
            frameContours.push_back({around, aroundB});
            track.positions.push_back(a);
            track.contours.push_back(around);
        }
        tracks = {track};
        // Label, first and last frame, then VCL, VAP, VSL, LIN, STR, WOB, ALH and BCF. The ratios
        // fit the speeds: 80 / 100 is 80 %, 80 / 90 is 88.9 % and 90 / 100 is 90 %.
        rows = {{3, 0, 11, 100.0f, 90, 80, 80, 88.9f, 90, 1, 5}};
        overlay.fps = 25;
    }

    AnnotatedVideoInput input() const {
        return {frames, frameContours, tracks, rows, overlay, size, 25};
    }
};

// The writer as it was before the pictures were reused and drawn ahead: a fresh drawing and
// a fresh padded copy of each frame, written in turn.
void writePlainly(const std::string& file, const Scene& s) {
    const cv::Size size = annotatedVideoSize(s.size);
    // The writer is released when the function returns, which completes the file before the caller
    // reads it.
    cv::VideoWriter writer(file, cv::CAP_FFMPEG, kAnnotatedVideoFourcc, 25.0, size, true);
    // A failed ASSERT leaves this function only; the calling test goes on to its own checks.
    ASSERT_TRUE(writer.isOpened());
    for (int k = 0; k < kFrames; ++k) {
        cv::Mat padded;
        // The padding goes below and to the right, so overlay coordinates hold in the video too;
        // for 64 x 48 it is zero.
        cv::copyMakeBorder(
            drawOverlays(s.frames[k], s.frameContours[k], k, s.tracks, s.rows, s.overlay), padded,
            0, size.height - s.size.height, 0, size.width - s.size.width, cv::BORDER_CONSTANT,
            cv::Scalar::all(0));
        writer.write(padded);
    }
}

std::string withoutItsEnd(const std::string& file, std::uintmax_t size, const std::string& name) {
    const std::string cut = (fs::path(file).parent_path() / name).string();
    // Overwriting lets a loop reuse one name, and working on a copy keeps the whole file for the
    // next cut.
    fs::copy_file(file, cut, fs::copy_options::overwrite_existing);
    fs::resize_file(cut, size);
    return cut;
}

TEST(AnnotatedVideo, DrawnAheadInParallelOrInTurnTheFileIsTheSameAsAPlainWriter) {
    testing::TempDir dir;
    for (const cv::Size size : {cv::Size(64, 48), cv::Size(65, 47)}) {
        SCOPED_TRACE(size);
        const Scene scene(size);
        const std::string plain = dir.file("plain.avi");
        writePlainly(plain, scene);
        const std::string parallel = dir.file("parallel.avi"), inTurn = dir.file("in turn.avi");
        ASSERT_EQ(encodeAnnotatedVideo(parallel, scene.input(), true), "");
        ASSERT_EQ(encodeAnnotatedVideo(inTurn, scene.input(), false), "");
        const std::string expected = testing::readFile(plain);
        ASSERT_GT(expected.size(), 1000u);
        EXPECT_TRUE(testing::readFile(parallel) == expected);
        EXPECT_TRUE(testing::readFile(inTurn) == expected);
    }
}

// The check reads the frames without converting them, and converts only the two ends; on
// every shortened copy of a written video it must come to the verdict of converting every
// frame, and say why.
TEST(WrittenVideoCheck, FindsEveryShortenedFileThatAFullDecodeFinds) {
    testing::TempDir dir;
    const Scene scene({64, 48});
    const std::string file = dir.file("video.avi");
    ASSERT_EQ(encodeAnnotatedVideo(file, scene.input()), "");
    ASSERT_EQ(checkWrittenVideo(file, kFrames, {64, 48}), "");
    const std::uintmax_t size = fs::file_size(file);

    int failures = 0;
    // A frame takes 64 * 48 * 3 / 2 = 4608 bytes, which is no multiple of 997, so successive cuts
    // fall at different places within the frames. The first cut leaves an empty file.
    for (std::uintmax_t cut = 0; cut < size; cut += 997) {
        const std::string shortened = withoutItsEnd(file, cut, "cut.avi");
        const testing::VideoReadBack full = testing::readBack(shortened, {64, 48});
        const bool wholeByFullDecode = full.frames == kFrames && full.allOfSize;
        const std::string reason = checkWrittenVideo(shortened, kFrames, {64, 48});
        EXPECT_EQ(reason.empty(), wholeByFullDecode) << cut << " of " << size << ": " << reason;
        failures += reason.empty() ? 0 : 1;
    }
    // Without this the loop would also pass if the check and the full decode both accepted every
    // file.
    EXPECT_GT(failures, 10);

    EXPECT_EQ(checkWrittenVideo(withoutItsEnd(file, 0, "empty.avi"), kFrames, {64, 48}),
              "the written video does not open");
    EXPECT_EQ(checkWrittenVideo(dir.file("missing.avi"), kFrames, {64, 48}),
              "the written video does not open");
}

TEST(WrittenVideoCheck, ALastFrameCutInHalfIsNotCounted) {
    testing::TempDir dir;
    const Scene scene({64, 48});
    const std::string file = dir.file("video.avi");
    ASSERT_EQ(encodeAnnotatedVideo(file, scene.input()), "");
    // The index at the end of the file goes with the cut, and half of the last frame's bytes.
    const std::size_t index = testing::readFile(file).rfind("idx1");
    ASSERT_NE(index, std::string::npos);
    // Half of 4608 bytes is 2304. Eleven frames stay whole, and the header at the front still
    // counts 12, so the loss shows only when the frames are read.
    const std::string cut = withoutItsEnd(file, index - 64 * 48 * 3 / 4, "half a last frame.avi");
    EXPECT_EQ(checkWrittenVideo(cut, kFrames, {64, 48}),
              "the written video holds 11 readable frames, not 12");
    EXPECT_EQ(testing::readBack(cut, {64, 48}).frames, kFrames - 1);
}

TEST(WrittenVideoCheck, WrongFrameCountOrSizeIsNamed) {
    testing::TempDir dir;
    const Scene scene({64, 48});
    const std::string file = dir.file("video.avi");
    ASSERT_EQ(encodeAnnotatedVideo(file, scene.input()), "");
    // A failing case has either the count or the size wrong, not both, so its message can be
    // traced to one cause.
    const struct {
        int frames;
        cv::Size size;
        const char* reason;
    } cases[] = {
        {kFrames, {64, 48}, ""},
        {kFrames + 1, {64, 48}, "the written video's header counts 12 frames, not 13"},
        {kFrames - 1, {64, 48}, "the written video's header counts 12 frames, not 11"},
        {kFrames, {66, 48}, "frame 1 of the written video is 64 x 48, not 66 x 48"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(checkWrittenVideo(file, c.frames, c.size), c.reason) << c.frames << c.size;
}

TEST(AnnotatedVideo, NothingToWriteOrNoWriterIsAReason) {
    testing::TempDir dir;
    const Scene scene({64, 48});
    const std::vector<cv::Mat> noFrames;
    // The rate is valid here, so the reason comes from the missing frames; further down the frames
    // are present and the rate is 0.
    const AnnotatedVideoInput empty{
        noFrames, scene.frameContours, scene.tracks, scene.rows, scene.overlay, scene.size, 25};
    EXPECT_EQ(encodeAnnotatedVideo(dir.file("a.avi"), empty), "there are no frames to write");
    const AnnotatedVideoInput noRate{
        scene.frames, scene.frameContours, scene.tracks, scene.rows, scene.overlay, scene.size, 0};
    EXPECT_EQ(encodeAnnotatedVideo(dir.file("b.avi"), noRate), "the video writer cannot be opened");
}

} // namespace
} // namespace kestrin
