/*
 * Draws overlays on small synthetic pictures and checks them pixel by pixel: paths, labels,
 * outlines, the selection ring, the region of interest and the trajectory map, along with the
 * search for the track near a point. Most tests build straight horizontal tracks with
 * horizontalTrack, give them a speed through rowWithVcl and draw on a black frame, so that a pixel
 * that is not black comes from an overlay. pathsOnly switches off the other layers where they
 * would disturb the counts. Tracks and rows are passed as parallel lists, and a selected or found
 * track is an index into them, not a label.
 */
#include "overlays.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

namespace kestrin {
namespace {

using Bgr = cv::Vec3b;
// OpenCV keeps the channels in the order blue, green, red, so pure blue has its 255 first and pure
// red last.
const Bgr black(0, 0, 0);
const Bgr white(255, 255, 255);
const Bgr blue(255, 0, 0);
const Bgr red(0, 0, 255);

cv::Mat blackFrame() {
    // The sizes are rows before columns: 80 pixels wide and 60 high. A new matrix per call keeps
    // one drawing from showing up in the next.
    return cv::Mat(60, 80, CV_8UC3, cv::Scalar::all(0));
}

Contour squareAround(cv::Point c, int half) {
    // The corners are inclusive, so a side is 2 * half + 1 pixels: half = 1 gives 3 x 3 = 9 filled
    // pixels, half = 4 a square 9 pixels wide.
    return {{c.x - half, c.y - half},
            {c.x + half, c.y - half},
            {c.x + half, c.y + half},
            {c.x - half, c.y + half}};
}

// A track moving one pixel to the right per frame along row y, from column x0.
Track horizontalTrack(int label, int firstFrame, int positions, int x0, int y) {
    Track t;
    t.label = label;
    t.firstFrame = firstFrame;
    // The last frame is inclusive: 20 positions from frame 10 end at frame 29.
    t.lastFrame = firstFrame + positions - 1;
    for (int k = 0; k < positions; ++k) {
        t.positions.emplace_back(x0 + k, y);
        t.contours.push_back(squareAround({x0 + k, y}, 1));
    }
    return t;
}

// VCL decides both the path's colour and the class that the view flags filter by, so the other
// measured values can stay 0. The frame numbers come from the track to keep row and track in
// agreement.
TrackParameterRow rowWithVcl(const Track& t, float VCL) {
    return {static_cast<float>(t.label),
            static_cast<float>(t.firstFrame),
            static_cast<float>(t.lastFrame),
            VCL,
            0,
            0,
            0,
            0,
            0,
            0,
            0};
}

// Only the paths, so that each pixel on the row comes from one segment.
OverlayOptions pathsOnly(int fps) {
    OverlayOptions o;
    o.flags.showDetection = false;
    o.flags.showLabels = false;
    // The rate sets the length of the trail, one second of frames, so a test picks it larger than
    // the track's length to see the whole path.
    o.fps = fps;
    return o;
}

// Only an exact match in all three channels counts, so blended or shaded pixels are left out.
int pixelsOf(const cv::Mat& picture, const Bgr& colour) {
    int n = 0;
    for (int y = 0; y < picture.rows; ++y)
        for (int x = 0; x < picture.cols; ++x)
            n += picture.at<Bgr>(y, x) == colour;
    return n;
}

// Columns of row y whose pixel is not black.
std::pair<int, int> paintedColumns(const cv::Mat& picture, int y) {
    // A row without paint gives {-1, -1}. Gaps between the two ends are not noticed, so tests that
    // care about them count pixels as well.
    int first = -1, last = -1;
    for (int x = 0; x < picture.cols; ++x)
        if (picture.at<Bgr>(y, x) != black) {
            first = first < 0 ? x : first;
            last = x;
        }
    return {first, last};
}

TEST(SpeedShade, RunsFromBlueToRedUpToTheMidLimit) {
    struct Case {
        float VCL;
        int shade;
    };
    // The default mid limit is 75, and the shade is 255 * VCL / 75 cut to a whole number: 37.5
    // gives 127.5 and so 127, 74.9 gives 254.66 and so 254. From 75 on it stays at 255, as the
    // case of 140 shows.
    const ClassLimits limits;
    for (const Case c :
         {Case{0, 0}, Case{37.5f, 127}, Case{74.9f, 254}, Case{75.0f, 255}, Case{140.0f, 255}}) {
        SCOPED_TRACE(c.VCL);
        EXPECT_EQ(speedShade(c.VCL, limits), c.shade);
        EXPECT_EQ(pathColour(c.VCL, limits), cv::Scalar(255 - c.shade, 0, c.shade));
    }
}

TEST(Overlays, PathOfASlowTrackIsBlueAndOfARapidTrackRed) {
    const std::vector<Track> tracks{horizontalTrack(1, 0, 20, 5, 10),
                                    horizontalTrack(2, 0, 20, 5, 30)};
    const std::vector<TrackParameterRow> rows{rowWithVcl(tracks[0], 0.0f),
                                              rowWithVcl(tracks[1], 80.0f)};
    // At frame 19 the one-second trail of 25 frames is longer than the path, so all 20 positions
    // are painted, columns 5 to 24.
    const cv::Mat picture = drawOverlays(blackFrame(), {}, 19, tracks, rows, pathsOnly(25));
    EXPECT_EQ(picture.at<Bgr>(10, 15), blue);
    EXPECT_EQ(picture.at<Bgr>(30, 15), red);
    EXPECT_EQ(paintedColumns(picture, 10), std::make_pair(5, 24));
    // Two paths of 20 pixels make 40, so neither has a gap or a pixel of another shade.
    EXPECT_EQ(pixelsOf(picture, blue) + pixelsOf(picture, red), 40);
}

TEST(Overlays, MidSpeedPathTakesTheShadeBetween) {
    const std::vector<Track> tracks{horizontalTrack(1, 0, 10, 5, 10)};
    const cv::Mat picture =
        drawOverlays(blackFrame(), {}, 9, tracks, {rowWithVcl(tracks[0], 37.5f)}, pathsOnly(25));
    // Half of the limit gives shade 127, hence 255 - 127 = 128 for blue and 127 for red.
    EXPECT_EQ(picture.at<Bgr>(10, 8), Bgr(128, 0, 127));
}

TEST(Overlays, TrailIsOneSecondOrTheWholePathInIndividualMode) {
    // 31 positions at 10 fps, shown at k = 30: segments 20..30, or all 30 when individual.
    const std::vector<Track> tracks{horizontalTrack(1, 0, 31, 10, 20)};
    const std::vector<TrackParameterRow> rows{rowWithVcl(tracks[0], 50.0f)};
    OverlayOptions options = pathsOnly(10);
    // Position k lies at column 10 + k, so the trail from k = 20 to 30 covers columns 30 to 40. It
    // has 11 pixels because 10 segments have 11 end points.
    EXPECT_EQ(paintedColumns(drawOverlays(blackFrame(), {}, 30, tracks, rows, options), 20),
              std::make_pair(30, 40));
    options.flags.showIndividual = true;
    EXPECT_EQ(paintedColumns(drawOverlays(blackFrame(), {}, 30, tracks, rows, options), 20),
              std::make_pair(10, 40));
}

TEST(Overlays, TrackIsDrawnOnlyWhereItsPositionsReach) {
    // 20 positions from frame 10 at 25 fps: frame 35 is k = 25, beyond the track; frame 29 is
    // k = 19, the whole path (L = 25 > k); frame 9 lies before it.
    const std::vector<Track> tracks{horizontalTrack(1, 10, 20, 5, 15)};
    const std::vector<TrackParameterRow> rows{rowWithVcl(tracks[0], 20.0f)};
    const OverlayOptions options = pathsOnly(25);
    // countNonZero takes a single channel, so reshape(1) presents the three channels of a pixel as
    // three neighbouring values; a result of 0 means that nothing at all was drawn.
    EXPECT_EQ(
        cv::countNonZero(drawOverlays(blackFrame(), {}, 35, tracks, rows, options).reshape(1)), 0);
    EXPECT_EQ(cv::countNonZero(drawOverlays(blackFrame(), {}, 9, tracks, rows, options).reshape(1)),
              0);
    EXPECT_EQ(paintedColumns(drawOverlays(blackFrame(), {}, 29, tracks, rows, options), 15),
              std::make_pair(5, 24));
}

TEST(Overlays, LabelIsWhiteTextAboveAndRightOfThePosition) {
    const std::vector<Track> tracks{horizontalTrack(7, 0, 5, 30, 40)};
    OverlayOptions options = pathsOnly(25);
    options.flags.showPaths = false;
    options.flags.showLabels = true;
    const cv::Mat picture =
        drawOverlays(blackFrame(), {}, 4, tracks, {rowWithVcl(tracks[0], 0)}, options);

    int baseline = 0;
    const cv::Size text = cv::getTextSize("7", cv::FONT_HERSHEY_SIMPLEX, 0.4, 1, &baseline);
    const cv::Point at = tracks[0].positions[4]; // bottom-left corner of the text
    // The box is one pixel larger than the text size in both directions, so that the row of the
    // position itself and the last column are included.
    const cv::Rect box(at.x, at.y - text.height, text.width + 1, text.height + 1);
    const int whiteInBox = pixelsOf(picture(box), white);
    // Some white has to be found first, since the two equalities below would also hold for an
    // empty picture.
    EXPECT_GT(whiteInBox, 5);
    EXPECT_EQ(pixelsOf(picture, white), whiteInBox);
    // A white pixel contributes three non-zero values, so any pixel of another colour would push
    // the total above 3 * whiteInBox.
    EXPECT_EQ(cv::countNonZero(picture.reshape(1)), 3 * whiteInBox); // only white was drawn
}

TEST(Overlays, DetectionsAreOutlinedAndTheTrackFilledOrange) {
    const std::vector<Contour> detections{squareAround({15, 15}, 4)};
    const std::vector<Track> tracks{horizontalTrack(1, 0, 5, 50, 30)};
    OverlayOptions options = pathsOnly(25);
    options.flags.showDetection = true;
    options.flags.showPaths = false;
    // In frame 2 the track stands at x = 50 + 2 = 52, so its filled square covers columns 51 to 53
    // of rows 29 to 31. The detection's outline runs along rows and columns 11 and 19.
    const cv::Mat picture =
        drawOverlays(blackFrame(), detections, 2, tracks, {rowWithVcl(tracks[0], 0)}, options);
    EXPECT_EQ(picture.at<Bgr>(11, 15), Bgr(0, 64, 127)); // on the outline
    EXPECT_EQ(picture.at<Bgr>(15, 15), black);           // outline only
    EXPECT_EQ(pixelsOf(picture, Bgr(0, 127, 255)), 9);   // the 3 x 3 square of position 2
    EXPECT_EQ(picture.at<Bgr>(30, 52), Bgr(0, 127, 255));

    // The one flag governs both the outlines and the filled track; with paths and labels off as
    // well, the picture stays black.
    options.flags.showDetection = false;
    EXPECT_EQ(cv::countNonZero(drawOverlays(blackFrame(), detections, 2, tracks,
                                            {rowWithVcl(tracks[0], 0)}, options)
                                   .reshape(1)),
              0);
}

TEST(Overlays, ClassFiltersAndIndividualModeHideWholeTracks) {
    const std::vector<Track> tracks{horizontalTrack(1, 0, 10, 5, 10),
                                    horizontalTrack(2, 0, 10, 5, 30)};
    const std::vector<TrackParameterRow> rows{rowWithVcl(tracks[0], 0.0f),
                                              rowWithVcl(tracks[1], 75.0f)};
    struct Case {
        const char* name;
        ViewFlags flags;
        int selected;
        bool slowShown, rapidShown;
    };
    // A speed of 0 counts as static and 75 as rapid, so hiding one class removes exactly one of
    // the two paths. In individual mode the class filter still applies, so the selected track
    // vanishes too when its class is hidden.
    ViewFlags noRapid;
    noRapid.showRapid = false;
    ViewFlags noStatic;
    noStatic.showStatic = false;
    ViewFlags individual;
    individual.showIndividual = true;
    ViewFlags individualHidden = individual;
    individualHidden.showRapid = false;
    for (const Case& c :
         {Case{"all", ViewFlags{}, 0, true, true}, Case{"rapid hidden", noRapid, 0, true, false},
          Case{"static hidden", noStatic, 0, false, true},
          Case{"individual", individual, 1, false, true},
          Case{"individual in hidden class", individualHidden, 1, false, false}}) {
        SCOPED_TRACE(c.name);
        OverlayOptions options = pathsOnly(25);
        options.flags = c.flags;
        // The case's flags have just replaced those from pathsOnly, so detections and labels have
        // to be switched off again, or their pixels could cover the ones tested.
        options.flags.showDetection = false;
        options.flags.showLabels = false;
        options.selectedTrack = c.selected;
        const cv::Mat picture = drawOverlays(blackFrame(), {}, 9, tracks, rows, options);
        EXPECT_EQ(picture.at<Bgr>(10, 8) == blue, c.slowShown);
        EXPECT_EQ(picture.at<Bgr>(30, 8) == red, c.rapidShown);
    }
}

// Two tracks along rows 10 and 16 from column 5, each a 3 x 3 square; in frame 9 they stand
// at column 14 with their paths behind them. The second is rapid.
struct TwoTracks {
    // The order of the members matters: rows is built from tracks, and members are initialised in
    // the order of declaration.
    std::vector<Track> tracks{horizontalTrack(1, 0, 10, 5, 10), horizontalTrack(2, 0, 10, 5, 16)};
    std::vector<TrackParameterRow> rows{rowWithVcl(tracks[0], 20.0f), rowWithVcl(tracks[1], 90.0f)};
};

TEST(TrackNear, FindsTheNearestTrackWithinTheScreenDistance) {
    const TwoTracks two;
    OverlayOptions all;
    all.fps = 25; // one second of path: the whole path so far
    OverlayOptions noPaths = all;
    noPaths.flags.showPaths = false;
    OverlayOptions noRapid = all;
    noRapid.flags.showRapid = false;
    OverlayOptions individual = all;
    individual.flags.showIndividual = true;
    individual.selectedTrack = 1;
    struct Case {
        const char* name;
        OverlayOptions options;
        int frame;
        cv::Point2d at;
        double scale; // screen pixels per frame pixel; the reach is 5 screen pixels
        int expected;
    };
    // Distances run to the edge of a body or to a drawn path. In frame 9 the bodies cover columns
    // 13 to 15, rows 9 to 11 and 15 to 17. From (14, 14) they are 3 and 1 away, so the second
    // wins; from (14, 13) both are 2 away and the lower index wins. The point (20, 10) is 5 from
    // the edge at 15 and still counts. At scale 2 the reach is 5 / 2 = 2.5, so 4 is too far; at
    // 0.5 it is 10, so 9 is enough.
    const Case cases[] = {
        {"on the first", all, 9, {14, 11}, 1, 0},
        {"nearer the second", all, 9, {14, 14}, 1, 1},
        {"midway: the earlier wins", all, 9, {14, 13}, 1, 0},
        {"on the path behind it", all, 9, {8, 10.5}, 1, 0},
        {"path not drawn", noPaths, 9, {7, 10}, 1, -1},
        {"too far from both", all, 9, {40, 40}, 1, -1},
        {"at exactly the distance from its body", all, 9, {20, 10}, 1, 0},
        {"class hidden", noRapid, 9, {14, 17}, 1, -1},
        {"individual: another track at its place in the frame", individual, 9, {14, 12}, 1, 0},
        {"individual: the selected one's whole path", individual, 9, {6, 16}, 1, 1},
        {"individual: another track's path is not drawn", individual, 9, {7, 10}, 1, -1},
        {"a frame after both tracks", all, 10, {14, 10}, 1, -1},
        {"shown twice as large: 2.5 frame pixels", all, 9, {19, 10}, 2, -1},
        {"shown at half size: 10 frame pixels", all, 9, {24, 10}, 0.5, 0},
        {"inside the body at 16 times", all, 9, {14.6, 10.6}, 16, 0},
        {"beside the body at 16 times", all, 9, {16, 10}, 16, -1},
        {"no scale", all, 9, {14, 10}, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The result is an index into the tracks, or -1 when nothing drawn lies within reach.
        EXPECT_EQ(trackNear(two.tracks, two.rows, c.options, c.frame, c.at, 5, c.scale),
                  c.expected);
    }
    // A track without a measured row is not drawn, so it is not found either.
    EXPECT_EQ(trackNear(two.tracks, {two.rows[0]}, all, 9, {14, 17}, 5, 1), -1);
}

// The green pixels of the picture, as distances from `centre`: the smallest and largest.
std::pair<double, double> greenRing(const cv::Mat& picture, cv::Point centre) {
    const Bgr green(0, 255, 0);
    // If no green pixel exists the result is {1e9, -1}. The caller's separate bounds on inner and
    // outer would accept that, but their difference is negative and fails its thickness check.
    double nearest = 1e9, farthest = -1;
    for (int y = 0; y < picture.rows; ++y)
        for (int x = 0; x < picture.cols; ++x)
            if (picture.at<Bgr>(y, x) == green) {
                const double d = std::hypot(x - centre.x, y - centre.y);
                nearest = std::min(nearest, d);
                farthest = std::max(farthest, d);
            }
    return {nearest, farthest};
}

TEST(SelectionMark, RingsTheSelectedTrackInTheOverviewOnly) {
    const TwoTracks two;
    OverlayOptions all;
    all.fps = 25;
    all.selectedTrack = 1;
    OverlayOptions individual = all;
    individual.flags.showIndividual = true;
    OverlayOptions noRapid = all;
    noRapid.flags.showRapid = false;
    OverlayOptions first = all;
    first.selectedTrack = 0;
    OverlayOptions none = all;
    // There are two tracks, so index 5 points past the end and must be tolerated without drawing.
    none.selectedTrack = 5;
    struct Case {
        const char* name;
        OverlayOptions options;
        int frame;
        double scale;
        bool marked;
        cv::Point centre;
        double inner, outer; // the ring's distances from the centre
    };
    // The corner of a 3 x 3 body is 1.41 pixels from its centre. Four screen pixels further out,
    // the ring starts near 5.4 at scale 1 and near 1.41 + 8 = 9.4 at scale 0.5, where a screen
    // pixel covers two frame pixels; the bounds leave some slack for rounding.
    const Case cases[] = {
        {"overview", all, 9, 1, true, {14, 16}, 5, 8.5},
        {"the other track", first, 9, 1, true, {14, 10}, 5, 8.5},
        {"shown at half size: wider and thicker", all, 9, 0.5, true, {14, 16}, 9, 14.5},
        {"individual mode", individual, 9, 1, false, {}, 0, 0},
        {"class hidden", noRapid, 9, 1, false, {}, 0, 0},
        {"not in this frame", all, 10, 1, false, {}, 0, 0},
        {"no such track", none, 9, 1, false, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const cv::Mat plain =
            drawOverlays(blackFrame(), {}, c.frame, two.tracks, two.rows, c.options);
        // The mark is drawn in place, so a deep copy is needed: a plain assignment would share the
        // pixels, and the comparison would find no difference.
        cv::Mat marked = plain.clone();
        drawSelectionMark(marked, two.tracks, two.rows, c.options, c.frame, c.scale);
        EXPECT_EQ(cv::norm(plain, marked, cv::NORM_INF) > 0, c.marked);
        if (!c.marked)
            continue;
        const auto [inner, outer] = greenRing(marked, c.centre);
        // Clear of the 3 x 3 body, by about four screen pixels, and about two thick.
        EXPECT_GE(inner, c.inner);
        EXPECT_LE(outer, c.outer);
        EXPECT_GE(outer - inner, 1.0 / c.scale);
    }
}

// A path that turns steeply and shallowly, stands still, runs along an edge and leaves the
// frame on both sides: drawn as a whole it sets the pixels of one line per segment.
TEST(Overlays, PathSetsThePixelsOfALinePerSegment) {
    Track track;
    track.label = 1;
    track.firstFrame = 0;
    // The repeated point makes a segment of zero length, and -12, 95 and 70 lie outside the 80 x
    // 60 frame, so those segments have to be clipped just as cv::line clips them.
    track.positions = {{5, 5},  {40, 9},  {41, 50}, {41, 50}, {-12, 30}, {0, 59},
                       {79, 0}, {95, 70}, {60, 20}, {61, 21}, {20, 58},  {22, 57}};
    track.lastFrame = static_cast<int>(track.positions.size()) - 1;
    // The contours are not drawn here; they only keep one entry per position.
    track.contours.assign(track.positions.size(), squareAround({0, 0}, 1));
    const std::vector<TrackParameterRow> rows{rowWithVcl(track, 40.0f)};
    // A rate of 100 exceeds the 12 positions, so the trail holds the whole path for every k.
    const OverlayOptions options = pathsOnly(100);
    // At k = 0 there is no segment to compare yet. Testing each later frame also covers paths that
    // end at each of the special points.
    for (int k = 1; k <= track.lastFrame; ++k) {
        cv::Mat expected = blackFrame();
        for (int j = 0; j < k; ++j)
            cv::line(expected, track.positions[j], track.positions[j + 1],
                     pathColour(40.0f, options.limits), 1, cv::LINE_8);
        const cv::Mat drawn = drawOverlays(blackFrame(), {}, k, {track}, rows, options);
        EXPECT_EQ(cv::norm(drawn, expected, cv::NORM_INF), 0.0) << k;
    }
}

// Drawn into a region of a larger picture, the overlays land in that region, in the memory it
// already had, and what lies outside it stays as it was.
TEST(Overlays, DrawnIntoARegionOfALargerPictureKeepItsMemory) {
    const std::vector<Track> tracks{horizontalTrack(7, 0, 20, 5, 10)};
    const std::vector<TrackParameterRow> rows{rowWithVcl(tracks[0], 60.0f)};
    cv::Mat frame = blackFrame();
    cv::circle(frame, {60, 40}, 6, cv::Scalar::all(200), cv::FILLED);
    const cv::Mat expected =
        drawOverlays(frame, {squareAround({60, 40}, 6)}, 12, tracks, rows, OverlayOptions{});

    cv::Mat larger(frame.rows + 1, frame.cols + 1, CV_8UC3, cv::Scalar(1, 2, 3));
    // The region is a view on the larger picture's memory. If the drawing allocated a new image,
    // region.data would change and the larger picture would miss the overlays.
    cv::Mat region = larger(cv::Rect(0, 0, frame.cols, frame.rows));
    const uchar* memory = region.data;
    // The second pass starts on a picture that already has overlays, so it matches only if the
    // frame is first copied over the old drawing.
    for (int pass = 0; pass < 2; ++pass) {
        drawOverlaysInto(region, frame, {squareAround({60, 40}, 6)}, 12, tracks, rows,
                         OverlayOptions{});
        EXPECT_EQ(region.data, memory);
        EXPECT_EQ(cv::norm(region, expected, cv::NORM_INF), 0.0);
    }
    // The last row and the last column lie just outside the region and must keep their fill
    // colour.
    EXPECT_EQ(larger.at<Bgr>(frame.rows, 3), Bgr(1, 2, 3));
    EXPECT_EQ(larger.at<Bgr>(3, frame.cols), Bgr(1, 2, 3));
}

TEST(Overlays, StoredFrameIsNeverDrawnOn) {
    // A const cv::Mat does not protect its pixels, because a copy of the header shares them;
    // drawing on such a copy would change the stored frame.
    const cv::Mat frame = blackFrame();
    const std::vector<Track> tracks{horizontalTrack(1, 0, 10, 5, 10)};
    drawOverlays(frame, {squareAround({40, 40}, 3)}, 5, tracks, {rowWithVcl(tracks[0], 90)},
                 OverlayOptions{});
    EXPECT_EQ(cv::countNonZero(frame.reshape(1)), 0);
}

TEST(RegionOfInterest, FourBlackLinesOnTheInclusiveBounds) {
    cv::Mat picture(60, 80, CV_8UC3, cv::Scalar::all(100));
    // The bounds are left, top, right and bottom: columns 5 to 20 and rows 6 to 30.
    drawRegionOfInterest(picture, RegionOfInterest{5, 6, 20, 30});
    for (const cv::Point p :
         {cv::Point(5, 6), cv::Point(5, 18), cv::Point(5, 30), cv::Point(12, 30), cv::Point(20, 30),
          cv::Point(20, 18), cv::Point(20, 6), cv::Point(12, 6)})
        EXPECT_EQ(picture.at<Bgr>(p), black) << p;
    // at() takes the row before the column when given two numbers, unlike the points above, which
    // are x before y. These two pixels lie just inside the left line and just below the bottom
    // one.
    EXPECT_EQ(picture.at<Bgr>(18, 6), Bgr(100, 100, 100));
    EXPECT_EQ(picture.at<Bgr>(31, 12), Bgr(100, 100, 100));
    // the perimeter of a 16 x 25 rectangle
    EXPECT_EQ(pixelsOf(picture, black), 2 * 16 + 2 * 25 - 4);
}

TEST(TrajectoryMap, EveryTrackWithItsLabelAtTheStartAndWholePath) {
    // The tracks share no frame, the first ending at 39 and the second starting at 50, so finding
    // both shows that the map is not tied to a moment in time.
    const std::vector<Track> tracks{horizontalTrack(3, 0, 40, 20, 45),
                                    horizontalTrack(9, 50, 10, 5, 20)};
    const std::vector<TrackParameterRow> rows{rowWithVcl(tracks[0], 100), rowWithVcl(tracks[1], 0)};
    const cv::Mat frame = blackFrame();
    const cv::Mat map = drawTrajectoryMap(frame, tracks, rows, ClassLimits{});
    // All 40 positions are there, columns 20 to 59, without the limit of a one-second trail.
    EXPECT_EQ(paintedColumns(map, 45), std::make_pair(20, 59));
    EXPECT_EQ(map.at<Bgr>(45, 59), red);
    EXPECT_EQ(map.at<Bgr>(20, 14), blue);
    // the labels stand above the first positions
    EXPECT_GT(pixelsOf(map(cv::Rect(20, 30, 12, 15)), white), 5);
    EXPECT_GT(pixelsOf(map(cv::Rect(5, 5, 12, 15)), white), 5);
    EXPECT_EQ(cv::countNonZero(frame.reshape(1)), 0);
}

} // namespace
} // namespace kestrin
