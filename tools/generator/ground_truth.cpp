/*
 * Computes the motility values of exact sub-pixel paths and stores them, with the cells'
 * positions, as tab-separated text that can be read back. pathKinematics takes a path through its
 * moving average to speeds, ratios and beat values, then may replace the lot with a default result
 * for a slow or stationary cell. groundTruthOf gathers a sample into the record that
 * writeGroundTruth prints and readGroundTruth rebuilds. The reader depends on the writer's order:
 * header lines, then cells, then positions, because the frame count sizes the storage of a cell
 * and a position must name a cell already read.
 */
#include "ground_truth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace kestrin::synth {

namespace {

// The z component of the cross product: positive when b turns from the x axis towards the y axis
// relative to a, so (1, 0) and (0, 1) give 1. Parallel vectors give 0.
double cross(const cv::Point2d& a, const cv::Point2d& b) {
    return a.x * b.y - a.y * b.x;
}

// Sums the straight steps between neighbouring points; an empty path or a single point has length
// 0.
double pathLength(const std::vector<cv::Point2d>& path) {
    double length = 0.0;
    for (std::size_t k = 1; k < path.size(); ++k) {
        length += cv::norm(path[k] - path[k - 1]);
    }
    return length;
}

// Window k-J .. k+J with J = min(h, k, n-1-k), averaged without rounding.
std::vector<cv::Point2d> averagedPath(const std::vector<cv::Point2d>& path, int fps) {
    // At 50 fps h is 10, so a full window holds 21 points. Below 5 fps the integer division gives
    // 0 and the average is the path itself.
    const int h = std::max(0, fps / 5);
    const int n = static_cast<int>(path.size());
    std::vector<cv::Point2d> average;
    for (int k = 0; k < n; ++k) {
        // The window shrinks on both sides alike, so it stays centred on k. With n = 5 and h = 2,
        // J runs 0, 1, 2, 1, 0, and the first and last averaged points equal the raw ones.
        const int J = std::min({h, k, n - 1 - k});
        cv::Point2d sum;
        for (int i = k - J; i <= k + J; ++i) {
            sum += path[i];
        }
        average.push_back(sum / (2.0 * J + 1.0));
    }
    return average;
}

// Mean distance of p[k-1] from the line through average[k-2] and average[k]; from the
// point average[k-2] itself when the two averaged points coincide.
double meanLateralDistance(const std::vector<cv::Point2d>& path,
                           const std::vector<cv::Point2d>& average) {
    const std::size_t n = path.size();
    double A = 0.0;
    for (std::size_t k = 2; k < n; ++k) {
        const cv::Point2d u = path[k - 1] - average[k - 2];
        const cv::Point2d w = average[k] - average[k - 2];
        const double lw = cv::norm(w);
        // |u x w| / |w| is the height of u over the line along w: u = (1, 1) and w = (2, 0) give 2
        // / 2 = 1. The threshold keeps a vanishing w out of the division. Each term is divided by
        // n - 2, the number of terms, so the sum is already the mean.
        A += (lw > 1e-12 ? std::abs(cross(u, w)) / lw : cv::norm(u)) / static_cast<double>(n - 2);
    }
    return A;
}

// X = (C / (2(n-1)) + P / (n-2) + N / (n-2)) / 3 over the sign changes of the turning value.
double beatCross(const std::vector<cv::Point2d>& path) {
    // Needs at least three points, which pathKinematics checks: with two, the divisor n - 2 would
    // be 0.
    const std::size_t n = path.size();
    int C = 0;
    int P = 0;
    int N = 0;
    int prev = 0; // sign of the previous turning value
    for (std::size_t k = 2; k < n; ++k) {
        const cv::Point2d e1 = path[k - 1] - path[k - 2];
        const cv::Point2d e2 = path[k] - path[k - 1];
        const double c = cross(e1, e2);
        // The cross product is |e1| |e2| times the sine of the turn, so the tolerance is relative
        // and does not depend on step length. With a step of length 0 both sides are 0, and <=
        // makes the sign 0.
        const int sign = std::abs(c) <= 1e-9 * cv::norm(e1) * cv::norm(e2) ? 0 : (c > 0 ? 1 : -1);
        if (prev != 0 && sign != 0 && prev != sign) {
            // C counts every change, P those that end positive and N those that end negative,
            // hence C = P + N.
            ++C;
            (sign > 0 ? P : N) += 1;
        }
        // A straight step stores 0 here, so the sequence +, 0, - counts no change: the two signs
        // must follow each other directly.
        prev = sign;
    }
    const double steps = static_cast<double>(n - 1);
    const double terms = static_cast<double>(n - 2);
    // Six points whose turning values run +, -, +, - give C = 3, P = 1 and N = 2, so X = (3 / 10 +
    // 1 / 4 + 2 / 4) / 3 = 0.35.
    return (C / (2.0 * steps) + P / terms + N / terms) / 3.0;
}

// Mean distance of the points from their centroid, a measure of how far a cell spreads. The path
// must not be empty, since its size is a divisor.
double meanDistanceFromCentroid(const std::vector<cv::Point2d>& path) {
    cv::Point2d g;
    for (const cv::Point2d& p : path) {
        g += p;
    }
    g /= static_cast<double>(path.size());
    double E = 0.0;
    for (const cv::Point2d& p : path) {
        E += cv::norm(p - g);
    }
    return E / static_cast<double>(path.size());
}

// A percentage, with 0 standing in when the denominator is 0, as for a path that does not move: 30
// over 60 gives 50.
float ratio(double numerator, double denominator) {
    return denominator == 0.0 ? 0.0f : static_cast<float>(100.0 * numerator / denominator);
}

const char* contrastName(bool darkOnBright) {
    return darkOnBright ? "dark" : "bright";
}

// Compares with displayName, which the writer prints, so reading and writing share one spelling.
// An unknown name gives nullopt, and readCell then refuses the line.
std::optional<MotilityClass> classNamed(const std::string& name) {
    for (const MotilityClass c :
         {MotilityClass::Static, MotilityClass::Low, MotilityClass::Mid, MotilityClass::Rapid}) {
        if (name == displayName(c)) {
            return c;
        }
    }
    return std::nullopt;
}

std::optional<CellKind> kindNamed(const std::string& name) {
    for (const CellKind k :
         {CellKind::Static, CellKind::Straight, CellKind::Sinusoidal, CellKind::Circling}) {
        if (name == kindName(k)) {
            return k;
        }
    }
    return std::nullopt;
}

// Handles one key/value line; false for an unknown key or a value that does not parse, which ends
// the reading of the whole file.
bool readHeader(const std::string& key, std::istringstream& in, GroundTruth& truth) {
    if (key == "video") {
        // Takes the rest of the line, so a video name may contain spaces; std::ws first skips the
        // tab after the key.
        return static_cast<bool>(std::getline(in >> std::ws, truth.video));
    }
    if (key == "contrast") {
        std::string value;
        in >> value;
        truth.darkOnBright = value == "dark";
        return value == "dark" || value == "bright";
    }
    // Maps the integer keys to the members they fill, so that one extraction serves them all.
    const std::map<std::string, int*> numbers{{"width", &truth.width},
                                              {"height", &truth.height},
                                              {"fps", &truth.fps},
                                              {"frames", &truth.frameCount},
                                              {"gridPixels", &truth.gridPixels}};
    if (const auto it = numbers.find(key); it != numbers.end()) {
        return static_cast<bool>(in >> *it->second);
    }
    if (key == "seed") {
        return static_cast<bool>(in >> truth.seed);
    }
    return key == "cells"; // the count follows from the cell lines
}

// Reads the fields in the order writeGroundTruth prints them, and appends the cell only after
// every check has passed.
bool readCell(std::istringstream& in, GroundTruth& truth) {
    Cell cell;
    std::string kind;
    std::string motilityClass;
    MotilityParameters& t = cell.truth;
    if (!(in >> cell.id >> kind >> t.VCL >> t.VAP >> t.VSL >> t.LIN >> t.STR >> t.WOB >> t.ALH >>
          t.BCF >> motilityClass >> cell.cellLength)) {
        return false;
    }
    const auto k = kindNamed(kind);
    const auto c = classNamed(motilityClass);
    // Ids must run 1, 2, 3, ... in file order, because readPosition finds a cell at index id - 1.
    if (!k || !c || cell.id != static_cast<int>(truth.cells.size()) + 1) {
        return false;
    }
    cell.path.kind = *k;
    cell.truthClass = *c;
    // Reserves one centre per frame, so the header's frame count must be known by now. (-1, -1)
    // holds the place until a position line fills it.
    cell.centres.assign(std::max(0, truth.frameCount), cv::Point2d(-1.0, -1.0));
    truth.cells.push_back(std::move(cell));
    return true;
}

// seen[id - 1][frame] marks the positions read so far; a second one is refused.
bool readPosition(std::istringstream& in, GroundTruth& truth,
                  std::vector<std::vector<char>>& seen) {
    int frame = 0;
    int id = 0;
    cv::Point2d p;
    // The order matters: id and frame are checked against their ranges before seen is indexed with
    // them.
    if (!(in >> frame >> id >> p.x >> p.y) || id < 1 || id > static_cast<int>(truth.cells.size()) ||
        frame < 0 || frame >= truth.frameCount || seen[id - 1][frame] != 0) {
        return false;
    }
    truth.cells[id - 1].centres[frame] = p;
    seen[id - 1][frame] = 1;
    return true;
}

} // namespace

