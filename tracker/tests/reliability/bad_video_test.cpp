// Videos that the tracker meets in the field, broken ones among them: each one is either
// refused (the load flow's "Unrecognized file format" message), stopped by the load flow's
// size check, or analysed to the end, and no analysed one puts a NaN or an infinity into a
// text the user sees or a file that is saved.
#include "bad_videos.h"
#include "save_results.h"
#include "tracker_window.h"
#include "tracking.h"
#include "video_check.h"
#include "video_reader.h"

#include <gtest/gtest.h>
#include <opencv2/videoio.hpp>

#include <QStringList>
#include <QWidget>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace kestrin {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;
using namespace reliability;

enum class Outcome { Refused, StoppedBySizeCheck, NoFrames, Analysed };

const char* name(Outcome outcome) {
    switch (outcome) {
    case Outcome::Refused:
        return "Refused";
    case Outcome::StoppedBySizeCheck:
        return "StoppedBySizeCheck";
    case Outcome::NoFrames:
        return "NoFrames";
    default:
        return "Analysed";
    }
}

const QString kRefusedText = "Unrecognized file format. Please convert the video file";

// What the window shows and saves for one file: it is loaded, optionally re-analysed from
// a later initial frame, and saved whenever the Save page is usable.
struct LoadResult {
    Outcome outcome = Outcome::Refused;
    QStringList loadMessages;
    int storedFrames = 0;
    std::vector<int> frameTypes;
    QStringList texts;              // every text on show after the analysis and the save
    std::vector<std::string> files; // the saved text files
    QStringList saveMessages;
    Measurement measurement;
    TrackingResult tracking;
};

Outcome outcomeOf(const QStringList& messages, const vPrincipal& w) {
    if (messages.contains(kRefusedText))
        return Outcome::Refused;
    if (w.videoInfo().path.empty())
        return Outcome::StoppedBySizeCheck;
    return w.storedFrames().empty() ? Outcome::NoFrames : Outcome::Analysed;
}

LoadResult loadAndSave(const std::string& path, int initialFrame) {
    TrackerWindow t(std::getenv("KESTRIN_BIN_DIR") ? std::getenv("KESTRIN_BIN_DIR") : ".");
    LoadResult r;
    t.load(path);
    if (initialFrame > 0 && !t.window().storedFrames().empty())
        t.applyFromFrame(initialFrame);
    r.loadMessages = t.messages();
    r.outcome = outcomeOf(r.loadMessages, t.window());
    r.storedFrames = static_cast<int>(t.window().storedFrames().size());
    for (const cv::Mat& frame : t.window().storedFrames())
        r.frameTypes.push_back(frame.type());
    r.measurement = t.window().measurementResult();
    r.tracking = t.window().trackingResult();
    if (t.window().findChild<QWidget*>("Save")->isEnabled()) {
        t.messages().clear();
        t.save();
        r.saveMessages = t.messages();
        const ResultFileNames names = resultFileNames(path);
        if (r.saveMessages.isEmpty())
            r.files = {readFile(names.report), readFile(names.data)};
    }
    for (QString text : t.shownTexts())
        r.texts << text.remove(QString::fromStdString(path));
    return r;
}

// inf and nan as printf and QString::number write them (any case, any sign, "nans" at
// 0 / 0 seconds), and the integer that a non-finite value becomes when it is cast to int.
bool holdsNonFinite(const std::string& file) {
    static const std::regex nonFinite(R"((^|[^A-Za-z])[-+]?(nan|inf)(s?[^A-Za-z]|s?$)|-2147483648)",
                                      std::regex::icase);
    return std::regex_search(file, nonFinite);
}

void expectAllFinite(const LoadResult& r) {
    for (const float v : {r.tracking.meanDetectionsPerFrame, r.tracking.meanCellLength})
        EXPECT_TRUE(std::isfinite(v));
    for (const TrackParameterRow& row : r.measurement.trackParameters)
        for (float v : row)
            EXPECT_TRUE(std::isfinite(v));
    const SampleSummary& s = r.measurement.summary;
    for (float v : {s.staticPercent, s.lowPercent, s.midPercent, s.rapidPercent, s.motilePercent,
                    s.progressivePercent, s.fieldVolume, s.concentration})
        EXPECT_TRUE(std::isfinite(v));
    for (const QString& text : r.texts)
        EXPECT_FALSE(holdsNonFinite(text.toStdString())) << "shown: " << text.toStdString();
    for (const std::string& file : r.files) {
        EXPECT_FALSE(file.empty());
        EXPECT_FALSE(holdsNonFinite(file)) << file;
    }
}

struct VideoCase {
    const char* name;
    std::function<std::string(const TempDir&)> make; // writes the file, returns its path
    int initialFrame;
    Outcome outcome;
    int minFrames; // stored frames of an analysed video, inclusive range
    int maxFrames;
    bool videoFails = false; // the annotated video cannot be written at this frame rate
};

