// A generated video analysed by the tracker's libraries alone (frames, detection, tracking,
// kinematics, classes), held against the generator's ground truth.
#include "classification.h"
#include "ground_truth.h"
#include "synth.h"
#include "tracker_settings.h"
#include "tracking.h"
#include "tracking_threads.h"
#include "video_reader.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace kestrin {
namespace {

using synth::Cell;
using synth::Codec;
using synth::Sample;
using synth::SampleOptions;

// The lists run in parallel: entry t of measurement.parameters describes entry t of
// tracking.tracks. The callers fill in cells, and analyseVideo does not read them, so the truth
// cannot leak into the results. framesRead stays 0 when no video was analysed.
struct Analysis {
    std::vector<Cell> cells; // the truth
    VideoInfo video;
    std::size_t framesRead = 0;
    TrackingResult tracking;
    Measurement measurement;
};

// Reads the video with the tracker's own reader and analyses it with default settings,
// the region of interest being the whole frame.
void analyseVideo(Analysis& a, const std::string& path, bool darkOnBright, int gridPixels) {
    VideoSource capture(path, VideoBackend::Ffmpeg);
    a.video = readVideoInfo(capture, path);
    const std::vector<cv::Mat> frames = readFrames(capture, 0);
    a.framesRead = frames.size();

    TrackerSettings settings = defaultTrackerSettings();
    settings.invertContrast = darkOnBright;
    // Has to precede the read of settings.micronsPerPixel below, so that the scale matches this
    // video's grid.
    setGridPixels(settings, gridPixels);
    // The corners are inclusive, hence the - 1.
    settings.roi = {0, 0, a.video.width - 1, a.video.height - 1};
    a.tracking = trackCells(frames, settings, a.video);

    MeasurementInput input;
    input.calibration.micronsPerPixel = settings.micronsPerPixel;
    input.calibration.fps = a.video.fps;
    // Cell length and detections per frame come from the tracker's result, so the measurement can
    // only follow trackCells.
    input.calibration.meanCellLength = a.tracking.meanCellLength;
    input.width = a.video.width;
    input.height = a.video.height;
    input.chamberDepth = settings.chamberDepth;
    input.meanDetectionsPerFrame = a.tracking.meanDetectionsPerFrame;
    a.measurement = measureTracks(a.tracking.tracks, input);
}

Analysis analyseGenerated(const SampleOptions& options, Codec codec) {
    Analysis a;
    const Sample sample = synth::generateSample(options);
    a.cells = sample.cells;
    const kestrin::testing::TempDir dir;
    const std::string path = dir.file("sample.avi");
    // If writing fails, everything but the cells stays empty, and the calling test stops at its
    // check of framesRead. dir stays in scope until the video has been read.
    if (synth::writeVideo(path, synth::renderFrames(sample), options.fps, codec)) {
        analyseVideo(a, path, options.darkOnBright, options.gridPixels);
    }
    return a;
}

// Mean distance in pixels between a track's positions and a cell's exact centres in the
// same frames.
double meanDistance(const Track& track, const Cell& cell) {
    double sum = 0.0;
    for (std::size_t k = 0; k < track.positions.size(); ++k) {
        const std::size_t frame = track.firstFrame + k;
        // Position k belongs to frame firstFrame + k. A track that runs beyond the cell's known
        // centres gets 1e9, far above the cut-off in matchTracks, and so cannot match that cell.
        // An empty track gets the same value below, which also avoids 0 / 0.
        if (frame >= cell.centres.size()) {
            return 1e9;
        }
        sum += cv::norm(cv::Point2d(track.positions[k]) - cell.centres[frame]);
    }
    return track.positions.empty() ? 1e9 : sum / track.positions.size();
}

// The cell each track follows (index into the cells), or -1 when it follows none.
std::vector<int> matchTracks(const Analysis& a) {
    std::vector<int> match;
    for (const Track& track : a.tracking.tracks) {
        int best = -1;
        // Serves as both cut-off and running minimum: a cell must come closer than 2.5 px to match
        // at all, and closer than the best so far to replace it, so ties keep the earlier cell.
        // Two tracks may pick the same cell; expectMatchesTruth detects that.
        double bestDistance = 2.5; // pixels; truncated vertex means are within about 1
        for (std::size_t c = 0; c < a.cells.size(); ++c) {
            const double d = meanDistance(track, a.cells[c]);
            if (d < bestDistance) {
                bestDistance = d;
                best = static_cast<int>(c);
            }
        }
        match.push_back(best);
    }
    return match;
}

bool nearClassLimit(float VCL) {
    // Within 15 % of a limit, a small measuring error can move a cell into the neighbouring class.
    // For a limit of 45 the band is 38.25 to 51.75 um/s.
    const ClassLimits limits;
    for (const float limit : {limits.staticLimit, limits.lowLimit, limits.midLimit}) {
        if (std::abs(VCL - limit) <= 0.15f * limit) {
            return true;
        }
    }
    return false;
}

// Worst and median of the errors of one parameter, printed for the record.
class ErrorTable {
public:
    void add(const std::string& name, double error) { errors_[name].push_back(std::abs(error)); }

