/*
 * Generates reproducible videos of moving cells whose paths are known exactly. generateSample
 * draws random paths until one fits the frame, keeps its distance from the cells already placed
 * and has a measured speed in the wanted class, and then adds distractors that are no cells.
 * Rendering sums background, distractors, cells and noise in floating point and converts to grey
 * levels at the end. The centres stored in a cell serve both the drawing and the kinematics, so
 * picture and true values agree. Layout, distractors and noise have generators of their own,
 * derived from one seed; adding or reordering draws changes what a seed produces.
 */
#include "synth.h"

#include "ground_truth.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <algorithm>
#include <array>
#include <cmath>

namespace kestrin::synth {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Bounds the search in a crowded frame; a cell that finds no place after this many attempts is
// left out.
constexpr int kMaxAttemptsPerCell = 600;
// 4 x 4 samples per pixel, so coverage moves in steps of 1/16.
constexpr int kSubsamples = 4; // per pixel side, for the blob's coverage

// A range of speeds to draw from and the class the measured VCL must fall into.
struct SpeedBand {
    double low; // um/s
    double high;
    MotilityClass motilityClass;
};

// VCL bands well clear of the class limits 10, 45 and 75 um/s (15 % on either side).
constexpr std::array<SpeedBand, 3> bands{{{15.0, 35.0, MotilityClass::Low},
                                          {53.0, 62.0, MotilityClass::Mid},
                                          {90.0, 130.0, MotilityClass::Rapid}}};

// The order in which generateSample hands out kinds. Changing it changes the cells of every seed.
constexpr std::array<CellKind, 4> kindCycle{CellKind::Static, CellKind::Straight,
                                            CellKind::Sinusoidal, CellKind::Circling};

// The grid is 0.1 mm, or 100 um, long: 50 pixels for it give 2 um per pixel.
double micronsPerPixel(const SampleOptions& o) {
    return 100.0 / o.gridPixels;
}

// um/s -> pixels per frame
double pixelsPerFrame(double micronsPerSecond, const SampleOptions& o) {
    // At 2 um per pixel and 50 fps, 60 um/s becomes 60 / 100 = 0.6 pixels per frame.
    return micronsPerSecond / (micronsPerPixel(o) * o.fps);
}

// True within 15 % of a limit, bounds included: around a limit of 45 that is 38.25 to 51.75.
bool nearClassLimit(double VCL) {
    const ClassLimits limits;
    for (const double limit : {limits.staticLimit, limits.lowLimit, limits.midLimit}) {
        if (std::abs(VCL - limit) <= 0.15 * limit) {
            return true;
        }
    }
    return false;
}

// A point at least margin + inset away from the outermost pixel centres, which lie at 0 and width
// - 1 or height - 1. The braces guarantee that x is drawn before y, so a seed gives the same point
// everywhere.
cv::Point2d randomPoint(cv::RNG& rng, const SampleOptions& o, double inset) {
    const double m = o.margin + inset;
    return {rng.uniform(m, o.width - 1 - m), rng.uniform(m, o.height - 1 - m)};
}

// A path whose middle lies at a random point, so that long paths fit more often.
void centreTheRun(CellPath& path, cv::RNG& rng, const SampleOptions& o) {
    const cv::Point2d middle = randomPoint(rng, o, 0.0);
    // Speed and heading must be set before the call. At 0.6 pixels per frame over 101 frames the
    // run is 60 pixels long, so the origin lies 30 pixels behind the middle.
    const double half = path.speed * (o.frameCount - 1) / 2.0;
    path.origin = middle - half * cv::Point2d(std::cos(path.heading), std::sin(path.heading));
}

// Draws just the parameters the kind uses; the others keep their defaults. The result may still
// leave the frame or come too close to another cell, which tryCell checks.
CellPath drawPath(CellKind kind, const SpeedBand& band, cv::RNG& rng, const SampleOptions& o) {
    CellPath path;
    path.kind = kind;
    // The direction of travel for straight and sinusoidal paths, but the starting angle on the
    // circle for a circling one.
    path.heading = rng.uniform(0.0, 2 * kPi);
    switch (kind) {
    case CellKind::Static:
        path.origin = randomPoint(rng, o, 0.0);
        break;
    case CellKind::Straight:
        path.speed = pixelsPerFrame(rng.uniform(band.low, band.high), o);
        centreTheRun(path, rng, o);
        break;
    case CellKind::Sinusoidal:
        // The lateral beat adds to the forward speed; the band is checked on the result.
        path.speed = pixelsPerFrame(rng.uniform(0.3 * band.low, band.high), o);
        path.amplitude = rng.uniform(1.5, 3.5);
        // The upper end stays below half the frame rate, beyond which sampling once per frame
        // could not show the beat. At 50 fps the range is 3 to 18 Hz.
        path.beatFrequency = rng.uniform(3.0, 0.36 * o.fps);
        path.phase = rng.uniform(0.0, 2 * kPi);
        centreTheRun(path, rng, o);
        break;
    case CellKind::Circling:
        path.radius = rng.uniform(15.0, 35.0);
        path.speed = pixelsPerFrame(rng.uniform(band.low, band.high), o);
        // The radius as inset keeps the whole circle within the margins, not just its centre.
        path.origin = randomPoint(rng, o, path.radius);
        // The integer form of uniform excludes its upper bound, so this is a coin toss between 0
        // and 1.
        path.turn = rng.uniform(0, 2) == 0 ? -1 : 1;
        break;
    }
    return path;
}

// Tests the centres, not the outlines; what room the head has beyond its centre comes from the
// margin.
bool insideFrame(const std::vector<cv::Point2d>& centres, const SampleOptions& o) {
    return std::all_of(centres.begin(), centres.end(), [&](const cv::Point2d& p) {
        return p.x >= o.margin && p.y >= o.margin && p.x <= o.width - 1 - o.margin &&
               p.y <= o.height - 1 - o.margin;
    });
}

// Compares the cells frame by frame, so two paths may cross as long as the cells are not there at
// the same time. All paths hold frameCount points, which makes the shared index valid.
bool separated(const std::vector<cv::Point2d>& centres, const std::vector<Cell>& cells,
               double minSeparation) {
    for (const Cell& other : cells) {
        for (std::size_t k = 0; k < centres.size(); ++k) {
            if (cv::norm(centres[k] - other.centres[k]) < minSeparation) {
                return false;
            }
        }
    }
    return true;
}

std::vector<cv::Point2d> sampledPath(const CellPath& path, const SampleOptions& o) {
    std::vector<cv::Point2d> centres;
    centres.reserve(o.frameCount);
    for (int k = 0; k < o.frameCount; ++k) {
        centres.push_back(positionAt(path, k, o.fps));
    }
    return centres;
}

// One attempt at a cell of the given kind and band; false when it does not fit.
bool tryCell(Cell& cell, CellKind kind, const SpeedBand& band, cv::RNG& rng, const SampleOptions& o,
             const std::vector<Cell>& placed) {
    // A rejected attempt has still advanced the generator, so the next one draws a different path.
    cell.path = drawPath(kind, band, rng, o);
    cell.semiMajor = o.headScale * rng.uniform(4.2, 5.0);
    cell.semiMinor = o.headScale * rng.uniform(2.9, 3.4);
    cell.contrast = rng.uniform(95.0, 130.0);
    // The full major axis plus one pixel: a semi-axis of 4.5 gives a length of 10, and
    // pathKinematics then treats a mean spread below 5 pixels as stationary.
    cell.cellLength = 2 * cell.semiMajor + 1;
    cell.centres = sampledPath(cell.path, o);
    // The geometric checks come first, so the kinematics are computed only for paths that fit.
    if (!insideFrame(cell.centres, o) || !separated(cell.centres, placed, o.minSeparation)) {
        return false;
    }
    // The true values are measured on the sampled centres, not taken from the speed drawn: a
    // circle seen once per frame is a chain of chords, and a beat lengthens the path.
    cell.truth = pathKinematics(cell.centres, o.fps, static_cast<float>(micronsPerPixel(o)),
                                cell.cellLength);
    cell.truthClass = classify(cell.truth.VCL, ClassLimits{});
    // A static cell has no speed to match, so its band is ignored.
    if (kind == CellKind::Static) {
        return true;
    }
    // The class is checked on the measured VCL, so a sinusoidal path whose beat lifts it out of
    // its band is drawn again.
    return cell.truthClass == band.motilityClass &&
           !(o.avoidClassLimits && nearClassLimit(cell.truth.VCL));
}

// Smooth illumination: a gradient and a slow ripple, far wider than any cell.
cv::Mat background(const SampleOptions& o) {
    cv::Mat bg(o.height, o.width, CV_32F);
    for (int y = 0; y < o.height; ++y) {
        float* row = bg.ptr<float>(y);
        for (int x = 0; x < o.width; ++x) {
            // The gradient runs from 0 to just under 42 and the ripple adds at most 10 either way,
            // so the background stays between 20 and 82 and leaves room for bright cells above it.
            const double gradient = 28.0 * x / o.width + 14.0 * y / o.height;
            const double ripple =
                10.0 * std::sin(2 * kPi * x / 310.0 + 0.7) * std::sin(2 * kPi * y / 260.0 + 1.9);
            row[x] = static_cast<float>(30.0 + gradient + ripple);
        }
    }
    return bg;
}

// Adds the cell's coverage of every pixel (the share of subsamples inside its ellipse),
// pixel (x, y) covering [x - 0.5, x + 0.5] x [y - 0.5, y + 0.5].
void drawCell(cv::Mat& image, const Cell& cell, int frame, int fps) {
    const cv::Point2d c = cell.centres[frame];
    const double theta = orientationAt(cell.path, frame, fps);
    const double cs = std::cos(theta);
    const double sn = std::sin(theta);
    const double a2 = cell.semiMajor * cell.semiMajor;
    const double b2 = cell.semiMinor * cell.semiMinor;
    // The major semi-axis bounds the ellipse at any angle, so the box needs no rotation; the extra
    // pixel covers the half-pixel extent of the edge pixels.
    const int reach = static_cast<int>(std::ceil(cell.semiMajor)) + 1;
    // Clamping to the image cuts off what lies outside; for a blob entirely outside, the loops
    // below do not run.
    const int x0 = std::max(0, static_cast<int>(std::floor(c.x)) - reach);
    const int x1 = std::min(image.cols - 1, static_cast<int>(std::ceil(c.x)) + reach);
    const int y0 = std::max(0, static_cast<int>(std::floor(c.y)) - reach);
    const int y1 = std::min(image.rows - 1, static_cast<int>(std::ceil(c.y)) + reach);
    for (int y = y0; y <= y1; ++y) {
        float* row = image.ptr<float>(y);
        for (int x = x0; x <= x1; ++x) {
            int inside = 0;
            for (int j = 0; j < kSubsamples; ++j) {
                for (int i = 0; i < kSubsamples; ++i) {
                    // The samples sit at -0.375, -0.125, 0.125 and 0.375 from the pixel centre,
                    // evenly spread and symmetric about it.
                    const double dx = x - 0.5 + (i + 0.5) / kSubsamples - c.x;
                    const double dy = y - 0.5 + (j + 0.5) / kSubsamples - c.y;
                    // Rotates the offset into the ellipse's own axes, where the test is a plain
                    // sum of squares.
                    const double along = dx * cs + dy * sn;
                    const double across = -dx * sn + dy * cs;
                    inside += along * along / a2 + across * across / b2 <= 1.0 ? 1 : 0;
                }
            }
            // Half coverage, 8 of 16 samples, at contrast 100 adds 50. Values add up where blobs
            // overlap, and nothing is clipped while the image is still floating point.
            row[x] += static_cast<float>(cell.contrast * inside / (kSubsamples * kSubsamples));
        }
    }
}

// The share of subsamples of pixel (x, y) that lie inside the ellipse (or, with a ring
// width, within half of it of the ellipse's outline, measured along the major axis's scale).
double coverage(int x, int y, const Distractor& d, const cv::Point2d& c) {
    const double cs = std::cos(d.angle);
    const double sn = std::sin(d.angle);
    int inside = 0;
    for (int j = 0; j < kSubsamples; ++j) {
        for (int i = 0; i < kSubsamples; ++i) {
            const double dx = x - 0.5 + (i + 0.5) / kSubsamples - c.x;
            const double dy = y - 0.5 + (j + 0.5) / kSubsamples - c.y;
            // Dividing by the semi-axes turns the ellipse into a unit circle, so r = 1 is its
            // outline.
            const double along = (dx * cs + dy * sn) / d.semiMajor;
            const double across = (-dx * sn + dy * cs) / d.semiMinor;
            const double r = std::sqrt(along * along + across * across);
            // With a semi-major axis of 8 and a ring width of 2, the ring spans r from 0.875 to
            // 1.125, or 7 to 9 pixels along the major axis. Across it the same range of r covers
            // fewer pixels, so the ring is thinner there.
            const bool in =
                d.ringWidth > 0.0 ? std::abs(r - 1.0) * d.semiMajor <= d.ringWidth / 2.0 : r <= 1.0;
            inside += in ? 1 : 0;
        }
    }
    return static_cast<double>(inside) / (kSubsamples * kSubsamples);
}

void drawDistractor(cv::Mat& image, const Distractor& d, int frame) {
    // Drift is in pixels per frame, and frame 0 shows the distractor at its stored centre. Nothing
    // holds it inside the image; the clamped box below handles one that leaves.
    const cv::Point2d c = d.centre + static_cast<double>(frame) * d.drift;
    const int reach = static_cast<int>(std::ceil(d.semiMajor + d.ringWidth)) + 1;
    const int x0 = std::max(0, static_cast<int>(std::floor(c.x)) - reach);
    const int x1 = std::min(image.cols - 1, static_cast<int>(std::ceil(c.x)) + reach);
    const int y0 = std::max(0, static_cast<int>(std::floor(c.y)) - reach);
    const int y1 = std::min(image.rows - 1, static_cast<int>(std::ceil(c.y)) + reach);
    for (int y = y0; y <= y1; ++y) {
        float* row = image.ptr<float>(y);
        for (int x = x0; x <= x1; ++x) {
            // A negative contrast darkens, which is how dark specks and dark bodies are made.
            row[x] += static_cast<float>(d.contrast * coverage(x, y, d, c));
        }
    }
}

// The halos, debris and specks, from a seed of their own.
std::vector<Distractor> placeDistractors(const SampleOptions& o) {
    std::vector<Distractor> all;
    // With a separate generator, asking for more debris does not move a single cell. Within this
    // function the kinds share it in sequence, so a change to one leaves the kinds before it alone
    // but shifts those after it.
    cv::RNG rng(o.seed * 104729u + 17u);
    const double s = o.headScale;
    // Any point of the frame, without regard to margins, cells or other distractors, so overlaps
    // can occur.
    const auto anywhere = [&] {
        return cv::Point2d(rng.uniform(0.0, static_cast<double>(o.width)),
                           rng.uniform(0.0, static_cast<double>(o.height)));
    };
    for (int i = 0; i < o.halos; ++i) {
        Distractor d;
        d.kind = DistractorKind::Halo;
        d.centre = anywhere();
        const double heading = rng.uniform(0.0, 2 * kPi);
        // Pixels per frame, so a halo drifts at most 0.4 pixels from one frame to the next.
        const double speed = rng.uniform(0.0, 0.4);
        d.drift = speed * cv::Point2d(std::cos(heading), std::sin(heading));
        d.semiMajor = s * rng.uniform(6.0, 10.0);
        d.semiMinor = d.semiMajor * rng.uniform(0.85, 1.0);
        d.angle = rng.uniform(0.0, kPi);
        d.ringWidth = s * rng.uniform(1.5, 2.5);
        d.contrast = rng.uniform(40.0, 80.0);
        all.push_back(d);
    }
    for (int i = 0; i < o.debris; ++i) {
        // One to three overlapping ellipses make round, long and irregular shapes.
        const cv::Point2d centre = anywhere();
        // The upper bound is excluded: 1, 2 or 3 parts.
        const int parts = rng.uniform(1, 4);
        // Drawn once for all the parts, so they look like one piece; where parts overlap, their
        // contrasts add.
        const double contrast = rng.uniform(50.0, 110.0);
        for (int p = 0; p < parts; ++p) {
            Distractor d;
            d.kind = DistractorKind::Debris;
            d.centre = centre + s * cv::Point2d(rng.uniform(-5.0, 5.0), rng.uniform(-5.0, 5.0));
            d.semiMajor = s * rng.uniform(5.0, 14.0);
            // Dividing by s takes the scale out of the axis again, so the range is in unscaled
            // pixels and the result is scaled just once.
            d.semiMinor = s * rng.uniform(2.0, 1.0 + d.semiMajor / s);
            d.angle = rng.uniform(0.0, kPi);
            d.contrast = contrast;
            all.push_back(d);
        }
    }
    for (int i = 0; i < o.specks; ++i) {
        Distractor d;
        d.kind = DistractorKind::Speck;
        d.centre = anywhere();
        d.semiMajor = s * rng.uniform(0.8, 1.4);
        d.semiMinor = d.semiMajor;
        d.contrast = (rng.uniform(0, 2) == 0 ? -1.0 : 1.0) * rng.uniform(60.0, 140.0);
        all.push_back(d);
    }
    // A phase-dark body wears a bright halo hugging its outline. The ring's centre lies up to a
    // pixel off the body's, so the halo is thinner where it overlaps the body and may break.
    const auto darkInHalo = [&](DistractorKind kind, double semiMajor, double roundness,
                                double darkest, double palest, cv::Point2d drift) {
        // Appends two distractors per call, the body and its halo. The axis passed in is unscaled;
        // the scale is applied here.
        Distractor body;
        body.kind = kind;
        body.centre = anywhere();
        body.drift = drift;
        body.semiMajor = s * semiMajor;
        body.semiMinor = body.semiMajor * roundness;
        body.angle = rng.uniform(0.0, kPi);
        // Drawn as a positive depth between palest and darkest, then negated so that the body is
        // darker than the background.
        body.contrast = -rng.uniform(palest, darkest);
        // Copying the body gives the halo the same angle and drift, which keeps the two together
        // from frame to frame.
        Distractor halo = body;
        halo.kind = DistractorKind::HaloOfDark;
        halo.ringWidth = s * rng.uniform(1.5, 3.0);
        const double off = s * rng.uniform(0.0, 1.0);
        const double towards = rng.uniform(0.0, 2 * kPi);
        halo.centre += off * cv::Point2d(std::cos(towards), std::sin(towards));
        // Half the ring width further out, the ring's inner edge meets the body's outline: a body
        // axis of 5 and a ring of 2 give an outline at 6 and a ring from 5 to 7 along the major
        // axis.
        halo.semiMajor = body.semiMajor + halo.ringWidth / 2.0;
        halo.semiMinor = body.semiMinor + halo.ringWidth / 2.0;
        halo.contrast = rng.uniform(40.0, 90.0);
        all.push_back(body);
        all.push_back(halo);
    };
    for (int i = 0; i < o.darkDebris; ++i) {
        const double semiMajor = rng.uniform(3.0, 7.0);
        const double roundness = rng.uniform(0.5, 1.0);
        // Zero drift keeps this debris still; the out-of-focus cells below use the same
        // construction with a fainter body and a slow drift.
        darkInHalo(DistractorKind::DarkDebris, semiMajor, roundness, 70.0, 30.0, {0.0, 0.0});
    }
    for (int i = 0; i < o.outOfFocus; ++i) {
        const double semiMajor = rng.uniform(4.0, 7.0);
        const double roundness = rng.uniform(0.85, 1.0);
        const double heading = rng.uniform(0.0, 2 * kPi);
        const double speed = rng.uniform(0.0, 0.4);
        darkInHalo(DistractorKind::OutOfFocus, semiMajor, roundness, 40.0, 15.0,
                   speed * cv::Point2d(std::cos(heading), std::sin(heading)));
    }
    return all;
}

// Draws straight into the pixels passed in. A cv::Mat taken by value still shares its data with
// the caller's, so a background meant for reuse must be cloned first.
cv::Mat renderOnto(cv::Mat image, const Sample& sample, int frame) {
    const SampleOptions& o = sample.options;
    for (const Distractor& d : sample.distractors) {
        drawDistractor(image, d, frame);
    }
    for (const Cell& cell : sample.cells) {
        drawCell(image, cell, frame, o.fps);
    }
    // Noise of its own per frame, reproducible from the seed and the frame number.
    cv::RNG rng(o.seed * 7919u + static_cast<std::uint64_t>(frame) + 1u);
    cv::Mat noise(image.size(), CV_32F);
    // Noise is added after the drawing and before the inversion and rounding, so it also covers
    // the background.
    rng.fill(noise, cv::RNG::NORMAL, 0.0, o.noiseSigma);
    image += noise;
    // Turns the finished picture around: bright cells at 200 become dark at 55, while the dark
    // distractors come out bright.
    if (o.darkOnBright) {
        image = 255.0 - image;
    }
    cv::Mat grey;
    image.convertTo(grey, CV_8U); // rounds and saturates
    cv::Mat bgr;
    // Three equal channels, because openWriter opens the video for colour frames.
    cv::cvtColor(grey, bgr, cv::COLOR_GRAY2BGR);
    return bgr;
}

} // namespace

