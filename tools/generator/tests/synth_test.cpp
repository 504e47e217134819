/*
 * Checks sample generation, drawing and video output against the exact geometry the generator
 * reports. Tests start from fixed options, call generateSample and then either inspect the cells
 * and distractors or render frames from the sample. To measure what was drawn, several tests
 * render a second sample with the same options but without the objects and subtract it, which
 * works because the background depends on the options and not on the objects. Noise is switched
 * off where grey levels are measured closely. The video tests write to a temporary folder and read
 * the frames back with OpenCV.
 */
#include "ground_truth.h"
#include "synth.h"

#include "temp_dir.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <cmath>
#include <map>

namespace kestrin::synth {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A quick sample for tests that do not need full size. Noise stays at its default, so tests that
// measure grey levels closely set noiseSigma to 0 themselves.
SampleOptions smallOptions() {
    SampleOptions o;
    o.width = 320;
    o.height = 240;
    o.frameCount = 30;
    o.cellCount = 8;
    o.seed = 5;
    return o;
}

TEST(GenerateSample, SameSeedGivesTheSameSampleAndFrames) {
    const Sample a = generateSample(smallOptions());
    const Sample b = generateSample(smallOptions());
    ASSERT_EQ(a.cells.size(), b.cells.size());
    for (std::size_t i = 0; i < a.cells.size(); ++i) {
        EXPECT_EQ(a.cells[i].centres, b.cells[i].centres);
    }
    // The infinity norm is the largest difference of any pixel, so 0 means identical frames, noise
    // included.
    EXPECT_EQ(cv::norm(renderFrame(a, 7), renderFrame(b, 7), cv::NORM_INF), 0.0);

    SampleOptions other = smallOptions();
    other.seed = 6;
    EXPECT_NE(generateSample(other).cells.front().centres, a.cells.front().centres);
}

TEST(GenerateSample, CellsStaySeparatedInsideTheFrameAwayFromClassLimits) {
    const SampleOptions o; // 640 x 480, 100 frames, 20 cells
    const Sample sample = generateSample(o);
    // The whole set must have been placed, because cells without a free place are left out and the
    // fixed indices 4 to 7 below would then point at other kinds.
    ASSERT_EQ(sample.cells.size(), 20u);
    for (std::size_t i = 0; i < sample.cells.size(); ++i) {
        const Cell& cell = sample.cells[i];
        SCOPED_TRACE(cell.id);
        EXPECT_EQ(cell.id, static_cast<int>(i) + 1);
        ASSERT_EQ(cell.centres.size(), 100u);
        for (const cv::Point2d& p : cell.centres) {
            // Pixel centres run from 0 to width - 1, so with a margin of 16 the allowed range is
            // 16 to 623 in x and 16 to 463 in y.
            EXPECT_TRUE(p.x >= o.margin && p.x <= o.width - 1 - o.margin);
            EXPECT_TRUE(p.y >= o.margin && p.y <= o.height - 1 - o.margin);
        }
        // Comparing with earlier cells covers each pair once. Distances are taken at equal frame
        // numbers: two paths may cross as long as the cells are not there together.
        for (std::size_t j = 0; j < i; ++j) {
            for (int k = 0; k < o.frameCount; ++k) {
                EXPECT_GE(cv::norm(cell.centres[k] - sample.cells[j].centres[k]), o.minSeparation);
            }
        }
        for (const float limit : {10.0f, 45.0f, 75.0f}) {
            if (cell.path.kind != CellKind::Static) {
                EXPECT_GT(std::abs(cell.truth.VCL - limit), 0.15f * limit);
            }
        }
        // The stored class must follow from the stored VCL under the default limits, so the two
        // cannot drift apart.
        EXPECT_EQ(cell.truthClass, classify(cell.truth.VCL, ClassLimits{}));
    }
    // Kinds cycle Static, Straight, Sinusoidal, Circling; moving cells cover every class.
    EXPECT_EQ(sample.cells[4].path.kind, CellKind::Static);
    EXPECT_EQ(sample.cells[5].path.kind, CellKind::Straight);
    EXPECT_EQ(sample.cells[6].path.kind, CellKind::Sinusoidal);
    EXPECT_EQ(sample.cells[7].path.kind, CellKind::Circling);
    for (const MotilityClass c :
         {MotilityClass::Static, MotilityClass::Low, MotilityClass::Mid, MotilityClass::Rapid}) {
        EXPECT_TRUE(std::any_of(sample.cells.begin(), sample.cells.end(), [&](const Cell& cell) {
            return cell.truthClass == c;
        })) << displayName(c);
    }
}

TEST(GenerateSample, ImpossibleOptionsGiveNoCells) {
    SampleOptions o = smallOptions();
    o.fps = 0;
    EXPECT_TRUE(generateSample(o).cells.empty());
    o = smallOptions();
    // The allowed range for a centre would run from 16 to 3, which is empty.
    o.width = 20; // narrower than both margins
    EXPECT_TRUE(generateSample(o).cells.empty());
}

TEST(PositionAt, FollowsEachMotionLaw) {
    CellPath straight;
    straight.kind = CellKind::Straight;
    straight.origin = {10.0, 20.0};
    // Image y grows downwards, so a heading of pi/2 adds to y: 4 frames of 2.5 px lead from 20 to
    // 30.
    straight.heading = kPi / 2;
    straight.speed = 2.5;
    EXPECT_NEAR(positionAt(straight, 4, 25).x, 10.0, 1e-9);
    EXPECT_NEAR(positionAt(straight, 4, 25).y, 30.0, 1e-9);

    // The copy keeps origin and speed, so the forward part is still 2.5 px per frame. With heading
    // 0 a positive lateral offset points towards larger y.
    CellPath wave = straight;
    wave.kind = CellKind::Sinusoidal;
    wave.heading = 0.0;
    wave.amplitude = 3.0;
    wave.beatFrequency = 6.25; // frame 1 at 25 fps is a quarter period: full lateral amplitude
    const cv::Point2d p = positionAt(wave, 1, 25);
    EXPECT_NEAR(p.x, 10.0 + 2.5, 1e-9);
    EXPECT_NEAR(p.y, 20.0 + 3.0, 1e-9);

    CellPath circle;
    circle.kind = CellKind::Circling;
    circle.origin = {100.0, 100.0};
    circle.radius = 20.0;
    // The speed is measured along the circle, so the angle per frame is speed / radius = pi / 10.
    circle.speed = 20.0 * kPi / 10; // half a turn in 10 frames
    circle.turn = -1;
    EXPECT_NEAR(positionAt(circle, 10, 25).x, 80.0, 1e-9);
    // Frame 10 is the same point for both senses of rotation. Frame 5, a quarter turn, tells them
    // apart: with turn -1 the cell is at y = 80, with +1 it would be at 120.
    EXPECT_NEAR(positionAt(circle, 5, 25).y, 80.0, 1e-9);
}

// With the noise off, a frame minus the background of the same options without cells is
// the cells alone: each adds contrast * area in total, centred on its exact centre.
TEST(RenderFrame, DrawsEachCellWithItsAreaAtItsSubPixelCentre) {
    SampleOptions o = smallOptions();
    o.noiseSigma = 0.0;
    const Sample sample = generateSample(o);
    // The copy keeps the options and so the same background; emptying its cell list leaves the
    // ground alone.
    Sample empty = sample;
    empty.cells.clear();
    cv::Mat frame;
    cv::Mat ground;
    cv::cvtColor(renderFrame(sample, 11), frame, cv::COLOR_BGR2GRAY);
    cv::cvtColor(renderFrame(empty, 11), ground, cv::COLOR_BGR2GRAY);
    cv::Mat added;
    // The result is stored as doubles because an 8-bit difference would clip negative values to 0
    // and bias the sums.
    cv::subtract(frame, ground, added, cv::noArray(), CV_64F);
    for (const Cell& cell : sample.cells) {
        SCOPED_TRACE(cell.id);
        const cv::Point2d c = cell.centres[11];
        // Reaches 8 px to each side of the truncated centre, enough for a cell whose long
        // semi-axis is at most 5 px. The margin of 16 px keeps the box inside the frame, and the
        // separation of 45 px keeps other cells out of it.
        const cv::Rect box(static_cast<int>(c.x) - 8, static_cast<int>(c.y) - 8, 17, 17);
        const cv::Moments m = cv::moments(added(box));
        const double area = kPi * cell.semiMajor * cell.semiMinor;
        // The zeroth moment is the sum of the added grey levels; divided by the contrast it is an
        // area in pixels. A cell of 4.5 by 3 px should give about 42.4.
        EXPECT_NEAR(m.m00 / cell.contrast, area, 0.03 * area);
        // Moments are relative to the box, so its corner is added back. The tolerance of 0.1 px
        // would fail a cell drawn at a whole-pixel position.
        EXPECT_NEAR(box.x + m.m10 / m.m00, c.x, 0.1);
        EXPECT_NEAR(box.y + m.m01 / m.m00, c.y, 0.1);
    }
    // The frame number equals the count and is thus one past the last frame.
    EXPECT_TRUE(renderFrame(sample, o.frameCount).empty());
}

// A head scale of 2 draws heads of semi-axes 8.4-10 and 5.8-6.8 px, four times the area.
TEST(GenerateSample, HeadScaleScalesTheDrawnHeads) {
    SampleOptions o = smallOptions();
    o.noiseSigma = 0.0;
    o.headScale = 2.0;
    const Sample scaled = generateSample(o);
    ASSERT_FALSE(scaled.cells.empty());
    cv::Mat frame, ground, added;
    Sample empty = scaled;
    empty.cells.clear();
    cv::cvtColor(renderFrame(scaled, 5), frame, cv::COLOR_BGR2GRAY);
    cv::cvtColor(renderFrame(empty, 5), ground, cv::COLOR_BGR2GRAY);
    cv::subtract(frame, ground, added, cv::noArray(), CV_64F);
    for (const Cell& cell : scaled.cells) {
        SCOPED_TRACE(cell.id);
        EXPECT_GE(cell.semiMajor, 8.4);
        EXPECT_LE(cell.semiMajor, 10.0);
        EXPECT_GE(cell.semiMinor, 5.8);
        EXPECT_LE(cell.semiMinor, 6.8);
        EXPECT_DOUBLE_EQ(cell.cellLength, 2 * cell.semiMajor + 1);
        const cv::Point2d c = cell.centres[5];
        // The larger heads need a box of 14 px to each side. It still fits, because centres stay
        // at least 16 px from the border.
        const cv::Rect box(static_cast<int>(c.x) - 14, static_cast<int>(c.y) - 14, 29, 29);
        const double area = kPi * cell.semiMajor * cell.semiMinor;
        EXPECT_NEAR(cv::sum(added(box))[0] / cell.contrast, area, 0.03 * area);
    }
}

TEST(RenderFrame, DarkOnBrightInvertsTheContrast) {
    SampleOptions o = smallOptions();
    o.darkOnBright = true;
    const Sample sample = generateSample(o);
    cv::Mat grey;
    cv::cvtColor(renderFrame(sample, 0), grey, cv::COLOR_BGR2GRAY);
    for (const Cell& cell : sample.cells) {
        const cv::Point c(cvRound(cell.centres[0].x), cvRound(cell.centres[0].y));
        const double inside = grey.at<unsigned char>(c);
        // The patch starts 14 px up and left of the centre and ends 9 px from it on both axes, so
        // its nearest pixel is over 12 px away, clear of the cell. The mean of its 36 pixels evens
        // out the noise, which is left on here.
        const double around = cv::mean(grey(cv::Rect(c.x - 14, c.y - 14, 6, 6)))[0];
        // The bound is well under the default contrast of 110, leaving room for noise and for the
        // uneven background.
        EXPECT_LT(inside, around - 60) << cell.id;
        EXPECT_GT(around, 150);
    }
}

TEST(WriteSampleVideo, WritesTheRenderedFramesOneByOne) {
    const kestrin::testing::TempDir dir;
    SampleOptions o = smallOptions();
    o.frameCount = 5;
    const Sample sample = generateSample(o);
    ASSERT_TRUE(writeSampleVideo(dir.file("s.avi"), sample, Codec::FFV1));
    cv::VideoCapture capture(dir.file("s.avi"));
    cv::Mat read;
    for (int k = 0; k < 5; ++k) {
        ASSERT_TRUE(capture.read(read)) << k;
        // Exact equality is possible because FFV1 is lossless; it also shows that frames rendered
        // while writing match those rendered on their own, in the same order.
        EXPECT_EQ(cv::norm(read, renderFrame(sample, k), cv::NORM_INF), 0.0) << k;
    }
    // A sixth read must fail, so the file holds no extra frame.
    EXPECT_FALSE(capture.read(read));
}

TEST(WriteVideo, FfV1IsLosslessAndMjpgClose) {
    const kestrin::testing::TempDir dir;
    SampleOptions o = smallOptions();
    o.frameCount = 12;
    const std::vector<cv::Mat> frames = renderFrames(generateSample(o));
    struct Case {
        Codec codec;
        double meanError;
    };
    // The error limits are mean grey levels per channel. Both codecs write to the same path, so
    // the second run also replaces an existing file.
    for (const Case& c : {Case{Codec::FFV1, 0.0}, Case{Codec::MJPG, 3.0}}) {
        SCOPED_TRACE(static_cast<int>(c.codec));
        const std::string path = dir.file("v.avi");
        ASSERT_TRUE(writeVideo(path, frames, 25, c.codec));
        cv::VideoCapture capture(path);
        ASSERT_TRUE(capture.isOpened());
        EXPECT_EQ(capture.get(cv::CAP_PROP_FPS), 25.0);
        cv::Mat read;
        int count = 0;
        while (capture.read(read)) {
            // Guards the index into frames in case the file returns more frames than were written.
            ASSERT_LT(count, 12);
            // The L1 norm sums over the three channels while total() counts pixels, hence the
            // further division by 3.
            EXPECT_LE(cv::norm(read, frames[count], cv::NORM_L1) / read.total() / 3, c.meanError);
            ++count;
        }
        EXPECT_EQ(count, 12);
    }
    EXPECT_FALSE(writeVideo(dir.file("missing/v.avi"), frames, 25, Codec::FFV1));
    EXPECT_FALSE(writeSampleVideo(dir.file("missing/v.avi"), generateSample(o), Codec::FFV1));
    // An empty frame list is refused too; there is no first frame to take a size from.
    EXPECT_FALSE(writeVideo(dir.file("none.avi"), {}, 25, Codec::FFV1));
}

} // namespace
} // namespace kestrin::synth