std::string sample(const TempDir& dir, int frames, double fps = 25) {
    return writeSampleVideo(dir.file("sample.avi"), frames, fps);
}

std::string transcoded(const TempDir& dir, const std::string& codec, const std::string& name) {
    const std::string path = dir.file(name);
    EXPECT_TRUE(transcode(sample(dir, 12), path, codec));
    return path;
}

const std::vector<VideoCase>& videoCases() {
    static const std::vector<VideoCase> cases{
        {"zero-byte file",
         [](const TempDir& d) {
             writeFile(d.file("empty.avi"), "");
             return d.file("empty.avi");
         },
         0, Outcome::Refused, 0, 0},
        {"text file named .avi",
         [](const TempDir& d) {
             writeFile(d.file("notes.avi"), "Sample 12, donor B\r\nmotility looked low\r\n");
             return d.file("notes.avi");
         },
         0, Outcome::Refused, 0, 0},
        {"damaged AVI header that stalls GStreamer",
         [](const TempDir& d) {
             writeFile(d.file("stall.avi"), stallingAviHeader());
             return d.file("stall.avi");
         },
         0, Outcome::Refused, 0, 0},
        {"AVI cut in half",
         [](const TempDir& d) {
             const std::string path = sample(d, 40);
             EXPECT_TRUE(truncateToHalf(path));
             return path;
         },
         0, Outcome::Analysed, 1, 39},
        {"1 x 1 pixels",
         [](const TempDir& d) {
             return writeSampleVideo(d.file("dot.avi"), 10, 25, {1, 1});
         },
         0, Outcome::StoppedBySizeCheck, 0, 0},
        {"a single frame", [](const TempDir& d) { return sample(d, 1); }, 0,
         Outcome::StoppedBySizeCheck, 0, 0},
        // The slider stops 5 frames before the end: the last 5 frames are analysed.
        {"initial frame past the slider's end", [](const TempDir& d) { return sample(d, 10); }, 20,
         Outcome::Analysed, 5, 5},
        {"header claims 1000 frames, holds 10",
         [](const TempDir& d) {
             const std::string path = sample(d, 10);
             EXPECT_TRUE(patchAviFrameCount(path, 1000));
             return path;
         },
         0, Outcome::Analysed, 10, 10},
        {"header claims 1000 frames, initial frame near its end",
         [](const TempDir& d) {
             const std::string path = sample(d, 10);
             EXPECT_TRUE(patchAviFrameCount(path, 1000));
             return path;
         },
         995, Outcome::NoFrames, 0, 0},
        {"frame rate 0 (1 frame per 1000 s)",
         [](const TempDir& d) {
             const std::string path = sample(d, 30);
             EXPECT_TRUE(patchAviRate(path, 1000, 1));
             return path;
         },
         0, Outcome::Analysed, 30, 30, true},
        // A header this fast cannot come from a camera; the load refuses it.
        {"frame rate 10000",
         [](const TempDir& d) {
             const std::string path = sample(d, 30);
             EXPECT_TRUE(patchAviRate(path, 1, 10000));
             return path;
         },
         0, Outcome::StoppedBySizeCheck, 0, 0},
        {"grey-scale raw video",
         [](const TempDir& d) { return transcoded(d, "-c:v rawvideo -pix_fmt gray", "grey.avi"); },
         0, Outcome::Analysed, 12, 12},
        {"16-bit grey-scale video",
         [](const TempDir& d) {
             return transcoded(d, "-c:v ffv1 -pix_fmt gray16le", "grey16.mkv");
         },
         0, Outcome::Analysed, 12, 12},
        {"more than 100 frames", [](const TempDir& d) { return sample(d, 130); }, 0,
         Outcome::Analysed, 100, 100},
        // The decoder scales the second part's frames to the first part's size; the run ends
        // where they begin, as at any change of size.
        {"MJPEG whose frames change size after 12",
         [](const TempDir& d) {
             const std::string path = d.file("two-sizes.avi");
             EXPECT_TRUE(concatenateVideos(
                 {sample(d, 12), writeSampleVideo(d.file("small.avi"), 12, 25, {128, 96})}, path));
             return path;
         },
         0, Outcome::Analysed, 12, 12},
        {"16-bit grey in an uncompressed AVI, read as colour noise",
         [](const TempDir& d) { return transcoded(d, testing::kRawSixteenBitGrey, "grey16.avi"); },
         0, Outcome::StoppedBySizeCheck, 0, 0},
    };
    return cases;
}

