/*
 * Holds the raw I420 video writer and the annotated-video encoder to strict outcomes. Synthetic
 * pictures are converted by I420Converter into one frame buffer, handed to RawVideoWriter and
 * closed with finish, in that order, and the result must match OpenCV's FFmpeg writer byte for
 * byte. The encoder must write the same file for each tried number of threads. Functions that
 * return a string use the empty one for success and a reason otherwise. Refused paths, full disks
 * and killed processes must leave either an error or a file that the check judges as reading it
 * back does.
 */
#include "raw_video_writer.h"

#include "annotated_video.h"
#include "child_process.h"
#include "temp_dir.h"
#include "video_read_back.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace kestrin {
namespace {

namespace fs = std::filesystem;

// Pictures of noise, where any difference of filter, rounding or chroma siting shows.
std::vector<cv::Mat> noisePictures(cv::Size size, int count) {
    // The seed depends on area and count alone, so a repeated call gives the same pictures; 64x48
    // with 12 pictures starts from 3072 * 31 + 12 = 95244.
    cv::RNG rng(static_cast<std::uint64_t>(size.area()) * 31 + count);
    std::vector<cv::Mat> pictures;
    for (int k = 0; k < count; ++k) {
        // A new Mat for each turn: push_back copies only the header, so one Mat declared outside
        // the loop would leave all entries sharing the last picture's pixels.
        cv::Mat picture(size, CV_8UC3);
        // The upper bound of a uniform fill is exclusive, so 256 lets bytes reach 255.
        rng.fill(picture, cv::RNG::UNIFORM, 0, 256);
        // A sharp edge and a flat field beside the noise.
        cv::rectangle(picture, cv::Rect(0, 0, size.width / 2, size.height / 3),
                      cv::Scalar(20 + k, 200, 90), cv::FILLED);
        pictures.push_back(picture);
    }
    return pictures;
}

// Needs at least one picture, whose size becomes the video's. Returns void because ASSERT_TRUE
// leaves by a plain return; a failure is recorded, but the caller carries on. The writer's
// destructor closes the file at the end, so it is complete before the caller reads it.
void writeWithOpenCv(const std::string& file, const std::vector<cv::Mat>& pictures, double fps) {
    cv::VideoWriter writer(file, cv::CAP_FFMPEG, kAnnotatedVideoFourcc, fps, pictures[0].size(),
                           true);
    ASSERT_TRUE(writer.isOpened());
    for (const cv::Mat& picture : pictures)
        writer.write(picture);
}

// Converted from the pictures as they are when `inPlace` is off (rows not aligned: the
// converter copies them first), else from aligned copies that it reads where they lie.
std::string writeOurs(const std::string& file, const std::vector<cv::Mat>& pictures, double fps,
                      bool inPlace) {
    // The first picture sets the size for all, so the list must not be empty.
    const cv::Size size = pictures[0].size();
    RawVideoWriter writer;
    if (!writer.open(file, fps, size))
        return "not opened";
    I420Converter converter(size);
    // One buffer is reused for all frames. I420 takes one and a half bytes per pixel at even
    // sides: 64x48 needs 4608 bytes.
    std::vector<std::uint8_t> frame(i420FrameBytes(size));
    cv::Mat aligned = alignedBgrPicture(size);
    for (const cv::Mat& picture : pictures) {
        const cv::Mat* source = &picture;
        if (inPlace) {
            // copyTo keeps an existing allocation of the same size and type, so the picture lands
            // in the aligned rows instead of in a new buffer.
            picture.copyTo(aligned);
            source = &aligned;
        }
        if (!converter.convert(*source, frame.data()))
            return "not converted";
        if (!writer.write(frame.data()))
            return "not written";
    }
    // Counted before finish, so a dropped or doubled frame gets a reason of its own.
    if (writer.framesWritten() != static_cast<std::int64_t>(pictures.size()))
        return "frames not counted";
    return writer.finish();
}

// Both ways of feeding the converter must give the file that OpenCV writes from the same pictures,
// header and index included.
TEST(RawVideoWriter, WritesTheBytesOfOpenCvsWriter) {
    // The sizes run from the smallest even picture, with a single sample in each chroma plane, to
    // 1920x1080; 98x62 halves to odd chroma sides, 49x31. Fractional rates test how the rate is
    // put into the header.
    const struct {
        cv::Size size;
        int frames;
        double fps;
    } cases[] = {
        {{2, 2}, 1, 25},      {{34, 18}, 3, 29.97}, {{98, 62}, 13, 7.5},   {{64, 48}, 2, 1000},
        {{322, 242}, 4, 0.5}, {{640, 480}, 2, 50},  {{1920, 1080}, 1, 25}, {{1282, 722}, 2, 12.345},
    };
    testing::TempDir dir;
    for (const auto& c : cases) {
        for (const bool inPlace : {false, true}) {
            SCOPED_TRACE(::testing::Message() << c.size << " " << c.frames << " frames at " << c.fps
                                              << (inPlace ? " in place" : " copied"));
            const std::vector<cv::Mat> pictures = noisePictures(c.size, c.frames);
            const std::string reference = dir.file("opencv.avi"), ours = dir.file("ours.avi");
            writeWithOpenCv(reference, pictures, c.fps);
            ASSERT_EQ(writeOurs(ours, pictures, c.fps, inPlace), "");
            const std::string expected = testing::readFile(reference);
            // The reference must hold more than its raw frames, 9216 bytes for two of 64x48;
            // otherwise two empty or cut files could compare equal.
            ASSERT_GT(expected.size(), i420FrameBytes(c.size) * c.frames);
            // Compared inside EXPECT_TRUE, so a mismatch does not print both files, which run to
            // megabytes.
            EXPECT_TRUE(testing::readFile(ours) == expected);
            EXPECT_EQ(checkWrittenVideo(ours, c.frames, c.size), "");
        }
    }
}

// A path below a regular file, a rate of zero and an odd side must each fail at open. I420 halves
// both sides, so a width of 65 has no whole chroma row.
TEST(RawVideoWriter, RefusesWhatCannotBeWritten) {
    testing::TempDir dir;
    ASSERT_TRUE(testing::writeFile(dir.file("a file"), "x"));
    RawVideoWriter notAFolder, noRate, oddSide;
    EXPECT_FALSE(notAFolder.open(dir.file("a file") + "/video.avi", 25, {64, 48}));
    EXPECT_FALSE(noRate.open(dir.file("b.avi"), 0, {64, 48}));
    EXPECT_FALSE(oddSide.open(dir.file("c.avi"), 25, {65, 48}));
    // A refused open must leave nothing behind: neither b.avi nor c.avi may exist.
    EXPECT_EQ(testing::folderEntries(dir.path()), std::vector<std::string>{"a file"});
    // Finishing a writer that never opened gives a reason, not the empty string of success.
    EXPECT_NE(notAFolder.finish(), "");
}

// A two-cell scene on a noisy field, long enough for every painter to go round the ring.
struct NoisyScene {
    std::vector<cv::Mat> frames;
    std::vector<std::vector<Contour>> contours;
    std::vector<Track> tracks;
    std::vector<TrackParameterRow> rows;
    OverlayOptions overlay;
    cv::Size size;