// These names go into the ground-truth file and are matched again on reading, so changing one
// makes existing files unreadable. The last return covers a value outside the enumeration.
const char* kindName(CellKind kind) {
    switch (kind) {
    case CellKind::Static:
        return "Static";
    case CellKind::Straight:
        return "Straight";
    case CellKind::Sinusoidal:
        return "Sinusoidal";
    case CellKind::Circling:
        return "Circling";
    }
    return "Static";
}

// The centre at a frame, computed directly from the path's parameters and not from the previous
// frame, so no error builds up. Speed is in pixels per frame, while the beat frequency is in Hz
// and needs the time in seconds.
cv::Point2d positionAt(const CellPath& path, int frame, int fps) {
    const cv::Point2d direction(std::cos(path.heading), std::sin(path.heading));
    switch (path.kind) {
    case CellKind::Static:
        return path.origin;
    case CellKind::Straight:
        return path.origin + path.speed * frame * direction;
    case CellKind::Sinusoidal: {
        // The direction turned by 90 degrees; the beat moves the cell along it, across the line of
        // travel.
        const cv::Point2d normal(-direction.y, direction.x);
        const double t = static_cast<double>(frame) / fps;
        const double lateral =
            path.amplitude * std::sin(2 * kPi * path.beatFrequency * t + path.phase);
        return path.origin + path.speed * frame * direction + lateral * normal;
    }
    case CellKind::Circling: {
        // Arc length over radius is the angle: 0.6 pixels per frame on a radius of 30 turn the
        // cell by 0.02 radians per frame.
        const double angle = path.heading + path.turn * path.speed * frame / path.radius;
        return path.origin + path.radius * cv::Point2d(std::cos(angle), std::sin(angle));
    }
    }
    return path.origin;
}