TEST(BadVideos, EachIsRefusedStoppedOrAnalysedWithFiniteResults) {
    for (const VideoCase& c : videoCases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = c.make(dir);
        const LoadResult r = loadAndSave(path, c.initialFrame);
        ASSERT_STREQ(name(r.outcome), name(c.outcome)) << r.loadMessages.join("|").toStdString();
        switch (r.outcome) {
        case Outcome::Refused:
            EXPECT_EQ(r.loadMessages, QStringList{kRefusedText});
            break;
        case Outcome::StoppedBySizeCheck:
            EXPECT_EQ(r.loadMessages.size(), 1);
            EXPECT_EQ(r.storedFrames, 0);
            break;
        case Outcome::NoFrames:
            EXPECT_TRUE(r.tracking.tracks.empty());
            EXPECT_TRUE(r.measurement.trackParameters.empty());
            break;
        case Outcome::Analysed: {
            EXPECT_TRUE(r.loadMessages.isEmpty()) << r.loadMessages.join("|").toStdString();
            EXPECT_GE(r.storedFrames, c.minFrames);
            EXPECT_LE(r.storedFrames, c.maxFrames);
            for (int type : r.frameTypes)
                EXPECT_TRUE(type == CV_8UC1 || type == CV_8UC3) << type; // grey or BGR
            // Only the annotated video may fail; the files are written as one set, so then
            // none of them is, and the user is told so.
            if (c.videoFails) {
                ASSERT_EQ(r.saveMessages.size(), 1);
                EXPECT_TRUE(r.saveMessages[0].contains("Tracking.avi"));
                EXPECT_TRUE(r.saveMessages[0].contains("MotilityData.dat"));
                EXPECT_TRUE(r.files.empty());
            } else {
                EXPECT_TRUE(r.saveMessages.isEmpty()) << r.saveMessages.join("|").toStdString();
                EXPECT_EQ(r.files.size(), 2u);
            }
            break;
        }
        }
        expectAllFinite(r);
    }
}

TEST(BadVideos, AnUncompressedSixteenBitAviIsRefusedWithItsReason) {
    TempDir dir;
    const LoadResult r = loadAndSave(transcoded(dir, testing::kRawSixteenBitGrey, "grey16.avi"), 0);
    EXPECT_EQ(r.loadMessages,
              QStringList{QString::fromStdString(videoCheckMessage(VideoCheck::AmbiguousPixels))});
    EXPECT_EQ(r.storedFrames, 0);
}

TEST(BadVideos, BrokenHeaderFieldsAreReportedAsTheBackendReadsThem) {
    // The patched fields reach VideoInfo unchanged (after truncation toward zero), so the
    // tests above really exercise a frame rate of 0 and 10000 and a count of 1000.
    TempDir dir;
    const std::string slow = sample(dir, 10);
    ASSERT_TRUE(patchAviRate(slow, 1000, 1));
    VideoSource capture;
    ASSERT_TRUE(openVideo(capture, slow));
    EXPECT_EQ(readVideoInfo(capture, slow).fps, 0);

    const std::string fast = writeSampleVideo(dir.file("fast.avi"), 10);
    ASSERT_TRUE(patchAviRate(fast, 1, 10000));
    ASSERT_TRUE(patchAviFrameCount(fast, 1000));
    ASSERT_TRUE(openVideo(capture, fast));
    const VideoInfo info = readVideoInfo(capture, fast);
    EXPECT_EQ(info.fps, 10000);
    EXPECT_EQ(info.frameCount, 1000);
}

TEST(BadVideos, GreyVideosAreStoredAsOneGreyPlane) {
    for (const char* codec : {"-c:v rawvideo -pix_fmt gray", "-c:v ffv1 -pix_fmt gray16le"}) {
        SCOPED_TRACE(codec);
        TempDir dir;
        const std::string path = transcoded(dir, codec, "grey.mkv");
        VideoSource capture;
        ASSERT_TRUE(openVideo(capture, path));
        const std::vector<cv::Mat> frames = readFrames(capture, 0);
        ASSERT_EQ(frames.size(), 12u);
        const cv::Mat& grey = frames[3];
        ASSERT_EQ(grey.type(), CV_8UC1);
        // The disc of cell 0 in frame 3 is bright, its surroundings dark: the picture
        // survived the conversion from 16 bits.
        EXPECT_GT(grey.at<uchar>(30, 26), 150);
        EXPECT_LT(grey.at<uchar>(5, 5), 60);
    }
}

TEST(BadVideos, ApplyingTwiceOnATruncatedVideoReadsTheSameFrames) {
    TempDir dir;
    const std::string path = sample(dir, 40);
    ASSERT_TRUE(truncateToHalf(path));
    VideoSource capture;
    ASSERT_TRUE(openVideo(capture, path));
    const std::vector<cv::Mat> first = readFrames(capture, 0);
    const std::vector<cv::Mat> second = readFrames(capture, 0);
    ASSERT_EQ(first.size(), second.size());
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(cv::norm(first.back(), second.back(), cv::NORM_INF), 0.0);
}

} // namespace
} // namespace kestrin
