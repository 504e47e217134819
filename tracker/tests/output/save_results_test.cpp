/*
 * Saves a small made-up analysis into temporary folders and checks what ends up on disk: names,
 * bytes, decoded video frames and what remains after a failure. Analysis holds the frames,
 * outlines, track and measurement; its input() passes them to saveResults, and the expected
 * contents mostly come from calling the formatting and drawing functions directly. The list
 * saveResults returns names the files that failed, so an empty one means no failure. The files are
 * saved as one set, so one failure is expected to return the whole set, in the order report, data,
 * map, video, tracks, analysis. Further tests cover the rules for names and for choosing files.
 */
#include "annotated_video.h"
#include "motility_data_file.h"
#include "motility_report.h"
#include "save_results.h"
#include "track_table.h"

#include "child_process.h"
#include "temp_dir.h"
#include "video_read_back.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sys/wait.h>

namespace kestrin {
namespace {

namespace fs = std::filesystem;

// The last frame index 11 in the measurement of Analysis and the 12 in the text expected from
// ffprobe are written out by hand, so they have to change together with this count.
constexpr int kFrameCount = 12;

// A grey field in which one bright cell moves 2 pixels to the right per frame.
struct Analysis {
    VideoInfo video;
    TrackerSettings settings;
    std::vector<cv::Mat> frames;
    std::vector<std::vector<Contour>> frameContours;
    std::vector<Track> tracks;
    Measurement measurement;
    OverlayOptions overlay;

    // The size changes the frames and the stated video size but not the path of the cell, which
    // runs along row 24 from x = 10 to x = 10 + 2 * 11 = 32. Its outline reaches 3 pixels further,
    // so a frame has to be at least 36 wide and 28 high to hold it.
    explicit Analysis(const std::string& videoPath, cv::Size size = {64, 48}) {
        video = {videoPath, size.width, size.height, 25, 300};
        settings.roi = {8, 8, 55, 39};
        Track track;
        track.label = 12;
        track.firstFrame = 0;
        track.lastFrame = kFrameCount - 1;
        for (int k = 0; k < kFrameCount; ++k) {
            const cv::Point centre(10 + 2 * k, 24);
            // A new Mat per pass gives each frame its own pixels. Copying a cv::Mat shares the
            // pixel buffer, so one Mat reused for the whole loop would leave twelve entries
            // showing the same picture.
            cv::Mat frame(size, CV_8UC3, cv::Scalar::all(100));
            cv::circle(frame, centre, 3, cv::Scalar::all(230), cv::FILLED);
            frames.push_back(frame);
            // A square around the cell: for k = 0 its corners are (7, 21), (13, 21), (13, 27) and
            // (7, 27). The bottom edge on row 27 is where the video test looks for the outline
            // colour.
            const Contour outline{centre + cv::Point(-3, -3), centre + cv::Point(3, -3),
                                  centre + cv::Point(3, 3), centre + cv::Point(-3, 3)};
            frameContours.push_back({outline});
            track.positions.push_back(centre);
            track.contours.push_back(outline);
        }
        tracks = {track};
        // The values are written by hand but agree with one another: label, first and last frame
        // as in the track, then VCL 100, VAP 90 and VSL 80, which give LIN 80 / 100 = 80 %, STR 80
        // / 90 = 88.9 % and WOB 90 / 100 = 90 %.
        measurement.trackParameters = {{12, 0, 11, 100.0f, 90, 80, 80, 88.9f, 90, 1, 5}};
        measurement.trackClasses = {MotilityClass::Rapid};
        // Nothing computes the summary here, so it has to be kept in step with trackClasses: one
        // track, one Rapid, 100 %.
        measurement.summary.trackCount = 1;
        measurement.summary.rapidCount = 1;
        measurement.summary.rapidPercent = 100;
        // Taken once at construction: a test that changes video.fps afterwards leaves the overlay
        // at 25.
        overlay.fps = video.fps;
    }