double orientationAt(const CellPath& path, int frame, int /*fps*/) {
    if (path.kind == CellKind::Circling) {
        // The tangent is at right angles to the radius. For turn = -1 this points backwards, which
        // makes no difference to an ellipse, as it looks the same after half a turn.
        return path.heading + path.turn * path.speed * frame / path.radius + kPi / 2;
    }
    // A sinusoidal cell keeps its heading; the head does not swing with the beat.
    return path.heading;
}

Sample generateSample(const SampleOptions& options) {
    Sample sample;
    sample.options = options;
    const SampleOptions& o = options;
    // Without a positive frame rate, length and grid, or with margins that fill the frame, no path
    // can be drawn. The sample then carries the options but no cells or distractors.
    if (o.fps <= 0 || o.frameCount <= 0 || o.gridPixels <= 0 || o.width <= 2 * o.margin ||
        o.height <= 2 * o.margin) {
        return sample;
    }
    cv::RNG rng(o.seed);
    for (int i = 0; i < o.cellCount; ++i) {
        const CellKind kind = kindCycle[i % kindCycle.size()];
        // The kind changes with every cell and the band after every four: cells 0 to 3 are Low, 4
        // to 7 Mid, 8 to 11 Rapid, and 12 starts over. The static cell of each four ignores its
        // band.
        const SpeedBand& band = bands[(i / kindCycle.size()) % bands.size()];
        for (int attempt = 0; attempt < kMaxAttemptsPerCell; ++attempt) {
            Cell cell;
            if (tryCell(cell, kind, band, rng, o, sample.cells)) {
                // Numbered by the cells placed, not by i, so the ids stay consecutive when a cell
                // is left out, as readGroundTruth requires.
                cell.id = static_cast<int>(sample.cells.size()) + 1;
                sample.cells.push_back(std::move(cell));
                break;
            }
        }
    }
    sample.distractors = placeDistractors(o);
    return sample;
}