MotilityParameters pathKinematics(const std::vector<cv::Point2d>& path, int fps,
                                  float micronsPerPixel, double cellLength,
                                  const ClassLimits& limits) {
    const std::size_t n = path.size();
    // One point spans no time, and n - 1 is a divisor below.
    if (n < 2 || fps <= 0) {
        return {};
    }
    const std::vector<cv::Point2d> average = averagedPath(path, fps);
    // length * mpp * fps / (n - 1)
    const double perPixel = static_cast<double>(micronsPerPixel) * fps / static_cast<double>(n - 1);
    // n points span (n - 1) / fps seconds. At 1 um per pixel and 50 fps, 51 points span one
    // second, so a path of 50 pixels gives 50 um/s.
    const double VCL = pathLength(path) * perPixel;
    const double VAP = pathLength(average) * perPixel;
    const double VSL = cv::norm(path.back() - path.front()) * perPixel;

    MotilityParameters m;
    m.VCL = static_cast<float>(VCL);
    m.VAP = static_cast<float>(VAP);
    m.VSL = static_cast<float>(VSL);
    // The ratios use the double values, before the narrowing to float.
    m.LIN = ratio(VSL, VCL);
    m.STR = ratio(VSL, VAP);
    m.WOB = ratio(VAP, VCL);
    // Both values need a point with a neighbour on either side; shorter paths keep the defaults.
    if (n >= 3) {
        m.ALH = static_cast<float>(micronsPerPixel * meanLateralDistance(path, average));
        m.BCF = static_cast<float>(2.0 * fps * beatCross(path));
    }
    // Either rule discards all the values, not just the speeds. With a cell length of 10 pixels, a
    // path whose points lie on average less than 5 pixels from their centroid counts as
    // stationary, however high its VCL.
    if (m.VCL < limits.staticLimit || meanDistanceFromCentroid(path) < 0.5 * cellLength) {
        return {};
    }
    return m;
}

