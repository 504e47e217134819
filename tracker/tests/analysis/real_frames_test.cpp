// Detection on real phase-contrast frames of human semen (data/visem, see its README for the
// source and licence): each frame repeated as a 10-frame video, counted against the heads the
// annotators boxed (sperm and pinheads; a cluster holds several and is left out).
#include "tracking.h"
#include "tracking_threads.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace kestrin;

struct RealFrame {
    std::string name;
    cv::Mat image;
    int heads = 0; // sperm + pinheads
};

std::vector<RealFrame> realFrames() {
    std::vector<RealFrame> frames;
    std::ifstream counts(std::string(KESTRIN_REAL_FRAMES_DIR) + "/counts.csv");
    std::string line;
    std::getline(counts, line); // header: frame,sperm,clusters,pinheads
    while (std::getline(counts, line)) {
        std::istringstream fields(line);
        RealFrame f;
        std::string sperm, clusters, pinheads;
        std::getline(fields, f.name, ',');
        std::getline(fields, sperm, ',');
        std::getline(fields, clusters, ',');
        std::getline(fields, pinheads, ',');
        f.heads = std::stoi(sperm) + std::stoi(pinheads);
        f.image = cv::imread(std::string(KESTRIN_REAL_FRAMES_DIR) + "/" + f.name + ".png");
        frames.push_back(f);
    }
    return frames;
}

double cellsPerFrame(const cv::Mat& image, MeasurementMethod method, int threshold) {
    SettingsChoices choices;
    choices.gridPixels = 200; // heads of 4-5 um at 8-10 px
    choices.threshold = threshold;
    choices.method = method;
    TrackerSettings settings = settingsFromChoices(choices);
    settings.roi = {0, 0, image.cols - 1, image.rows - 1};
    VideoInfo video;
    video.width = image.cols;
    video.height = image.rows;
    video.fps = 50;
    video.frameCount = 10;
    const std::vector<cv::Mat> frames(10, image);
    return trackCells(frames, settings, video, {}, 1).meanDetectionsPerFrame;
}

TEST(RealFrames, TheFixtureHoldsBothAnnotatedFrames) {
    const std::vector<RealFrame> frames = realFrames();
    ASSERT_EQ(frames.size(), 2u);
    for (const RealFrame& f : frames) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(f.image.size(), cv::Size(640, 480));
        EXPECT_GT(f.heads, 0);
    }
}

// The default settings for both frames (the precise method keeps blobs of a head's core and
// shape, no halo of dark debris, and counts a still blob once): the count stays within a
// quarter of the annotated heads on every frame and within 16 % on average (9 for 8 and 33
// for 28 heads; the standard method counts 16 and 58).
TEST(RealFrames, PreciseCountAtTheDefaultSettingIsWithinAQuarterOfTheHeads) {
    const TrackerSettings defaults;
    double sum = 0.0;
    const std::vector<RealFrame> frames = realFrames();
    for (const RealFrame& f : frames) {
        SCOPED_TRACE(f.name);
        const double cells = cellsPerFrame(f.image, MeasurementMethod::Precise, defaults.threshold);
        const double error = (cells - f.heads) / static_cast<double>(f.heads);
        std::cout << f.name << ": " << cells << " cells for " << f.heads << " heads\n";
        EXPECT_LE(std::abs(error), 0.25);
        sum += std::abs(error);
    }
    ASSERT_FALSE(frames.empty());
    EXPECT_LE(sum / static_cast<double>(frames.size()), 0.16);
}

// Out-of-focus rings, tails and debris edges barely pass the threshold; a head's core rises
// far above it. At the default threshold the precise method keeps fewer of them than the
// standard method, which takes every blob of the right size.
TEST(RealFrames, PreciseMethodCountsFewerHalosAndDebrisThanTheStandard) {
    for (const RealFrame& f : realFrames()) {
        SCOPED_TRACE(f.name);
        EXPECT_LT(cellsPerFrame(f.image, MeasurementMethod::Precise, 20),
                  cellsPerFrame(f.image, MeasurementMethod::Standard, 20));
    }
}

} // namespace