// Renders one frame on its own, the same picture that renderFrames gives for that number, because
// the noise depends on the seed and the frame alone. An empty image marks a frame out of range.
cv::Mat renderFrame(const Sample& sample, int frame) {
    if (frame < 0 || frame >= sample.options.frameCount || sample.options.width <= 0 ||
        sample.options.height <= 0) {
        return {};
    }
    return renderOnto(background(sample.options), sample, frame);
}

// Keeps every frame in memory at once; writeSampleVideo renders and writes them one by one
// instead.
std::vector<cv::Mat> renderFrames(const Sample& sample) {
    std::vector<cv::Mat> frames;
    if (sample.options.frameCount <= 0 || sample.options.width <= 0 || sample.options.height <= 0) {
        return frames;
    }
    const cv::Mat bg = background(sample.options);
    frames.reserve(sample.options.frameCount);
    for (int k = 0; k < sample.options.frameCount; ++k) {
        // The background is the same for all frames and computed once. The clone keeps one frame's
        // cells and noise out of the next.
        frames.push_back(renderOnto(bg.clone(), sample, k));
    }
    return frames;
}

namespace {

cv::VideoWriter openWriter(const std::string& path, int fps, cv::Size size, Codec codec) {
    const int fourcc = codec == Codec::FFV1 ? cv::VideoWriter::fourcc('F', 'F', 'V', '1')
                                            : cv::VideoWriter::fourcc('M', 'J', 'P', 'G');
    return cv::VideoWriter(path, cv::CAP_FFMPEG, fourcc, fps, size, true);
}

} // namespace

