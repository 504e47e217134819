#include "coded_frame_sizes.h"
#include "frame_stream.h"
#include "frames.h"
#include "same_tracking.h"
#include "tracking.h"
#include "tracking_threads.h"

#include "capture_reader.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace kestrin {
namespace {

using testing::TempDir;

const cv::Size frameSize(64, 64);

// A frame that shows `value` in two flat squares (value / 16 and value % 16) above a band of
// noise that is the same in every frame (it makes each coded frame larger than a small JPEG
// file, so that one can be put in its place).
cv::Mat numberedFrame(int value) {
    cv::Mat frame(frameSize, CV_8UC3, cv::Scalar::all(0));
    const auto level = [](int digit) { return cv::Scalar::all(16 * digit + 8); };
    cv::rectangle(frame, cv::Rect(0, 0, 32, 48), level(value / 16), cv::FILLED);
    cv::rectangle(frame, cv::Rect(32, 0, 32, 48), level(value % 16), cv::FILLED);
    cv::Mat band = frame(cv::Rect(0, 48, 64, 16));
    cv::RNG noise(7);
    noise.fill(band, cv::RNG::UNIFORM, 0, 256);
    return frame;
}

// An MJPG AVI whose frame i shows valueOf(i).
std::string writeVideo(const TempDir& dir, int frameCount, int (*valueOf)(int)) {
    const std::string path = dir.file("video.avi");
    cv::VideoWriter writer(path, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25, frameSize);
    EXPECT_TRUE(writer.isOpened());
    for (int i = 0; i < frameCount; ++i)
        writer << numberedFrame(valueOf(i));
    return path;
}

int ownIndex(int i) {
    return i;
}

struct Streamed {
    std::vector<cv::Mat> frames;
    int segments = 0;
    int confirmed = 0;
    DecodeDamage damage;
};

// The frames a stream of `segments` parts decodes from a fresh capture of the file.
Streamed streamed(const std::string& path, VideoBackend backend, int initialFrame, int segments,
                  const std::vector<cv::Size>& codedSizes = {}) {
    VideoSource capture(path, backend);
    EXPECT_TRUE(capture.isOpened());
    StreamSource source;
    source.path = path;
    source.initialFrame = initialFrame;
    source.promisedFrames = readVideoInfo(capture, path).frameCount - std::max(initialFrame, 0);
    source.segments = segments;
    source.codedSizes = codedSizes;
    FrameStore store(kMaxStoredFrames);
    Streamed result;
    FrameStream stream(capture, source, store);
    stream.finish();
    result.segments = stream.segments();
    result.confirmed = stream.confirmedSegments();
    result.damage = stream.damage();
    result.frames = store.takeFrames();
    return result;
}

std::vector<cv::Mat> sequential(const std::string& path, VideoBackend backend, int initialFrame) {
    VideoSource capture(path, backend);
    return readFrames(capture, initialFrame);
}

void expectSameFrames(const std::vector<cv::Mat>& actual, const std::vector<cv::Mat>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t k = 0; k < actual.size(); ++k) {
        ASSERT_EQ(actual[k].size(), expected[k].size()) << "frame " << k;
        ASSERT_EQ(actual[k].type(), expected[k].type()) << "frame " << k;
        ASSERT_EQ(cv::norm(actual[k], expected[k], cv::NORM_INF), 0.0) << "frame " << k;
    }
}

struct Backend {
    const char* name;
    VideoBackend api;
};
const Backend kBackends[] = {{"FFmpeg", VideoBackend::Ffmpeg},
                             {"MJPEG reader", VideoBackend::OpenCvMjpeg}};