    NoisyScene(cv::Size frameSize, int count)
        : frames(noisePictures(frameSize, count)), size(frameSize) {
        Track track;
        track.label = 1;
        track.firstFrame = 0;
        track.lastFrame = count - 1;
        for (int k = 0; k < count; ++k) {
            // The centre moves 2 right and 1 down per frame. Over 17 frames it goes from (6, 10)
            // to (38, 26), so the square around it, 3 to each side, stays inside even the 97x71
            // picture.
            const cv::Point at(6 + 2 * k, 10 + k);
            const Contour around{at + cv::Point(-3, -3), at + cv::Point(3, -3),
                                 at + cv::Point(3, 3), at + cv::Point(-3, 3)};
            // The same outline goes into the frame's contours and into the track, so the two
            // agree.
            contours.push_back({around});
            track.positions.push_back(at);
            track.contours.push_back(around);
        }
        // Copied only after the loop has filled in positions and contours.
        tracks = {track};
        // The row repeats the track's label 1 and its span from frame 0 to count - 1.
        rows = {{1, 0, static_cast<float>(count - 1), 100.0f, 90, 80, 80, 88.9f, 90, 1, 5}};
        overlay.fps = 25;
    }
    AnnotatedVideoInput input() const {
        return {frames, contours, tracks, rows, overlay, size, 25};
    }
};

// The file written in turn is the reference; thread count and timing must not change one byte of
// it.
TEST(AnnotatedVideo, AnyNumberOfThreadsWritesTheFileOfOneInTurn) {
    testing::TempDir dir;
    for (const cv::Size size : {cv::Size(97, 71), cv::Size(160, 120)}) {
        const NoisyScene scene(size, 17);
        const std::string inTurn = dir.file("in turn.avi");
        ASSERT_EQ(encodeAnnotatedVideo(inTurn, scene.input(), false), "");
        const std::string expected = testing::readFile(inTurn);
        // The bound uses annotatedVideoSize, as the scene's own size may have odd sides, here
        // 97x71.
        ASSERT_GT(expected.size(), i420FrameBytes(annotatedVideoSize(size)) * 17);
        // 17 frames do not divide evenly among 2, 3 or 5 threads, and 24 threads are more than
        // there are frames.
        for (const unsigned threads : {1u, 2u, 3u, 5u, 24u}) {
            SCOPED_TRACE(::testing::Message() << size << " " << threads << " threads");
            const std::string file = dir.file("parallel.avi");
            ASSERT_EQ(encodeAnnotatedVideo(file, scene.input(), true, threads), "");
            EXPECT_TRUE(testing::readFile(file) == expected);
        }
    }
}

// A full disk: the file-size limit fails a write part-way, /dev/full fails the first.
TEST(AnnotatedVideo, AFullDiskIsAReasonAndNotAWrittenVideo) {
    testing::TempDir dir;
    const NoisyScene scene({64, 48}, 12);
    const std::string whole = dir.file("whole.avi");
    // Written without a limit first, because two of the limits below are counted back from its
    // full size.
    ASSERT_EQ(encodeAnnotatedVideo(whole, scene.input()), "");
    const auto wholeBytes = static_cast<rlim_t>(fs::file_size(whole));
    // Twelve frames hold 12 * 4608 = 55296 bytes, so limits of 100 and 40000 lose picture data,
    // while the last two cut only the end of the file.
    for (const rlim_t limit : {rlim_t{100}, rlim_t{40000}, wholeBytes - 200, wholeBytes - 1}) {
        for (const bool parallel : {false, true}) {
            SCOPED_TRACE(::testing::Message()
                         << "limit " << limit << (parallel ? " parallel" : ""));
            const std::string file = dir.file("limited.avi");
            // The limit holds for a whole process, so it is set in a child and cannot reach the
            // later tests. Exit 2: no limit set; 0: the encoder claimed success; 1: it gave a
            // reason, the only right outcome.
            const int exit = testing::inChildProcess([&] {
                if (!testing::limitFileSize(limit))
                    return 2;
                const std::string reason = encodeAnnotatedVideo(file, scene.input(), parallel, 3);
                return reason.empty() ? 0 : 1;
            });
            EXPECT_EQ(exit, 1);
            // Cut in the index only, the file still reads whole; the writer said it is not.
            const bool readsWhole = testing::readBack(file, {64, 48}).frames == 12;
            // The check must accept the file exactly when all 12 frames can be read back.
            EXPECT_EQ(checkWrittenVideo(file, 12, {64, 48}).empty(), readsWhole);
            EXPECT_EQ(readsWhole, limit > 40000);
        }
    }
    // Small frames stay in the writer's buffer until the index is written; a large one fills it.
    // The device stays what it is.
    ASSERT_TRUE(fs::is_character_file("/dev/full"));
    // Here the 55296 bytes of frames are still buffered, so the error first shows at the end.
    EXPECT_EQ(encodeAnnotatedVideo("/dev/full", scene.input()),
              "the video's index and header could not be written");
    // One frame of 640x480 is 460800 bytes, enough to force a write to the device at once.
    const NoisyScene large({640, 480}, 2);
    EXPECT_EQ(encodeAnnotatedVideo("/dev/full", large.input()),
              "the video writer could not write frame 1");
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// A writer killed part-way, before or after the index: what it leaves never passes the check,
// and the check agrees with reading every frame back.
TEST(WrittenVideoCheck, FindsWhatAKilledWriterLeaves) {
    testing::TempDir dir;
    const std::vector<cv::Mat> pictures = noisePictures({64, 48}, 12);
    // From no frame at all to all 12 of them, but finish is not called in any case.
    for (const int killedAfter : {0, 1, 6, 12}) {
        SCOPED_TRACE(killedAfter);
        const std::string file = dir.file("killed.avi");
        const int exit = testing::inChildProcess([&] {
            RawVideoWriter writer;
            I420Converter converter({64, 48});
            std::vector<std::uint8_t> frame(i420FrameBytes({64, 48}));
            if (!writer.open(file, 25, {64, 48}))
                return 2;
            for (int k = 0; k < killedAfter; ++k)
                if (!converter.convert(pictures[k], frame.data()) || !writer.write(frame.data()))
                    return 3;
            // SIGKILL cannot be caught, so no destructor runs and whatever is still buffered in
            // the process is lost.
            std::raise(SIGKILL);
            return 4;
        });
        // -1 stands for a child ended by the signal; 2, 3 and 4 would mean that it returned by
        // itself.
        EXPECT_EQ(exit, -1);
        // Without this, a missing file would satisfy the two checks below for the wrong reason.
        ASSERT_TRUE(fs::exists(file));
        EXPECT_NE(checkWrittenVideo(file, 12, {64, 48}), "");
        EXPECT_NE(testing::readBack(file, {64, 48}).frames, 12);
    }
}

} // namespace
} // namespace kestrin
