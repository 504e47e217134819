#pragma once

#include "classification.h"
#include "kinematics.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <string>
#include <vector>

// Synthetic motility samples: cells with known sub-pixel paths drawn as small elliptic
// blobs on an uneven, noisy background, with the kinematics of each exact path.
namespace kestrin::synth {

enum class CellKind { Static, Straight, Sinusoidal, Circling };

// "Static", "Straight", "Sinusoidal" or "Circling".
const char* kindName(CellKind kind);

// The motion law of one cell, in pixels and frames; frame k is k / fps seconds after the
// first frame.
struct CellPath {
    CellKind kind = CellKind::Static;
    cv::Point2d origin;         // start point; the circle's centre for Circling
    double heading = 0.0;       // direction of travel (radians); start angle for Circling
    double speed = 0.0;         // pixels per frame along the heading or the circle
    double amplitude = 0.0;     // lateral amplitude of a Sinusoidal cell, pixels
    double beatFrequency = 0.0; // lateral frequency of a Sinusoidal cell, Hz
    double phase = 0.0;         // lateral phase at frame 0, radians
    double radius = 0.0;        // circle radius of a Circling cell, pixels
    int turn = 1;               // +1 or -1: sense of rotation of a Circling cell
};

// The exact centre at frame k.
cv::Point2d positionAt(const CellPath& path, int frame, int fps);

// Orientation of the cell's long axis at frame k, radians.
double orientationAt(const CellPath& path, int frame, int fps);

struct Cell {
    int id = 0; // 1-based, in generation order
    CellPath path;
    double semiMajor = 4.5; // pixels
    double semiMinor = 3.0;
    double contrast = 110.0;          // grey levels above (or below) the background
    std::vector<cv::Point2d> centres; // exact centre per frame
    double cellLength = 0.0;          // 2 semiMajor + 1, the length estimate of one cell
    MotilityParameters truth;         // kinematics of the exact path
    MotilityClass truthClass = MotilityClass::Static;
};

struct SampleOptions {
    int width = 640;
    int height = 480;
    int fps = 25;
    int frameCount = 100;
    int gridPixels = 120; // pixel length of the 0.1 mm grid: micronsPerPixel = 100 / gridPixels
    int cellCount = 20;
    std::uint64_t seed = 1;
    double noiseSigma = 3.0;      // grey levels
    bool darkOnBright = false;    // dark cells on a bright background
    double minSeparation = 45.0;  // pixels between any two cells in every frame
    double margin = 16.0;         // pixels between every centre and the frame border
    bool avoidClassLimits = true; // no cell whose true VCL lies within 15 % of a class limit
    double headScale = 1.0;       // factor on both semi-axes, for heads of another pixel size
    // Objects that are not cells, placed anywhere (over cells too), from a seed of their own
    // so that the cells are the same with and without them; their sizes scale with headScale.
    int halos = 0;  // out-of-focus cells: bright rings of radius 6-10 px drifting slowly
    int debris = 0; // still debris: one to three overlapping ellipses, 5-14 px semi-axes
    int specks = 0; // still specks of 0.8-1.4 px radius, bright or dark
    // Objects of the other contrast in the bright halo that phase contrast puts around them:
    int darkDebris = 0; // still phase-dark debris: a dark ellipse of 3-7 px in a bright halo
    int outOfFocus = 0; // out-of-focus cells: a dim dark disc of 4-7 px in a bright halo,
                        // drifting slowly
};

// A dark body (DarkDebris, OutOfFocus) and its bright halo (HaloOfDark) are separate entries.
enum class DistractorKind { Halo, Debris, Speck, DarkDebris, OutOfFocus, HaloOfDark };

// One object that is not a cell: an ellipse (or, for a halo, a ring of that radius and
// width) at centre + frame * drift, of the given contrast (negative: darker than the ground).
struct Distractor {
    DistractorKind kind = DistractorKind::Speck;
    cv::Point2d centre;
    cv::Point2d drift; // pixels per frame
    double semiMajor = 1.0;
    double semiMinor = 1.0;
    double angle = 0.0;     // radians
    double ringWidth = 0.0; // of a halo, pixels
    double contrast = 0.0;  // grey levels
};

struct Sample {
    SampleOptions options;
    std::vector<Cell> cells;
    // Halos, then debris, specks, phase-dark debris and out-of-focus cells, each dark body
    // followed by its halo.
    std::vector<Distractor> distractors;
};

// Lays out up to options.cellCount well-separated cells, cycling through the kinds
// Static, Straight, Sinusoidal, Circling and the speed bands Low, Mid, Rapid. A cell that
// finds no free place is left out, so the result may hold fewer cells. Then the halos, debris
// and specks of the options. Same options, same sample.
Sample generateSample(const SampleOptions& options);

// Frame k of the sample as an 8-bit, 3-channel (BGR, equal channels) image; an empty
// matrix for a frame outside 0 .. frameCount-1.
cv::Mat renderFrame(const Sample& sample, int frame);

// All frames, 0 .. frameCount-1.
std::vector<cv::Mat> renderFrames(const Sample& sample);

enum class Codec { FFV1, MJPG };

// Writes the frames as an AVI file at sample.options.fps: FFV1 is lossless, MJPG small.
// Returns false when the writer cannot be opened (unknown folder, codec not available).
bool writeVideo(const std::string& path, const std::vector<cv::Mat>& frames, int fps, Codec codec);

// Renders and writes the sample's frames one at a time, so a long sample needs the memory
// of one frame only. Returns false as writeVideo does.
bool writeSampleVideo(const std::string& path, const Sample& sample, Codec codec);

} // namespace kestrin::synth