// Each segment's seek is confirmed on an intra-only video, and the frames are the sequential
// reader's, from the start, from a later frame, past the hundred frames that are kept, and with
// more parts than the video has frames for.
TEST(FrameStream, SegmentsGiveTheSequentialFrames) {
    TempDir dir;
    const std::string path = writeVideo(dir, 130, ownIndex);
    struct Case {
        int initialFrame;
        int segments;
        int expectedSegments; // kMinSegmentFrames bounds the parts
    };
    const Case cases[] = {{0, 1, 1}, {0, 2, 2}, {0, 3, 3}, {7, 4, 4}, {120, 4, 1}, {110, 3, 2}};
    for (const Backend& backend : kBackends) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << backend.name << ", from frame " << c.initialFrame
                                              << ", " << c.segments << " segments");
            const std::vector<cv::Mat> expected = sequential(path, backend.api, c.initialFrame);
            ASSERT_EQ(static_cast<int>(expected.size()), std::min(100, 130 - c.initialFrame));
            const Streamed got = streamed(path, backend.api, c.initialFrame, c.segments);
            EXPECT_EQ(got.segments, c.expectedSegments);
            EXPECT_EQ(got.confirmed, c.expectedSegments);
            expectSameFrames(got.frames, expected);
        }
    }
}

// Two equal frames after a segment cannot show where its successor's seek landed: the decoder
// before it reads on alone, and the frames stay the sequential ones.
int pairedIndex(int i) {
    return i / 2;
}

TEST(FrameStream, EqualFramesAtASegmentStartAreReadSequentially) {
    TempDir dir;
    const std::string path = writeVideo(dir, 40, pairedIndex);
    for (const Backend& backend : kBackends) {
        SCOPED_TRACE(backend.name);
        // Two parts: the second starts at frame 20, and frames 20 and 21 are equal.
        const Streamed got = streamed(path, backend.api, 0, 2);
        EXPECT_EQ(got.segments, 2);
        EXPECT_EQ(got.confirmed, 1);
        expectSameFrames(got.frames, sequential(path, backend.api, 0));
    }
}

