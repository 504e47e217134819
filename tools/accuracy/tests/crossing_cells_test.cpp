// Cells of the generator that touch and cross, tracked with both methods and matched to their
// true paths: the precise method keeps one track per cell through contact.
#include "synth.h"
#include "track_matching.h"
#include "tracking.h"
#include "tracking_threads.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestrin::accuracy {
namespace {

struct Score {
    double tracksPerCell = 0.0;
    double idf1 = 0.0;
};

Score scoreOf(const synth::Sample& sample, const std::vector<cv::Mat>& frames,
              MeasurementMethod method) {
    SettingsChoices choices;
    choices.gridPixels = sample.options.gridPixels;
    choices.method = method;
    TrackerSettings settings = settingsFromChoices(choices);
    settings.roi = {0, 0, sample.options.width - 1, sample.options.height - 1};
    VideoInfo video;
    video.width = sample.options.width;
    video.height = sample.options.height;
    video.fps = sample.options.fps;
    video.frameCount = sample.options.frameCount;
    const TrackingResult result = trackCells(frames, settings, video, {}, 1);
    std::vector<TruePath> cells;
    for (const synth::Cell& cell : sample.cells)
        cells.push_back({cell.centres});
    std::vector<MeasuredTrack> tracks;
    for (const Track& track : result.tracks) {
        MeasuredTrack m;
        m.firstFrame = track.firstFrame;
        for (const cv::Point2f& p : track.exactPositions)
            m.positions.emplace_back(p.x, p.y);
        tracks.push_back(std::move(m));
    }
    const TrackMatching matching = matchTracks(cells, tracks, 5.0);
    return {static_cast<double>(matching.followingTracks) / std::max(matching.cellsFound, 1),
            matching.idf1};
}

// 40 cells at 320 x 240 (as 160 at 640 x 480) with no separation: many touch and cross in 60 frames
// at 50 fps.
TEST(CrossingCells, PreciseMethodKeepsOneTrackPerCellThroughContact) {
    synth::SampleOptions o;
    o.width = 320;
    o.height = 240;
    o.fps = 50;
    o.frameCount = 60;
    o.gridPixels = 200;
    o.cellCount = 40;
    o.minSeparation = 0.0;
    o.seed = 3;
    const synth::Sample sample = synth::generateSample(o);
    ASSERT_GE(sample.cells.size(), 35u);
    const std::vector<cv::Mat> frames = synth::renderFrames(sample);
    const Score standard = scoreOf(sample, frames, MeasurementMethod::Standard);
    const Score precise = scoreOf(sample, frames, MeasurementMethod::Precise);
    // The standard method breaks tracks where cells touch; the precise method splits the shared
    // blobs and joins the ends to the later starts (seeds 1-6 give 1.23-1.38 and 1.00-1.03
    // tracks per cell, IDF1 0.66-0.83 and 0.87-0.93).
    EXPECT_GT(standard.tracksPerCell, 1.15);
    EXPECT_LE(precise.tracksPerCell, 1.05);
    EXPECT_GE(precise.idf1, 0.85);
    EXPECT_GT(precise.idf1, standard.idf1 + 0.05);
}

} // namespace
} // namespace kestrin::accuracy