GroundTruth groundTruthOf(const Sample& sample, const std::string& videoName) {
    GroundTruth truth;
    truth.video = videoName;
    truth.width = sample.options.width;
    truth.height = sample.options.height;
    truth.fps = sample.options.fps;
    truth.frameCount = sample.options.frameCount;
    truth.gridPixels = sample.options.gridPixels;
    truth.darkOnBright = sample.options.darkOnBright;
    truth.seed = sample.options.seed;
    truth.cells = sample.cells;
    return truth;
}

bool writeGroundTruth(const std::string& path, const GroundTruth& truth) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        return false;
    }
    std::fprintf(file, "# kestrin-synth ground truth: exact centres in pixels (pixel centres at "
                       "integer coordinates), true values in um/s, %%, um and Hz\n");
    std::fprintf(file, "video\t%s\nwidth\t%d\nheight\t%d\nfps\t%d\nframes\t%d\ngridPixels\t%d\n",
                 truth.video.c_str(), truth.width, truth.height, truth.fps, truth.frameCount,
                 truth.gridPixels);
    std::fprintf(file, "contrast\t%s\nseed\t%llu\ncells\t%zu\n", contrastName(truth.darkOnBright),
                 static_cast<unsigned long long>(truth.seed), truth.cells.size());
    std::fprintf(file, "# cell\tid\tkind\tVCL\tVAP\tVSL\tLIN\tSTR\tWOB\tALH\tBCF\tclass\tlength\n");
    for (const Cell& c : truth.cells) {
        const MotilityParameters& t = c.truth;
        std::fprintf(file,
                     "cell\t%d\t%s\t%.4f\t%.4f\t%.4f\t%.4f\t%.4f\t%.4f\t%.4f\t%.4f\t%s\t%.3f\n",
                     c.id, kindName(c.path.kind), t.VCL, t.VAP, t.VSL, t.LIN, t.STR, t.WOB, t.ALH,
                     t.BCF, displayName(c.truthClass), c.cellLength);
    }
    std::fprintf(file, "# position\tframe\tid\tx\ty\n");
    for (int k = 0; k < truth.frameCount; ++k) {
        for (const Cell& c : truth.cells) {
            // A cell with fewer centres than frames gets fewer position lines, and readGroundTruth
            // would refuse such a file.
            if (k < static_cast<int>(c.centres.size())) {
                std::fprintf(file, "position\t%d\t%d\t%.4f\t%.4f\n", k, c.id, c.centres[k].x,
                             c.centres[k].y);
            }
        }
    }
    // The error flag has to be read before fclose, after which the stream may not be used.
    const bool written = std::ferror(file) == 0;
    // fclose comes first in the expression, so the file is closed even after a failed write. Its
    // result counts too, because buffered text may reach the disk only now.
    return std::fclose(file) == 0 && written;
}

std::optional<GroundTruth> readGroundTruth(const std::string& path) {
    std::ifstream file(path);
    if (!file) {
        return std::nullopt;
    }
    GroundTruth truth;
    std::vector<std::vector<char>> seen;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream in(line);
        std::string key;
        in >> key;
        bool ok = false;
        if (key == "cell") {
            ok = readCell(in, truth);
            // Adds a row of marks for the new cell and leaves the earlier rows as they are.
            seen.resize(truth.cells.size(), std::vector<char>(std::max(0, truth.frameCount), 0));
        } else if (key == "position") {
            ok = readPosition(in, truth, seen);
        } else {
            // Header lines are refused once a cell has been read, so the frame count cannot change
            // after centres and marks were sized by it.
            ok = truth.cells.empty() && readHeader(key, in, truth);
        }
        if (!ok) {
            return std::nullopt;
        }
    }
    // Every cell needs exactly one position per frame.
    for (const std::vector<char>& frames : seen) {
        // readPosition refuses a repeated position, so a count equal to the frame count means that
        // no frame is missing.
        if (std::count(frames.begin(), frames.end(), 1) != truth.frameCount) {
            return std::nullopt;
        }
    }
    return truth;
}

} // namespace kestrin::synth