// A copy of the file that ends after `size` bytes.
std::string cutCopy(const TempDir& dir, const std::string& whole, std::uintmax_t size) {
    const std::string cut = dir.file("cut.avi");
    std::filesystem::copy_file(whole, cut, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::resize_file(cut, size);
    return cut;
}

// The container still promises all 60 frames; later segments seek past the end. (OpenCV's own
// reader refuses a file without its index, so FFmpeg alone reads these.)
TEST(FrameStream, AVideoThatEndsEarlyEndsTheRunWhereTheSequentialReaderStops) {
    TempDir dir;
    const std::string whole = writeVideo(dir, 60, ownIndex);
    for (const double share : {0.3, 0.5, 0.9}) {
        const std::string cut =
            cutCopy(dir, whole,
                    static_cast<std::uintmax_t>(
                        share * static_cast<double>(std::filesystem::file_size(whole))));
        for (const int segments : {2, 4}) {
            SCOPED_TRACE(::testing::Message()
                         << share << " of the file, " << segments << " segments");
            const std::vector<cv::Mat> expected = sequential(cut, VideoBackend::Ffmpeg, 0);
            ASSERT_LT(expected.size(), 60u);
            ASSERT_GT(expected.size(), 10u);
            expectSameFrames(streamed(cut, VideoBackend::Ffmpeg, 0, segments).frames, expected);
        }
    }
}

// Byte offsets of the frame data of an MJPG AVI, in frame order ("00dc" chunks).
std::vector<std::size_t> frameChunks(const std::string& bytes) {
    std::vector<std::size_t> chunks;
    const std::size_t movi = bytes.find("movi");
    for (std::size_t at = bytes.find("00dc", movi); at != std::string::npos;
         at = bytes.find("00dc", at + 8)) {
        chunks.push_back(at + 8);
    }
    return chunks;
}

std::uint32_t chunkSize(const std::string& bytes, std::size_t data) {
    std::uint32_t size = 0;
    for (int i = 3; i >= 0; --i)
        size =
            (size << 8) | static_cast<unsigned char>(bytes[data - 4 + static_cast<std::size_t>(i)]);
    return size;
}

// The video with frame `index`'s data replaced by `data`, padded with zeros to its length.
std::string withFrameData(const TempDir& dir, const std::string& path, int index,
                          const std::string& data) {
    std::string bytes = testing::readFile(path);
    const std::vector<std::size_t> chunks = frameChunks(bytes);
    EXPECT_GT(chunks.size(), static_cast<std::size_t>(index));
    const std::size_t at = chunks[static_cast<std::size_t>(index)];
    const std::uint32_t size = chunkSize(bytes, at);
    EXPECT_LE(data.size(), size);
    std::string padded = data;
    padded.resize(size, '\0');
    bytes.replace(at, size, padded);
    const std::string changed = dir.file("changed.avi");
    EXPECT_TRUE(testing::writeFile(changed, bytes));
    return changed;
}

std::string jpegOf(const cv::Mat& image) {
    std::vector<unsigned char> encoded;
    EXPECT_TRUE(cv::imencode(".jpg", image, encoded));
    return std::string(encoded.begin(), encoded.end());
}

// A frame that does not decode, or one of another size, inside the first or the second of two
// segments, at the second one's start or just after it: the same run as the sequential reader's.
TEST(FrameStream, AFrameThatFailsOrChangesSizeGivesTheSequentialRun) {
    TempDir dir;
    const std::string whole = writeVideo(dir, 40, ownIndex);
    const std::string garbage(64, '\x5a');
    const std::string smaller = jpegOf(cv::Mat(24, 32, CV_8UC3, cv::Scalar::all(90)));
    struct Case {
        const char* name;
        int frame;
        const std::string* data;
    };
    const Case cases[] = {
        {"undecodable in the first segment", 9, &garbage},
        {"undecodable at the second segment's start", 20, &garbage},
        {"undecodable just after it", 21, &garbage},
        {"undecodable among the overlap", 22, &garbage},
        {"smaller in the first segment", 9, &smaller},
        {"smaller at the second segment's start", 20, &smaller},
        {"smaller in the second segment", 30, &smaller},
    };
    for (const Case& c : cases) {
        const std::string path = withFrameData(dir, whole, c.frame, *c.data);
        for (const Backend& backend : kBackends) {
            for (const int segments : {2, 3}) {
                SCOPED_TRACE(::testing::Message()
                             << c.name << ", " << backend.name << ", " << segments << " segments");
                VideoSource capture(path, backend.api);
                DecodeDamage damage;
                const std::vector<cv::Mat> expected = readFrames(capture, 0, {}, {}, &damage);
                const Streamed got = streamed(path, backend.api, 0, segments);
                expectSameFrames(got.frames, expected);
                EXPECT_EQ(got.damage, damage);
                // FFmpeg reports the frame it cannot decode, which ends the run.
                if (backend.api == VideoBackend::Ffmpeg && c.data == &garbage) {
                    EXPECT_TRUE(damage.endedOnDamage);
                    EXPECT_TRUE(damage.frames.empty());
                    EXPECT_EQ(expected.size(), static_cast<std::size_t>(c.frame));
                }
            }
        }
    }
    for (const int segments : {1, 2, 3})
        EXPECT_FALSE(streamed(whole, VideoBackend::Ffmpeg, 0, segments).damage.any());
    // OpenCV's own reader stops at both kinds of frame, so the cases above reach both rules.
    EXPECT_EQ(
        sequential(withFrameData(dir, whole, 20, garbage), VideoBackend::OpenCvMjpeg, 0).size(),
        20u);
    EXPECT_EQ(
        sequential(withFrameData(dir, whole, 20, smaller), VideoBackend::OpenCvMjpeg, 0).size(),
        20u);
}

// FFmpeg scales a smaller frame up to the others' size; its coded size, or the decoder's
// picture of it, ends the run there in every segment, as it ends the sequential reader's.
TEST(FrameStream, AFrameCodedAtAnotherSizeEndsTheRunThoughFfmpegScaledIt) {
    TempDir dir;
    const std::string whole = writeVideo(dir, 40, ownIndex);
    const std::string smaller = jpegOf(cv::Mat(24, 32, CV_8UC3, cv::Scalar::all(90)));
    for (const int frame : {9, 20, 21, 30}) {
        SCOPED_TRACE(frame);
        const std::string path = withFrameData(dir, whole, frame, smaller);
        const std::vector<cv::Size> coded = codedFrameSizes(path, 0, kMaxStoredFrames);
        ASSERT_EQ(coded.size(), 40u);
        VideoSource capture(path, VideoBackend::Ffmpeg);
        const std::vector<cv::Mat> expected = readFrames(capture, 0, {}, coded);
        EXPECT_EQ(expected.size(), static_cast<std::size_t>(frame));
        expectSameFrames(streamed(path, VideoBackend::Ffmpeg, 0, 2, coded).frames, expected);
        // Without them the decoder's picture of the smaller frame ends the run as well.
        const Streamed uncoded = streamed(path, VideoBackend::Ffmpeg, 0, 2);
        expectSameFrames(uncoded.frames, expected);
        EXPECT_TRUE(uncoded.damage.endedOnOtherSize);
    }
}

// Codecs that predict frames from others, and captures that cannot be opened again, are read
// by one decoder.
TEST(FrameStream, OnlyIntraOnlyVideosOfAReopenableBackendAreCut) {
    TempDir dir;
    const std::string mjpg = writeVideo(dir, 40, ownIndex);
    VideoSource intra(mjpg, VideoBackend::Ffmpeg);
    EXPECT_EQ(decodeSegmentsFor(intra, 40, 3), 3);
    EXPECT_EQ(decodeSegmentsFor(intra, 40, 8), kMaxSegments);
    EXPECT_EQ(decodeSegmentsFor(intra, 3 * kMinSegmentFrames, 8), 3);
    EXPECT_EQ(decodeSegmentsFor(intra, 12, 4), 1);

    const std::string mpeg = dir.file("predicted.avi");
    {
        cv::VideoWriter writer(mpeg, cv::CAP_FFMPEG, cv::VideoWriter::fourcc('X', 'V', 'I', 'D'),
                               25, frameSize);
        ASSERT_TRUE(writer.isOpened());
        for (int i = 0; i < 40; ++i)
            writer << numberedFrame(i);
    }
    VideoSource predicted(mpeg, VideoBackend::Ffmpeg);
    ASSERT_TRUE(predicted.isOpened());
    EXPECT_EQ(decodeSegmentsFor(predicted, 40, 4), 1);

    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(cv::imwrite(dir.file(cv::format("seq_%03d.png", i)), numberedFrame(i)));
    VideoSource images =
        testing::sourceOfCapture(cv::VideoCapture(dir.file("seq_%03d.png"), cv::CAP_IMAGES));
    ASSERT_TRUE(images.isOpened());
    EXPECT_EQ(decodeSegmentsFor(images, 40, 4), 1);
    VideoSource closed;
    EXPECT_EQ(decodeSegmentsFor(closed, 40, 4), 1);
}

// Damaged MPEG-4 streams (found by fuzzing) whose broken frames FFmpeg conceals differently
// when it decodes them on several threads at once: each read of them, by the reader or by a
// stream of any number of decoders, gives the same frames however many CPUs run it. Two code
// their later pictures at another size than their first, which OpenCV would fill from memory
// the decoder never wrote: every read ends before them.
TEST(FrameStream, ADamagedStreamGivesTheSequentialFramesEveryTime) {
    for (const char* name : {"m4v_damaged_concealed_by_thread_timing.video",
                             "avi_mpeg4_damaged_concealed_by_thread_timing.video",
                             "mp4_mpeg4_damaged_concealed_after_seek.video",
                             "m4v_mpeg4_coded_size_changes_after_first_picture.video",
                             "avi_mpeg4_coded_size_changes_after_first_picture.video"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        const std::string path = dir.file("damaged.avi");
        std::filesystem::copy_file(std::string(KESTRIN_DAMAGED_VIDEOS) + name, path);
        // The first reader stays open, its decoder's threads beside the later ones.
        VideoSource first(path, VideoBackend::Ffmpeg);
        DecodeDamage damage;
        const std::vector<cv::Mat> expected = readFrames(first, 0, {}, {}, &damage);
        ASSERT_FALSE(expected.empty());
        EXPECT_TRUE(damage.any());
        for (int round = 0; round < 20; ++round) {
            expectSameFrames(sequential(path, VideoBackend::Ffmpeg, 0), expected);
            for (const int segments : {1, 2, 3}) {
                SCOPED_TRACE(::testing::Message()
                             << "round " << round << ", " << segments << " decoders");
                const Streamed got = streamed(path, VideoBackend::Ffmpeg, 0, segments);
                expectSameFrames(got.frames, expected);
                EXPECT_TRUE(got.damage == damage);
            }
        }
    }
}

// A decoder thread that cannot be started (no memory for its stack) fails the stream with a
// message, the decoders already started stopped and joined, instead of ending the process.
TEST(FrameStream, DecodersThatCannotBeStartedFailTheStream) {
    TempDir dir;
    const std::string path = writeVideo(dir, 40, ownIndex);
    for (const int segments : {1, 3}) {
        SCOPED_TRACE(segments);
        VideoSource capture(path, VideoBackend::Ffmpeg);
        StreamSource source;
        source.path = path;
        source.promisedFrames = 40;
        source.segments = segments;
        source.startDecoders = [](const std::function<void()>& start) {
            start();
            throw std::system_error(
                std::make_error_code(std::errc::resource_unavailable_try_again));
        };
        FrameStore store(kMaxStoredFrames);
        try {
            FrameStream stream(capture, source, store);
            ADD_FAILURE() << "the stream started";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("the video's decoders could not be started"),
                      std::string::npos)
                << e.what();
        }
    }
}

// 60 frames of 160 x 120 with discs drifting apart, some leaving the frame.
std::string writeDiscVideo(const TempDir& dir) {
    const std::string path = dir.file("discs.avi");
    cv::VideoWriter writer(path, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25,
                           cv::Size(160, 120));
    for (int f = 0; f < 60; ++f) {
        cv::Mat frame(120, 160, CV_8UC3, cv::Scalar::all(30));
        for (int i = 0; i < 10; ++i) {
            const cv::Point centre(8 + 14 * i + f * (i % 3), 10 + 10 * i + f % 7);
            cv::circle(frame, centre, 3, cv::Scalar::all(210), cv::FILLED);
        }
        writer << frame;
    }
    return path;
}

// Tracking the frames while they are decoded, in any number of segments and threads, gives the
// tracks of the frames read first and tracked on one thread, bit for bit.
TEST(FrameStream, TrackingWhileDecodingGivesTheTracksOfTheStoredFrames) {
    TempDir dir;
    const std::string path = writeDiscVideo(dir);
    TrackerSettings settings = defaultTrackerSettings();
    settings.roi = {0, 0, 159, 119};
    for (const MeasurementMethod method :
         {MeasurementMethod::Standard, MeasurementMethod::Precise}) {
        settings.method = method;
        VideoSource first(path, VideoBackend::Ffmpeg);
        const VideoInfo video = readVideoInfo(first, path);
        const TrackingResult expected = trackCells(readFrames(first, 0), settings, video, {}, 1);
        ASSERT_FALSE(expected.tracks.empty());
        for (const int threads : {1, 2, 3, 8}) {
            for (const int segments : {1, 3}) {
                SCOPED_TRACE(::testing::Message()
                             << threads << " threads, " << segments << " segments");
                VideoSource capture(path, VideoBackend::Ffmpeg);
                StreamSource source;
                source.path = path;
                source.promisedFrames = 60;
                source.segments = segments;
                FrameStore store(kMaxStoredFrames);
                FrameStream stream(capture, source, store);
                StreamThreads share;
                share.threads = threads;
                share.framePixels = 160 * 120;
                share.lookAheadRoom = std::size_t{64} << 20;
                const TrackingResult got = trackCells(store, share, settings, video);
                stream.finish();
                EXPECT_EQ(stream.confirmedSegments(), segments);
                EXPECT_EQ(store.takeFrames().size(), 60u);
                testing::expectSameTracking(got, expected);
            }
        }
    }
}

} // namespace
} // namespace kestrin