    // Tests that need other frames, tracks or measurements edit the members first and call this
    // afterwards, while settings of a single save (files, parallel, otherFiles) are changed on the
    // result. The 1.0f has to equal the last value given to formatMotilityReport in the first
    // test, or the report comparison there fails.
    SaveInput input() const {
        return {video, settings, frames, frameContours, tracks, measurement, 1.0f, overlay};
    }
};

TEST(SaveResults, SixFilesBesideTheVideoUnderANonAsciiPath) {
    testing::TempDir dir;
    fs::create_directory(dir.file("vídeos ñandú"));
    const Analysis a(dir.file("vídeos ñandú/muestra 1.avi"));
    ASSERT_TRUE(saveResults(a.input()).empty());

    // The exact list also shows that no temporary file stays behind. The suffixes follow the full
    // video name with its extension, so "muestra 1.avi" gives "muestra 1.aviTracking.avi".
    EXPECT_EQ(
        testing::folderEntries(dir.file("vídeos ñandú")),
        (std::vector<std::string>{"muestra 1.aviAnalysis.json", "muestra 1.aviMotilityData.dat",
                                  "muestra 1.aviMotilityResults.xls", "muestra 1.aviTracking.avi",
                                  "muestra 1.aviTracks.csv", "muestra 1.aviTrajectoriesMap.bmp"}));
    const ResultFileNames names = resultFileNames(a.video.path);
    EXPECT_EQ(testing::readFile(names.report),
              formatMotilityReport({a.measurement.trackParameters, a.measurement.trackClasses,
                                    a.measurement.summary, a.settings, a.video, 1.0f}));
    EXPECT_EQ(testing::readFile(names.data), formatMotilityData(a.measurement.trackParameters));
    EXPECT_EQ(testing::readFile(names.tracks),
              formatTrackTable(a.tracks, a.measurement, a.video.fps));

    // IMREAD_UNCHANGED keeps the channels as stored, so the read does not convert an image of the
    // wrong type into one that would match.
    const cv::Mat map = cv::imread(names.map, cv::IMREAD_UNCHANGED);
    const cv::Mat expected =
        drawTrajectoryMap(a.frames.back(), a.tracks, a.measurement.trackParameters, ClassLimits{});
    // Stops the test on a size mismatch, because cv::norm throws for matrices of different sizes.
    // A largest difference of 0 below then means that every pixel is equal, which a BMP can
    // deliver because it is stored without loss.
    ASSERT_EQ(map.size(), expected.size());
    EXPECT_EQ(cv::norm(map, expected, cv::NORM_INF), 0.0);
}

TEST(SaveResults, AnnotatedVideoReadsBackWithEveryFrame) {
    testing::TempDir dir;
    const Analysis a(dir.file("s1.avi"));
    ASSERT_TRUE(saveResults(a.input()).empty());
    const std::string video = resultFileNames(a.video.path).video;

    cv::VideoCapture capture(video);
    ASSERT_TRUE(capture.isOpened());
    // These properties are what the container states; the loop below decodes the frames and counts
    // them itself.
    EXPECT_EQ(capture.get(cv::CAP_PROP_FRAME_COUNT), kFrameCount);
    EXPECT_EQ(capture.get(cv::CAP_PROP_FRAME_WIDTH), 64);
    EXPECT_EQ(capture.get(cv::CAP_PROP_FRAME_HEIGHT), 48);
    EXPECT_EQ(capture.get(cv::CAP_PROP_FPS), 25);
    int read = 0;
    cv::Mat frame;
    while (capture.read(frame)) {
        ASSERT_EQ(frame.size(), cv::Size(64, 48));
        const cv::Mat drawn = drawOverlays(a.frames[read], a.frameContours[read], read, a.tracks,
                                           a.measurement.trackParameters, a.overlay);
        // Code 0 stores raw 4:2:0 frames here: grey levels shift by a few steps and colours
        // are kept at half resolution, so the frames match the drawing only roughly...
        EXPECT_LT(cv::norm(frame, drawn, cv::NORM_L1) / (3.0 * drawn.total()), 6.0) << read;
        // ...but each holds its own frame: the filled orange outline of position k, grey
        // field beside it.
        const int x = 10 + 2 * read;
        // at() takes row, then column. Row 27 is the bottom edge of the outline (24 + 3), and x +
        // 6 lies 3 pixels beyond its right corner at x + 3: for frame 11 the samples are at
        // columns 32 and 38. Channels are in BGR order, so orange shows as high [2] and low [0].
        const cv::Vec3b outline = frame.at<cv::Vec3b>(27, x),
                        beside = frame.at<cv::Vec3b>(27, x + 6);
        EXPECT_GT(outline[2], 170) << read;
        EXPECT_LT(outline[0], 90) << read;
        EXPECT_NEAR(beside[0], 100, 12) << read;
        EXPECT_NEAR(beside[2], 100, 12) << read;
        // No region rectangle: its top edge (row 8) keeps the grey of the field.
        EXPECT_NEAR(frame.at<cv::Vec3b>(8, 40)[1], 100, 4) << read;
        ++read;
    }
    EXPECT_EQ(read, kFrameCount);
}

TEST(SaveResults, AnnotatedVideoIsReadableByFfmpeg) {
    testing::TempDir dir;
    const Analysis a(dir.file("s1.avi"));
    ASSERT_TRUE(saveResults(a.input()).empty());
    // -count_frames makes ffprobe decode the stream instead of trusting a stored count. The path
    // is quoted because popen passes the command to a shell and the path is not a fixed word.
    const std::string command = "ffprobe -v error -count_frames -select_streams v:0 "
                                "-show_entries stream=nb_read_frames,width,height -of csv=p=0 '" +
                                resultFileNames(a.video.path).video + "'";
    FILE* probe = popen(command.c_str(), "r");
    ASSERT_NE(probe, nullptr);
    // Zeroed so that the comparison at the end sees an empty string, not stray bytes, when ffprobe
    // prints nothing.
    char line[128] = {};
    const bool gotLine = std::fgets(line, sizeof line, probe) != nullptr;
    // The output has to be read before pclose, which closes the stream and waits for the command.
    // Its result is a wait status, hence WEXITSTATUS; 127 is the shell's code for a command it
    // could not find.
    const int status = pclose(probe);
    ASSERT_NE(WEXITSTATUS(status), 127)
        << "ffprobe could not be run (scripts/install-deps installs it)";
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(gotLine);
    // Width and height come first although the command asks for the frame count first: ffprobe
    // prints fields in its own order.
    EXPECT_STREQ(line, "64,48,12\n");
}

// 4:2:0 keeps one colour sample per 2 x 2 block, so both sides have to be even. Each side is
// rounded up separately: 321 x 240 becomes 322 x 240, and a side that is already even stays.
TEST(AnnotatedVideoSize, OddSidesGrowByOne) {
    struct Case {
        cv::Size frame, video;
    };
    const Case cases[] = {{{64, 48}, {64, 48}},
                          {{321, 241}, {322, 242}},
                          {{321, 240}, {322, 240}},
                          {{640, 479}, {640, 480}},
                          {{1, 1}, {2, 2}}};
    for (const Case& c : cases)
        EXPECT_EQ(annotatedVideoSize(c.frame), c.video) << c.frame;
}

// The encoder would drop the last column and row of a 321 x 241 frame; the video keeps them
// and adds one black column and row instead.
TEST(SaveResults, OddSizedVideoSavesEveryFileAndKeepsTheWholeFrame) {
    testing::TempDir dir;
    Analysis a(dir.file("odd.avi"), {321, 241});
    // A white last column and row, which a video cut to 320 x 240 would not hold.
    for (cv::Mat& frame : a.frames) {
        // Index 320 is the last of 321 columns. col() and row() return views of the same pixels,
        // so setTo paints the frame itself.
        frame.col(320).setTo(cv::Scalar::all(255));
        frame.row(240).setTo(cv::Scalar::all(255));
    }
    ASSERT_TRUE(saveResults(a.input()).empty());
    const ResultFileNames names = resultFileNames(a.video.path);
    EXPECT_EQ(testing::folderEntries(dir.path()).size(), 6u);
    // The map keeps the odd size; the padding belongs to the video alone.
    EXPECT_EQ(cv::imread(names.map).size(), cv::Size(321, 241));

    const testing::VideoReadBack written = testing::readBack(names.video, {322, 242});
    EXPECT_EQ(written.frames, kFrameCount);
    EXPECT_TRUE(written.allOfSize);
    cv::VideoCapture capture(names.video);
    cv::Mat frame;
    ASSERT_TRUE(capture.read(frame));
    ASSERT_EQ(frame.size(), cv::Size(322, 242));
    // 4:2:0 blurs colour across the border pairs, so the grey levels are compared.
    cv::Mat grey;
    cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
    // Row 120 is well below the cell and its outline, which stay within rows 21 to 27, so this
    // pixel is plain field.
    EXPECT_NEAR(grey.at<uchar>(120, 200), 100, 12); // the field
    EXPECT_GT(grey.at<uchar>(120, 320), 200);       // the last column of the frame
    EXPECT_GT(grey.at<uchar>(240, 200), 200);       // its last row
    EXPECT_LT(grey.at<uchar>(120, 321), 30);        // the padding
    EXPECT_LT(grey.at<uchar>(241, 200), 30);
}

// What comes before "Tracking.avi" has to be a file name ending in a video extension. The
// extension may be in capitals (MP4), the suffix may not (.AVI), and an extension on the folder
// does not count, so "folder.avi/Tracking.avi" is refused.
TEST(AnnotatedVideoName, OnlyTheSuffixAfterAVideoNameMarksOne) {
    struct Case {
        const char* name;
        bool annotated;
    };
    const Case cases[] = {
        {"sample.aviTracking.avi", true},
        {"/data/run 1/sample.aviTracking.avi", true},
        {"sample.MP4Tracking.avi", true},
        {"b.movTracking.avi", true},
        {"c.mpgTracking.avi", true},
        {"sample.aviTracking.aviTracking.avi", true}, // a result of a result
        {"sample.avi", false},
        {"MyTracking.avi", false},
        {"Tracking.avi", false},
        {"sample.aviTracking.AVI", false},
        {"sample.txtTracking.avi", false},
        {"sample.aviTrajectoriesMap.bmp", false},
        {"folder.avi/Tracking.avi", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isAnnotatedVideoName(c.name), c.annotated) << c.name;
    // Every annotated video name this program gives is recognised.
    EXPECT_TRUE(isAnnotatedVideoName(resultFileNames("/x/y.avi").video));
}

// The folder of the video is dropped and its file name joined to the given folder, without
// doubling a slash that is already there. A relative folder stays relative.
TEST(ResultBaseIn, TheVideosNameInTheFolder) {
    EXPECT_EQ(resultBaseIn("/out", "/data/day 1/sample.avi"), "/out/sample.avi");
    EXPECT_EQ(resultBaseIn("/out/", "/data/sample.avi"), "/out/sample.avi");
    EXPECT_EQ(resultBaseIn("out", "sample.avi"), "out/sample.avi");
    EXPECT_EQ(resultFileNames(resultBaseIn("/out", "/data/a.avi")).data,
              "/out/a.aviMotilityData.dat");
}

// A file, a folder or a link (even one that leads nowhere) at a result's name counts; other
// names beside it do not.
TEST(ExistingResultFiles, NamesThoseThereInTheOrderOfASave) {
    testing::TempDir dir;
    const std::string base = dir.file("sample.avi");
    EXPECT_TRUE(existingResultFiles(base).empty());
    ASSERT_TRUE(testing::writeFile(base, "the video itself"));
    ASSERT_TRUE(testing::writeFile(dir.file("other.aviMotilityData.dat"), "another video's"));
    // Neither the video at the base name nor a result belonging to other.avi counts as a result of
    // sample.avi.
    EXPECT_TRUE(existingResultFiles(base).empty());
    const ResultFileNames names = resultFileNames(base);
    // Made in the order analysis, map, data, while the list expected below is data, map, analysis:
    // the answer follows the order of a save, not that of creation.
    ASSERT_TRUE(testing::writeFile(names.analysis, "{}"));
    fs::create_directory(names.map);
    // The target does not exist. fs::exists follows links and would report nothing here, so the
    // lookup has to examine the link itself.
    fs::create_symlink(dir.file("nowhere"), names.data);
    EXPECT_EQ(existingResultFiles(base),
              (std::vector<std::string>{names.data, names.map, names.analysis}));
}

TEST(SaveResults, NoTracksGiveZeroCountAndThePlainLastFrame) {
    testing::TempDir dir;
    Analysis a(dir.file("s1.avi"));
    // The tracks and the measurement are emptied together because their lists run in parallel.
    // frameContours stays filled, so this is a video with detections but no tracks.
    a.tracks.clear();
    a.measurement = Measurement{};
    ASSERT_TRUE(saveResults(a.input()).empty());
    const ResultFileNames names = resultFileNames(a.video.path);
    // The data file still holds its track count, 0, ended by CR LF.
    EXPECT_EQ(testing::readFile(names.data), "0\r\n");
    // With no track to draw, the map has to equal the last frame pixel for pixel.
    EXPECT_EQ(cv::norm(cv::imread(names.map), a.frames.back(), cv::NORM_INF), 0.0);
    const testing::VideoReadBack video = testing::readBack(names.video, {64, 48});
    EXPECT_EQ(video.frames, kFrameCount);
    EXPECT_TRUE(video.allOfSize);
}

TEST(SaveResults, SavingAgainReplacesEveryFile) {
    testing::TempDir dir;
    Analysis a(dir.file("s1.avi"));
    const ResultFileNames names = resultFileNames(a.video.path);
    for (const std::string& name : {names.report, names.map, names.video, names.data})
        ASSERT_TRUE(testing::writeFile(name, "earlier"));
    // The first save replaces foreign content, the second replaces files that a save wrote itself.
    ASSERT_TRUE(saveResults(a.input()).empty());
    ASSERT_TRUE(saveResults(a.input()).empty());
    EXPECT_EQ(testing::readFile(names.data), formatMotilityData(a.measurement.trackParameters));
    EXPECT_NE(testing::readFile(names.map), "earlier");
    EXPECT_EQ(testing::readBack(names.video, {64, 48}).frames, kFrameCount);
    EXPECT_EQ(testing::folderEntries(dir.path()).size(), 6u); // no temporary files left
}

TEST(SaveResults, VideoWriterThatCannotOpenIsAFailedFile) {
    // The encoder refuses a frame rate of 0, which a video reporting under 1 fps leaves.
    testing::TempDir dir;
    Analysis a(dir.file("s1.avi"));
    // Changed after construction, so overlay.fps is still 25 and the rate of 0 reaches the save
    // through the video information.
    a.video.fps = 0;
    const ResultFileNames names = resultFileNames(a.video.path);
    ASSERT_TRUE(testing::writeFile(names.video, "earlier video"));
    // Only the video is given a reason to fail, yet all six names come back, since the set is
    // replaced together or not at all.
    EXPECT_EQ(saveResults(a.input()),
              (std::vector<std::string>{names.report, names.data, names.map, names.video,
                                        names.tracks, names.analysis}));
    EXPECT_EQ(testing::readFile(names.video), "earlier video");
    // The earlier video is the sole entry: the five other files were held back and no half-written
    // video or temporary file remains.
    EXPECT_EQ(testing::folderEntries(dir.path()), std::vector<std::string>{"s1.aviTracking.avi"});
}

TEST(SaveResults, NoVideoWritesNothing) {
    testing::TempDir dir;
    Analysis a("");
    // An empty video path is no failure, so an empty list does not by itself prove that files were
    // written.
    EXPECT_TRUE(saveResults(a.input()).empty());
    EXPECT_TRUE(testing::folderEntries(dir.path()).empty());
}

TEST(SaveResults, FolderThatIsARegularFileFailsEveryFile) {
    testing::TempDir dir;
    // A regular file stands where the parent folder of s1.avi should be, so no result can be
    // created at any of the six names.
    ASSERT_TRUE(testing::writeFile(dir.file("videos"), "a file, not a folder"));
    const Analysis a(dir.file("videos/s1.avi"));
    const ResultFileNames names = resultFileNames(a.video.path);
    EXPECT_EQ(saveResults(a.input()),
              (std::vector<std::string>{names.report, names.data, names.map, names.video,
                                        names.tracks, names.analysis}));
}

// The files replace their earlier versions as one set: one that cannot be written holds back
// the others, so the folder never mixes new tables with an old video.
TEST(SaveResults, OneFileThatCannotBeReplacedHoldsBackTheOthers) {
    testing::TempDir dir;
    const Analysis a(dir.file("s1.avi"));
    const ResultFileNames names = resultFileNames(a.video.path);
    // The folder has something in it, so it can neither be overwritten by renaming a file onto it
    // nor be removed as an empty folder. This makes the report the one file that cannot be put in
    // place.
    fs::create_directories(names.report + "/kept"); // a folder stands where the report goes
    EXPECT_EQ(saveResults(a.input()),
              (std::vector<std::string>{names.report, names.data, names.map, names.video,
                                        names.tracks, names.analysis}));
    EXPECT_TRUE(fs::is_directory(names.report + "/kept"));
    EXPECT_EQ(testing::folderEntries(dir.path()),
              std::vector<std::string>{"s1.aviMotilityResults.xls"});
}

TEST(SaveResults, VideoCutShortByAFullDiskKeepsEveryEarlierFile) {
    testing::TempDir dir;
    const Analysis a(dir.file("s1.avi"));
    const ResultFileNames names = resultFileNames(a.video.path);
    const std::vector<std::string> all = {names.report, names.data,   names.map,
                                          names.video,  names.tracks, names.analysis};
    for (const std::string& file : all)
        ASSERT_TRUE(testing::writeFile(file, "earlier"));
    // 12 frames of 64 x 48 take 55 kB as 4:2:0; the text files and the 9 kB map fit in 20 kB.
    const int result = testing::inChildProcess([&] {
        // The limit holds for the whole process, so it is set in a child and the test program
        // stays unlimited. A frame takes 64 * 48 * 1.5 = 4608 bytes, so 20000 bytes run out during
        // the fifth of twelve. The outcome travels back as a number: 1 if the limit could not be
        // set, 2 if the save returned another list, 0 if all went as expected.
        if (!testing::limitFileSize(20000))
            return 1;
        return saveResults(a.input()) == all ? 0 : 2;
    });
    EXPECT_EQ(result, 0);
    for (const std::string& file : all)
        EXPECT_EQ(testing::readFile(file), "earlier") << file;
    // Six entries and no more: the cut-off video leaves no temporary file.
    EXPECT_EQ(testing::folderEntries(dir.path()).size(), all.size());
}

TEST(SaveResults, ReadOnlyFolderFailsEveryFileForAnUnprivilegedUser) {
    testing::TempDir dir;
    chmod(dir.path().c_str(), 0755);
    const Analysis a(dir.file("s1.avi"));
    const ResultFileNames names = resultFileNames(a.video.path);
    ASSERT_TRUE(testing::writeFile(names.data, "earlier data"));
    // Read and search permission stay, write permission goes, so nothing can be created or renamed
    // in the folder. The earlier data file has to be written before this.
    ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
    const int result = testing::inChildProcess([&] {
        // Root is not held back by permission bits, so the save has to run without it. Giving up
        // root is done in the child to leave the test program's own rights alone; 1 means that it
        // did not work.
        if (!testing::dropRoot())
            return 1;
        return saveResults(a.input()).size() == 6 ? 0 : 2;
    });
    // Restores write permission, without which the entries of the folder could not be deleted
    // afterwards.
    chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(testing::readFile(names.data), "earlier data");
    EXPECT_EQ(testing::folderEntries(dir.path()),
              std::vector<std::string>{"s1.aviMotilityData.dat"});
}

// Saved in turn on the calling thread or with the video encoded beside the other files, the
// files hold the same bytes (the analysis record differs only in its save time).
TEST(SaveResults, InTurnAndInParallelWriteTheSameFiles) {
    testing::TempDir dir;
    fs::create_directory(dir.file("in turn"));
    fs::create_directory(dir.file("parallel"));
    // Odd sides bring the padding into both ways of saving: the videos are 66 x 48. Both analyses
    // use the file name s1.avi, so they need separate folders.
    const Analysis inTurn(dir.file("in turn/s1.avi"), {65, 47});
    const Analysis parallel(dir.file("parallel/s1.avi"), {65, 47});
    SaveInput first = inTurn.input();
    first.parallel = false;
    ASSERT_TRUE(saveResults(first).empty());
    ASSERT_TRUE(saveResults(parallel.input()).empty());
    const ResultFileNames a = resultFileNames(inTurn.video.path);
    const ResultFileNames b = resultFileNames(parallel.video.path);
    const std::pair<std::string, std::string> files[] = {{a.report, b.report},
                                                         {a.data, b.data},
                                                         {a.map, b.map},
                                                         {a.video, b.video},
                                                         {a.tracks, b.tracks}};
    for (const auto& [one, other] : files) {
        const std::string bytes = testing::readFile(one);
        // Two empty files would compare equal, so a minimum size is checked first. The comparison
        // uses EXPECT_TRUE so that a mismatch does not print whole binary files.
        EXPECT_GT(bytes.size(), 10u) << one;
        EXPECT_TRUE(bytes == testing::readFile(other)) << one;
    }
    EXPECT_EQ(testing::folderEntries(dir.file("in turn")).size(), 6u);
    EXPECT_EQ(testing::folderEntries(dir.file("parallel")).size(), 6u);
}

// A save that leaves files out writes only the others, the same bytes as a save of every file,
// and takes the earlier files of the names left out away with the set.
TEST(SaveResults, FilesLeftOutAreNotWrittenAndNoEarlierOneStays) {
    struct Case {
        const char* name;
        std::vector<ResultFile> leftOut;
    };
    const Case cases[] = {
        {"numbers only", {ResultFile::Map, ResultFile::Video}},
        {"no video", {ResultFile::Video}},
        {"video only",
         {ResultFile::Report, ResultFile::Data, ResultFile::Map, ResultFile::Tracks,
          ResultFile::Analysis}},
        {"no record", {ResultFile::Analysis, ResultFile::Report}},
    };
    testing::TempDir whole;
    const Analysis reference(whole.file("s1.avi"));
    ASSERT_TRUE(saveResults(reference.input()).empty());
    const ResultFileNames referenceNames = resultFileNames(reference.video.path);
    // Each case first makes a full save, then a partial one over it in the same folder, and
    // compares the result with the reference saved elsewhere.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        Analysis earlier(dir.file("s1.avi"));
        // Index 3 is VCL. This and the changed last frame make the earlier content differ from the
        // reference, so that a file left over from the first save can be told from a fresh one.
        earlier.measurement.trackParameters[0][3] = 55.0f;
        earlier.frames.back().setTo(cv::Scalar::all(90));
        ASSERT_TRUE(saveResults(earlier.input()).empty());
        ASSERT_EQ(testing::folderEntries(dir.path()).size(), 6u);

        // Built anew at the same path, it has the same contents as the reference and none of the
        // changes made to the earlier one.
        const Analysis a(dir.file("s1.avi"));
        SaveInput input = a.input();
        for (const ResultFile file : c.leftOut)
            input.files.leaveOut(file);
        ASSERT_TRUE(saveResults(input).empty());
        const ResultFileNames names = resultFileNames(a.video.path);
        std::vector<std::string> expected;
        for (const ResultFile file : allResultFiles()) {
            const std::string& path = resultFileName(names, file);
            const bool left =
                std::find(c.leftOut.begin(), c.leftOut.end(), file) != c.leftOut.end();
            // The first save created all six names, so a name left out has to be removed by the
            // second save, not merely skipped.
            EXPECT_EQ(fs::exists(path), !left) << path;
            if (left)
                continue;
            expected.push_back(fs::path(path).filename().string());
            // The record is not compared because it holds the save time and the list of files in
            // its set, which differs from that of the full save.
            if (file != ResultFile::Analysis) {
                EXPECT_TRUE(testing::readFile(path) ==
                            testing::readFile(resultFileName(referenceNames, file)))
                    << path;
            }
        }
        // allResultFiles() follows its own order, while folderEntries() returns sorted names.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(testing::folderEntries(dir.path()), expected); // nothing else, nothing left
    }
}

// What a save draws over: every frame for the annotated video, the last for the map or a
// sample report, nothing for numbers.
TEST(SaveResults, FramesDrawnByTheFilesChosen) {
    struct Case {
        const char* name;
        std::vector<ResultFile> chosen;
        bool sampleReport;
        FramesKept expected;
    };
    // The greatest need decides: a video asks for all frames whatever else is chosen, otherwise a
    // map or a sample report asks for the last one, otherwise no frame is needed.
    const Case cases[] = {
        {"every file",
         {ResultFile::Report, ResultFile::Data, ResultFile::Map, ResultFile::Video,
          ResultFile::Tracks, ResultFile::Analysis},
         false,
         FramesKept::All},
        {"video alone", {ResultFile::Video}, false, FramesKept::All},
        {"map and numbers", {ResultFile::Map, ResultFile::Data}, false, FramesKept::Last},
        {"numbers and a sample report", {ResultFile::Data}, true, FramesKept::Last},
        {"numbers only",
         {ResultFile::Data, ResultFile::Tracks, ResultFile::Report, ResultFile::Analysis},
         false,
         FramesKept::None},
        {"nothing", {}, false, FramesKept::None},
    };
    for (const Case& c : cases) {
        ResultFileChoice files = ResultFileChoice::none();
        for (const ResultFile file : c.chosen)
            files.add(file);
        EXPECT_EQ(framesDrawnBy(files, c.sampleReport), c.expected) << c.name;
    }
}

// Frames kept as grey planes, and only those the chosen files draw over, save the same bytes as
// the same frames kept whole in BGR.
TEST(SaveResults, GreyFramesAndFramesNotKeptSaveTheSameFiles) {
    testing::TempDir whole;
    const Analysis reference(whole.file("s1.avi"), {65, 47});
    // Makes sure that the reference really is saved from three-channel frames, so that the
    // comparison spans both ways of storing them.
    ASSERT_EQ(reference.frames.front().type(), CV_8UC3);
    ASSERT_TRUE(saveResults(reference.input()).empty());
    const ResultFileNames referenceNames = resultFileNames(reference.video.path);
    // One choice for each outcome of framesDrawnBy: the first has the video and keeps all frames,
    // the second has the map without the video and keeps the last, the third keeps none. Their
    // sizes 5, 3 and 2 differ, so the size identifies the choice in a failure message.
    const std::vector<std::vector<ResultFile>> choices = {
        {ResultFile::Report, ResultFile::Data, ResultFile::Map, ResultFile::Video,
         ResultFile::Tracks},
        {ResultFile::Report, ResultFile::Map, ResultFile::Tracks},
        {ResultFile::Data, ResultFile::Tracks},
    };
    for (const std::vector<ResultFile>& chosen : choices) {
        SCOPED_TRACE(chosen.size());
        testing::TempDir dir;
        Analysis grey(dir.file("s1.avi"), {65, 47});
        ResultFileChoice files = ResultFileChoice::none();
        for (const ResultFile file : chosen)
            files.add(file);
        for (cv::Mat& frame : grey.frames) {
            // The field and the cell have equal values in the three channels, so one grey plane
            // holds the frame without loss.
            frame = storedFrameOf(frame.clone());
            ASSERT_EQ(frame.type(), CV_8UC1);
        }
        // Comes after the conversion, which needs the pixels of each frame. The same choice has to
        // go into input.files below; a save left at its default of six files would draw over
        // frames that are gone.
        releaseFramesNotKept(grey.frames, framesDrawnBy(files, false));
        SaveInput input = grey.input();
        input.files = files;
        ASSERT_TRUE(saveResults(input).empty());
        const ResultFileNames names = resultFileNames(grey.video.path);
        for (const ResultFile file : chosen) {
            const std::string bytes = testing::readFile(resultFileName(names, file));
            EXPECT_GT(bytes.size(), 1u);
            EXPECT_TRUE(bytes == testing::readFile(resultFileName(referenceNames, file)))
                << resultFileName(names, file);
        }
    }
}

// The analysis record names the files saved with it, those of the caller's set included.
TEST(SaveResults, TheRecordNamesTheFilesOfItsSet) {
    testing::TempDir dir;
    const Analysis a(dir.file("s1.avi"));
    SaveInput input = a.input();
    // leaveOut returns the choice it changed, which allows the calls to be chained.
    input.files.leaveOut(ResultFile::Video).leaveOut(ResultFile::Report);
    // Given as a full path but listed by file name, after the files of the save itself. The test
    // creates no such file.
    input.otherFiles = {dir.file("s1.aviInput.txt")};
    ASSERT_TRUE(saveResults(input).empty());
    const std::string record = testing::readFile(resultFileNames(a.video.path).analysis);
    EXPECT_NE(record.find("\"files\": [\"s1.aviMotilityData.dat\", \"s1.aviTrajectoriesMap.bmp\", "
                          "\"s1.aviTracks.csv\", \"s1.aviAnalysis.json\", \"s1.aviInput.txt\"]"),
              std::string::npos)
        << record;
    // A second save with the default input lists its own six files and no longer the extra one, so
    // the list is built anew for each save.
    ASSERT_TRUE(saveResults(a.input()).empty());
    EXPECT_NE(testing::readFile(resultFileNames(a.video.path).analysis)
                  .find("\"files\": [\"s1.aviMotilityResults.xls\", \"s1.aviMotilityData.dat\", "
                        "\"s1.aviTrajectoriesMap.bmp\", \"s1.aviTracking.avi\", "
                        "\"s1.aviTracks.csv\", \"s1.aviAnalysis.json\"]"),
              std::string::npos);
}

} // namespace
} // namespace kestrin