bool writeVideo(const std::string& path, const std::vector<cv::Mat>& frames, int fps, Codec codec) {
    if (frames.empty() || fps <= 0) {
        return false;
    }
    // The first frame sets the video's size, so all the frames must share it.
    cv::VideoWriter writer = openWriter(path, fps, frames.front().size(), codec);
    if (!writer.isOpened()) {
        return false;
    }
    for (const cv::Mat& frame : frames) {
        writer.write(frame);
    }
    // Finishes and closes the file before returning, so that a caller can rename it at once.
    writer.release();
    return true;
}

// Produces the frames of renderFrames without storing them, so memory use does not grow with the
// length of the video. False when the options describe no video or the writer cannot be opened.
bool writeSampleVideo(const std::string& path, const Sample& sample, Codec codec) {
    const SampleOptions& o = sample.options;
    if (o.frameCount <= 0 || o.fps <= 0 || o.width <= 0 || o.height <= 0) {
        return false;
    }
    cv::VideoWriter writer = openWriter(path, o.fps, cv::Size(o.width, o.height), codec);
    if (!writer.isOpened()) {
        return false;
    }
    const cv::Mat bg = background(o);
    for (int k = 0; k < o.frameCount; ++k) {
        writer.write(renderOnto(bg.clone(), sample, k));
    }
    writer.release();
    return true;
}

} // namespace kestrin::synth