    void print(const std::string& title) const {
        std::printf("%s\n", title.c_str());
        // Each entry is copied, so the sort works inside a const method and leaves the stored
        // errors in their order.
        for (auto [name, values] : errors_) {
            std::sort(values.begin(), values.end());
            const std::size_t n = values.size();
            // After sorting, six values give the mean of the third and fourth, and seven give the
            // fourth. An entry exists only once add has stored a value, so n is at least 1.
            const double median =
                n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
            std::printf("  %-22s cells %2zu  median %8.3f  worst %8.3f\n", name.c_str(), n, median,
                        values.back());
        }
    }

private:
    std::map<std::string, std::vector<double>> errors_;
};

struct Case {
    const char* name;
    bool darkOnBright;
    Codec codec;
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// Case to be used for printing the parameter.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class EndToEnd : public ::testing::TestWithParam<Case> {};

// Every cell tracked once over the whole run, nothing else tracked, and the measured
// values against the true ones within the stated tolerances. The errors are printed.
void expectMatchesTruth(const Analysis& a, const std::string& title) {
    const int frames = static_cast<int>(a.framesRead);
    const int cells = static_cast<int>(a.cells.size());
    EXPECT_NEAR(a.tracking.meanDetectionsPerFrame, cells, 1e-3);
    // A failed ASSERT leaves this function only; the calling test goes on with its next statement.
    // With equal numbers of tracks and cells, the later check that each cell has exactly one track
    // makes the matching one to one.
    ASSERT_EQ(a.tracking.tracks.size(), a.cells.size()) << "spurious or broken tracks";
    const std::vector<int> match = matchTracks(a);
    std::vector<int> tracksOfCell(a.cells.size(), 0);
    ErrorTable errors;
    std::map<MotilityClass, int> trueCounts;
    for (std::size_t t = 0; t < match.size(); ++t) {
        const Track& track = a.tracking.tracks[t];
        SCOPED_TRACE("track " + std::to_string(track.label));
        // Keeps the -1 of an unmatched track from being used as an index below.
        ASSERT_GE(match[t], 0) << "follows no cell";
        const Cell& cell = a.cells[match[t]];
        SCOPED_TRACE("cell " + std::to_string(cell.id) + " " + synth::kindName(cell.path.kind));
        tracksOfCell[match[t]] += 1;
        trueCounts[cell.truthClass] += 1;
        EXPECT_EQ(track.firstFrame, 0);
        EXPECT_EQ(track.lastFrame, frames - 1);
        EXPECT_EQ(static_cast<int>(track.positions.size()), frames);

        const MotilityParameters& m = a.measurement.parameters[t];
        const MotilityParameters& truth = cell.truth;
        if (!nearClassLimit(truth.VCL)) {
            EXPECT_EQ(displayName(a.measurement.trackClasses[t]), displayName(cell.truthClass))
                << "VCL " << m.VCL << " true " << truth.VCL;
        }
        // A relative error means little when the true value is near zero, so this check and the
        // VCL one apply only above a floor. A true VSL of 100 allows 95 to 105.
        if (truth.VSL > 20.0f) {
            EXPECT_NEAR(m.VSL, truth.VSL, 0.05 * truth.VSL);
            errors.add("VSL (%, true > 20)", 100.0 * (m.VSL - truth.VSL) / truth.VSL);
        }
        if (truth.VCL > 40.0f) {
            EXPECT_NEAR(m.VCL, truth.VCL, 0.10 * truth.VCL);
            errors.add("VCL (%, true > 40)", 100.0 * (m.VCL - truth.VCL) / truth.VCL);
        }
        // These errors only feed the printed table and cannot fail the test. LIN, STR and WOB are
        // already percentages, so their errors are plain differences.
        if (cell.truthClass != MotilityClass::Static) {
            errors.add("VCL (%, all motile)", 100.0 * (m.VCL - truth.VCL) / truth.VCL);
            errors.add("VAP (%, all motile)", 100.0 * (m.VAP - truth.VAP) / truth.VAP);
            errors.add("LIN (points)", m.LIN - truth.LIN);
            errors.add("STR (points)", m.STR - truth.STR);
            errors.add("WOB (points)", m.WOB - truth.WOB);
            errors.add("ALH (um)", m.ALH - truth.ALH);
            errors.add("BCF (Hz)", m.BCF - truth.BCF);
        } else {
            // Exactly zero, because measureTracks blanks the parameters of a track below the
            // static limit.
            EXPECT_EQ(m.VCL, 0.0f);
        }
    }
    EXPECT_TRUE(std::all_of(tracksOfCell.begin(), tracksOfCell.end(), [](int n) { return n == 1; }))
        << "a cell with no track or with several";

    const SampleSummary& s = a.measurement.summary;
    // Indexing the map yields 0 for a class that no cell has. The counts also include the cells
    // near a class limit whose own class check was skipped above.
    EXPECT_EQ(s.staticCount, trueCounts[MotilityClass::Static]);
    EXPECT_EQ(s.lowCount, trueCounts[MotilityClass::Low]);
    EXPECT_EQ(s.midCount, trueCounts[MotilityClass::Mid]);
    EXPECT_EQ(s.rapidCount, trueCounts[MotilityClass::Rapid]);
    errors.print("Measured against true values, " + title + ":");
}

TEST_P(EndToEnd, TracksAndMeasuresEveryCellOfAGeneratedVideo) {
    SampleOptions options; // 640 x 480, 25 fps, 100 frames, grid 120 px, 20 cells
    // The three cases share this seed and differ only in contrast and codec, so the same
    // tolerances are put to lossless and lossy video.
    options.seed = 11;
    options.darkOnBright = GetParam().darkOnBright;
    const Analysis a = analyseGenerated(options, GetParam().codec);
    ASSERT_EQ(a.cells.size(), 20u);
    ASSERT_EQ(a.framesRead, 100u);
    ASSERT_EQ(a.video.fps, 25);
    ASSERT_FALSE(a.tracking.tracks.empty()) << "trackCells finds no track in a video of 20 cells";
    expectMatchesTruth(a, GetParam().name);
    // 20 cells in (640 * 100/120) x (480 * 100/120) x 10 um = 2.1333 nL: 9.375 million/mL.
    EXPECT_NEAR(a.measurement.summary.concentration, 9.375, 1e-3);
}

// GoogleTest builds the test names from Case::name, so the names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(GeneratedVideos, EndToEnd,
                         ::testing::Values(Case{"BrightCellsLossless", false, Codec::FFV1},
                                           Case{"DarkCellsLossless", true, Codec::FFV1},
                                           Case{"BrightCellsMjpg", false, Codec::MJPG}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace kestrin

namespace kestrin {
namespace {

// The sample the build writes for first use, read back with its ground-truth file.
TEST(EndToEndSample, ShippedSampleMatchesItsGroundTruth) {
    const std::string folder = KESTRIN_SAMPLE_DIR;
    const std::optional<synth::GroundTruth> truth =
        synth::readGroundTruth(folder + "/sample.truth.txt");
    // Stops here when the truth file cannot be read, before the optional is dereferenced.
    ASSERT_TRUE(truth.has_value());
    Analysis a;
    // The truth file takes the generator's place: cells, video name, contrast and grid size, and
    // the expected frame count and rate all come from it, so no sample settings are repeated here.
    a.cells = truth->cells;
    analyseVideo(a, folder + "/" + truth->video, truth->darkOnBright, truth->gridPixels);
    ASSERT_EQ(static_cast<int>(a.framesRead), truth->frameCount);
    ASSERT_EQ(a.video.fps, truth->fps);
    ASSERT_FALSE(a.tracking.tracks.empty()) << "trackCells finds no track in the sample";
    expectMatchesTruth(a, "the shipped sample");
}

} // namespace
} // namespace kestrin