namespace kestrin::synth {
namespace {

// Halos, debris and specks come from a seed of their own: the cells are the same with them,
// the frames differ only where they are drawn, and each kind is as many as asked (debris of one
// to three ellipses each).
TEST(GenerateSample, DistractorsLeaveTheCellsAsTheyAre) {
    SampleOptions plain = smallOptions();
    // With the noise off, the frame difference checked further down can come from the added
    // objects alone.
    plain.noiseSigma = 0.0;
    SampleOptions busy = plain;
    busy.halos = 3;
    busy.debris = 4;
    busy.specks = 20;
    busy.darkDebris = 2;
    busy.outOfFocus = 5;
    const Sample a = generateSample(plain);
    const Sample b = generateSample(busy);
    ASSERT_EQ(a.cells.size(), b.cells.size());
    for (std::size_t i = 0; i < a.cells.size(); ++i)
        EXPECT_EQ(a.cells[i].centres, b.cells[i].centres);
    EXPECT_TRUE(a.distractors.empty());
    std::map<DistractorKind, int> kinds;
    for (const Distractor& d : b.distractors)
        ++kinds[d.kind];
    EXPECT_EQ(kinds[DistractorKind::Halo], 3);
    EXPECT_GE(kinds[DistractorKind::Debris], 4);
    // Each debris object adds one to three entries, so four of them give between 4 and 12. The
    // other kinds have exact counts.
    EXPECT_LE(kinds[DistractorKind::Debris], 12);
    EXPECT_EQ(kinds[DistractorKind::Speck], 20);
    EXPECT_EQ(kinds[DistractorKind::DarkDebris], 2);
    EXPECT_EQ(kinds[DistractorKind::OutOfFocus], 5);
    // One halo for each dark body: 2 debris and 5 out-of-focus cells.
    EXPECT_EQ(kinds[DistractorKind::HaloOfDark], 7);
    EXPECT_GT(cv::norm(renderFrame(a, 3), renderFrame(b, 3), cv::NORM_L1), 0.0);
    // The objects of the other contrast come after the others, which stay as they were.
    SampleOptions older = busy;
    older.darkDebris = 0;
    older.outOfFocus = 0;
    const Sample c = generateSample(older);
    // The 7 dark bodies and their 7 halos make the 14 extra entries. Equal centres at equal
    // indices show that they are appended and that drawing them does not disturb the earlier
    // random choices.
    ASSERT_EQ(c.distractors.size() + 14, b.distractors.size());
    for (std::size_t i = 0; i < c.distractors.size(); ++i)
        EXPECT_EQ(c.distractors[i].centre, b.distractors[i].centre);
}

// Every dark body is below the ground and followed by its halo: a bright ring about a centre
// within a pixel of the body's, hugging its outline. Debris is still, an out-of-focus cell
// drifts at most 0.4 px a frame.
TEST(GenerateSample, PhaseDarkObjectsWearABrightHalo) {
    SampleOptions o = smallOptions();
    o.darkDebris = 6;
    o.outOfFocus = 6;
    const Sample sample = generateSample(o);
    int bodies = 0;
    for (std::size_t i = 0; i < sample.distractors.size(); ++i) {
        const Distractor& body = sample.distractors[i];
        if (body.kind != DistractorKind::DarkDebris && body.kind != DistractorKind::OutOfFocus)
            continue;
        ++bodies;
        SCOPED_TRACE(bodies);
        // The next entry is read as the halo, so a body at the end of the list must stop the test
        // before that access.
        ASSERT_LT(i + 1, sample.distractors.size());
        const Distractor& halo = sample.distractors[i + 1];
        EXPECT_EQ(halo.kind, DistractorKind::HaloOfDark);
        EXPECT_LT(body.contrast, 0.0);
        EXPECT_EQ(body.ringWidth, 0.0);
        EXPECT_GT(halo.contrast, 0.0);
        EXPECT_GE(halo.ringWidth, 1.5);
        EXPECT_LE(cv::norm(halo.centre - body.centre), 1.0);
        // The semi-axis of a ring describes its middle line. Half a ring width outside the body
        // puts the inner edge on the body's outline: a body of 5 px with a ring 2 px wide has its
        // ring at 6, covering 5 to 7.
        EXPECT_DOUBLE_EQ(halo.semiMajor, body.semiMajor + halo.ringWidth / 2.0);
        // Equal drift keeps body and halo together in later frames.
        EXPECT_EQ(halo.drift, body.drift);
        if (body.kind == DistractorKind::DarkDebris)
            EXPECT_EQ(body.drift, cv::Point2d(0.0, 0.0));
        else
            EXPECT_LE(cv::norm(body.drift), 0.4);
    }
    // Six of each kind were requested; without this count a list holding no dark bodies would pass
    // the loop unchecked.
    EXPECT_EQ(bodies, 12);
}

// A halo is a ring: raised on its outline, not at its centre; it drifts from frame to frame.
// A dark speck lowers the ground.
TEST(RenderFrame, HalosAreDriftingRingsAndSpecksMayBeDark) {
    SampleOptions o = smallOptions();
    o.cellCount = 0;
    o.noiseSigma = 0.0;
    // Generated without objects to obtain the options and the plain ground; the distractors are
    // then placed by hand so that the pixels to probe are known.
    Sample sample = generateSample(o);
    const cv::Mat ground = renderFrame(sample, 0);
    Distractor halo;
    halo.kind = DistractorKind::Halo;
    halo.centre = {100.0, 100.0};
    halo.drift = {2.0, 0.0};
    halo.semiMajor = halo.semiMinor = 8.0;
    halo.ringWidth = 2.0;
    halo.contrast = 60.0;
    Distractor speck;
    speck.centre = {200.0, 60.0};
    speck.semiMajor = speck.semiMinor = 1.2;
    speck.contrast = -40.0; // the ground there is above 40, so nothing saturates
    sample.distractors = {halo, speck};
    const cv::Mat first = renderFrame(sample, 0);
    const cv::Mat later = renderFrame(sample, 5);
    // Signed change of one pixel against the plain ground. One channel is enough because the three
    // are equal.
    const auto raised = [&](const cv::Mat& frame, int x, int y) {
        return int(frame.at<cv::Vec3b>(y, x)[0]) - int(ground.at<cv::Vec3b>(y, x)[0]);
    };
    // The ring covers radii 7 to 9, so its centre stays untouched, while the pixels 8 px to the
    // right and 8 px above lie on its middle line. The limit of 55 instead of 60 allows for
    // rounding and partly covered edges.
    EXPECT_EQ(raised(first, 100, 100), 0);
    EXPECT_GE(raised(first, 108, 100), 55);
    EXPECT_GE(raised(first, 100, 92), 55);
    // In frame 5 the centre is at x = 110, so x = 108 now lies in the hole and x = 118 on the
    // ring.
    EXPECT_EQ(raised(later, 108, 100), 0); // the ring moved 10 px to the right
    EXPECT_GE(raised(later, 118, 100), 55);
    EXPECT_LE(raised(first, 200, 60), -35);

    // A dark disc of radius 5 in a ring 2 px wide around it: dark inside, bright just outside,
    // the ground beyond.
    Distractor body;
    body.kind = DistractorKind::DarkDebris;
    body.centre = {150.0, 150.0};
    body.semiMajor = body.semiMinor = 5.0;
    body.contrast = -20.0;
    // The copy takes over the centre and the zero drift; the ring width is what turns the filled
    // ellipse into a ring.
    Distractor ring = body;
    ring.kind = DistractorKind::HaloOfDark;
    ring.ringWidth = 2.0;
    ring.semiMajor = ring.semiMinor = 6.0;
    ring.contrast = 60.0;
    sample.distractors = {body, ring};
    const cv::Mat dark = renderFrame(sample, 0);
    EXPECT_LE(raised(dark, 150, 150), -15);
    EXPECT_GE(raised(dark, 156, 150), 55);
    EXPECT_GE(raised(dark, 150, 144), 55);
    // At 10 px from the centre this pixel is beyond the ring's outer edge at 7, so the ground must
    // be unchanged.
    EXPECT_EQ(raised(dark, 160, 150), 0);
}

} // namespace
} // namespace kestrin::synth
