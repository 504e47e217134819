/*
 * Checks the JSON text that formatAnalysisRecord produces by searching it for expected fragments
 * instead of comparing the whole document. A fixture fills the video, settings and measurement
 * with known numbers, and its record() joins them with an input digest and a fixed date. A test
 * that needs another value changes the fixture first and calls record() afterwards, since the
 * record is built from the fields as they are at that call.
 */
#include "analysis_record.h"

#include "build_info.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cmath>

namespace kestrin {
namespace {

struct Example {
    // The quotes in the path must come out escaped as \" in the JSON. The rates 29 and 29.97
    // differ so that a swap of fps_used and fps_read would show.
    VideoInfo video{"/data/day 1/s\"1\".avi", 640, 480, 29, 300, 29.97};
    TrackerSettings settings = defaultTrackerSettings();
    Measurement measurement;

    Example() {
        // Both corners belong to the region: 629 - 10 + 1 = 620 pixels wide and 469 - 20 + 1 = 450
        // high.
        settings.roi = {10, 20, 629, 469};
        settings.sampleInfo = "bull 7\nday 2";
        settings.initialFrame = 12;
        measurement.summary.trackCount = 3;
        // Kept different from the whole frame's 2.1333 nl, so the two concentrations can be told
        // apart: 24 / 2.56 = 9.375 here, 24 / 2.1333 = 11.25 for the whole frame.
        measurement.summary.fieldVolume = 2.56f;
        measurement.summary.concentration = 9.375f;
        // 24 cells per frame in the whole frame's 2.1333 nl; 6 in the region's 620 x 450
        // pixels, 1.9375 nl (1.9374998 in single precision).
        measurement.concentrations = sampleConcentrations(24.0f, 640, 480, settings.roi, 6.0,
                                                          settings.micronsPerPixel, 10.0f);
    }
    AnalysisRecord record(std::optional<common::FileDigest> input) const {
        return {"kestrin-track",       video.path, video, settings, 100, measurement, input,
                "2026-12-31T11:30:00Z"};
    }
};

TEST(AnalysisRecord, NamesTheProgramTheInputAndEverySetting) {
    const Example e;
    const std::string json = formatAnalysisRecord(e.record(common::FileDigest{"ab12", 4096}));
    const std::string commit = common::sourceCommit();
    // Each fragment fixes the order, indentation and number format of its own lines, but not its
    // place relative to the other fragments. The fixture sets no progression, so the WHO share is
    // expected as null although trackCount is 3.
    for (const std::string& part :
         {std::string("{\n  \"program\": \"kestrin-track\",\n  \"version\": \"") +
              common::programVersion() + "\",\n  \"source_commit\": \"" + commit + "\",\n" +
              "  \"date\": \"2026-12-31T11:30:00Z\",\n",
          std::string("  \"input\": {\n    \"path\": \"/data/day 1/s\\\"1\\\".avi\",\n"
                      "    \"size\": 4096,\n    \"sha256\": \"ab12\"\n  },\n"),
          std::string("\"fps_read\": 29.97,\n    \"fps_used\": 29\n"),
          std::string("  \"frames_analysed\": 100,\n  \"initial_frame\": 12,\n"
                      "  \"method\": \"standard\",\n"),
          std::string("\"grid_pixels\": 120,\n    \"microns_per_pixel\": 0.8333333,\n"
                      "    \"chamber_depth_um\": 10,\n    \"field_volume_nl\": 2.1333332\n"),
          std::string("\"element_radius\": 5,\n    \"threshold\": 20,\n"
                      "    \"invert_contrast\": false,\n"),
          std::string("\"roi\": {\n      \"xmin\": 10,\n      \"ymin\": 20,\n      \"xmax\": 629,\n"
                      "      \"ymax\": 469\n    },\n    \"sample_info\": \"bull 7\\u000aday 2\"\n"),
          std::string("\"results\": {\n    \"tracks\": 3,\n    \"concentration_m_per_ml\": 9.375,\n"
                      "    \"concentration_whole_frame\": {\n"
                      "      \"counted\": \"cells detected in the whole frame, its volume\",\n"
                      "      \"cells_per_frame\": 24,\n      \"field_volume_nl\": 2.1333332,\n"
                      "      \"m_per_ml\": 11.250000953674316,\n"),
          std::string(
              "\"concentration_region\": {\n"
              "      \"counted\": \"cells detected in the region of interest, its "
              "volume\",\n      \"cells_per_frame\": 6,\n"
              "      \"field_volume_nl\": 1.9374998,\n      \"m_per_ml\": 3.0967745746212096,\n"),
          std::string("\"who_progressive\": {\n        \"pct\": null,\n"
                      "        \"rule\": \"WHO PR = rapid + slow progressive\"\n      },\n"),
          std::string("\"software\": {\n    \"opencv\": \"" CV_VERSION "\",\n"
                      "    \"ffmpeg_avcodec\": "),
          std::string("\"action\": \"command line (kestrin-track)\",\n")}) {
        // A non-fatal check, so one run reports every missing fragment.
        EXPECT_NE(json.find(part), std::string::npos) << part << "\nin\n" << json;
    }
}

TEST(AnalysisRecord, AnUnreadableInputHasNoSizeOrChecksum) {
    Example e;
    // JSON has no NaN, so an unknown frame rate has to appear as null.
    e.video.reportedFps = std::nan("");
    const std::string json = formatAnalysisRecord(e.record(std::nullopt));
    EXPECT_NE(json.find("\"size\": null,\n    \"sha256\": null\n"), std::string::npos) << json;
    EXPECT_NE(json.find("\"fps_read\": null,"), std::string::npos) << json;
}

} // namespace
} // namespace kestrin
