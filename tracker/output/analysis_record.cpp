/*
 * Builds the JSON text that documents one analysis: the program and its libraries, the input, the
 * settings, the results and the files written. formatAnalysisRecord joins sections that helper
 * functions return as finished JSON text. Nested text goes in through add and plain strings
 * through text, and the number given to str grows by 2 with each level of nesting. The software
 * section is built once and shared between calls; the other sections are built anew for each
 * record.
 */
#include "analysis_record.h"

#include "build_info.h"
#include "json_writer.h"
#include "who_categories.h"

#include <opencv2/core.hpp>

#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

namespace kestrin {
namespace {

using JsonObject = common::JsonWriter;

std::string inputObject(const AnalysisRecord& r) {
    JsonObject input;
    input.text("path", r.inputPath);
    // The path is written in either case. Without input details both keys remain with null, so a
    // reader finds the same set of keys in every record.
    if (r.input) {
        input.add("size", std::to_string(r.input->size)).text("sha256", r.input->sha256);
    } else {
        input.add("size", "null").add("sha256", "null");
    }
    return input.str(2);
}

// The reported frame rate and the one used are written side by side, so a record shows when they
// differ.
std::string videoObject(const VideoInfo& v) {
    return JsonObject()
        .add("width", v.width)
        .add("height", v.height)
        .add("frame_count", v.frameCount)
        .add("fps_read", v.reportedFps)
        .add("fps_used", v.fps)
        .str(2);
}

// The volume is the whole-frame figure that also appears in the results. Both places narrow it to
// float, so the same volume reads the same in each.
std::string calibrationObject(const AnalysisRecord& r) {
    return JsonObject()
        .add("grid_pixels", r.settings.gridPixels)
        .add("microns_per_pixel", r.settings.micronsPerPixel)
        .add("chamber_depth_um", r.settings.chamberDepth)
        .add("field_volume_nl",
             static_cast<float>(r.measurement.concentrations.wholeFrame.fieldVolume))
        .str(2);
}

std::string settingsObject(const TrackerSettings& s) {
    // The region is formatted first because it goes into the settings as finished JSON. It sits
    // one level deeper than they do, hence 4 here and 2 below.
    const std::string roi = JsonObject()
                                .add("xmin", s.roi.xmin)
                                .add("ymin", s.roi.ymin)
                                .add("xmax", s.roi.xmax)
                                .add("ymax", s.roi.ymax)
                                .str(4);
    // Only the sample text uses text among these settings, since it is a free string that has to
    // be written as a JSON string.
    return JsonObject()
        .add("element_radius", s.elementRadius)
        .add("threshold", s.threshold)
        .flag("invert_contrast", s.invertContrast)
        .add("opening_element_size", s.openingElementSize)
        .add("min_area", s.minArea)
        .add("max_area", s.maxArea)
        .add("search_radius", s.searchRadius)
        .add("track_lives", s.trackLives)
        .add("min_track_length", s.minTrackLength)
        .add("static_limit", s.staticLimit)
        .add("low_limit", s.lowLimit)
        .add("mid_limit", s.midLimit)
        .add("objective", s.objective)
        .add("roi", roi)
        .text("sample_info", s.sampleInfo)
        .str(2);
}

// Both the whole-frame and the region figure pass through here, so they share one layout; counted
// says in words which cells and volume the figure rests on.
std::string concentrationObject(const ConcentrationFigure& c, const std::string& counted) {
    return JsonObject()
        .text("counted", counted)
        .add("cells_per_frame", c.cellsPerFrame)
        .add("field_volume_nl", static_cast<float>(c.fieldVolume)) // computed in float
        .add("m_per_ml", c.concentration)
        .add("low_m_per_ml", c.interval.lower)
        .add("high_m_per_ml", c.interval.upper)
        .str(4);
}

// A share named by its rule: the value (null without tracks) and the rule in words.
std::string shareObject(double percent, bool shares, const std::string& rule) {
    // The flag decides whether the value is kept, whatever percent holds. The 6 fits a share
    // inside percentages, which is inside results.
    return JsonObject().add("pct", shares ? percent : std::nan("")).text("rule", rule).str(6);
}

std::string percentagesObject(const Measurement& m) {
    const SampleSummary& s = m.summary;
    // The WHO shares are worked out here from the progression of each track, while the other
    // shares are read from the stored summary.
    const WhoSummary who = whoSummaryOf(m);
    // One flag from the summary's track count governs both groups of shares, so without tracks all
    // of them become null together.
    const bool shares = s.trackCount > 0;
    const std::string who1s = "WHO (6th edition) by the 1-s progression: ";
    return JsonObject()
        .add("total_motility", shareObject(s.motilePercent, shares, "VCL >= static limit"))
        .add("progressive_str80", shareObject(s.progressivePercent, shares, "STR >= 80 %"))
        .add("static", shareObject(s.staticPercent, shares, "VCL < static limit"))
        .add("low", shareObject(s.lowPercent, shares, "static limit <= VCL < low limit"))
        .add("mid", shareObject(s.midPercent, shares, "low limit <= VCL < mid limit"))
        .add("rapid", shareObject(s.rapidPercent, shares, "VCL >= mid limit"))
        .add("who_rapid_progressive",
             shareObject(who.rapidProgressivePercent, shares, who1s + ">= 25 um"))
        .add("who_slow_progressive",
             shareObject(who.slowProgressivePercent, shares, who1s + "5 to < 25 um"))
        .add("who_non_progressive",
             shareObject(who.nonProgressivePercent, shares,
                         who1s + "< 5 um, moving beside its start-to-end line"))
        .add("who_immotile", shareObject(who.immotilePercent, shares, who1s + "< 5 um, not moving"))
        .add("who_progressive",
             shareObject(who.progressivePercent, shares, "WHO PR = rapid + slow progressive"))
        .add("who_total_motility", shareObject(who.totalMotilityPercent, shares, "WHO PR + NP"))
        .str(4);
}

std::string resultsObject(const Measurement& m) {
    // The first concentration is the summary's single figure; the two objects after it give the
    // whole-frame and region figures with their intervals.
    return JsonObject()
        .add("tracks", m.summary.trackCount)
        .add("concentration_m_per_ml", m.summary.concentration)
        .add("concentration_whole_frame",
             concentrationObject(m.concentrations.wholeFrame,
                                 "cells detected in the whole frame, its volume"))
        .add("concentration_region",
             concentrationObject(m.concentrations.region,
                                 "cells detected in the region of interest, its volume"))
        .add("percentages", percentagesObject(m))
        .str(2);
}

// The versions of OpenCV and of the FFmpeg libraries it reads videos with, as OpenCV reports
// them ("59.37.100"); null for a library it does not use.
std::string softwareObjectOnce() {
    JsonObject software;
    software.text("opencv", CV_VERSION);
    // The build text is fetched once and searched anew for each library, so the order of its lines
    // does not matter.
    const std::string build = cv::getBuildInformation();
    for (const char* library : {"avcodec", "avformat", "avutil", "swscale"}) {
        // The unquoted null stays in place if no line matches, and goes into the record as JSON
        // null instead of a string.
        std::string version = "null";
        std::istringstream lines(build);
        for (std::string line; std::getline(lines, line);) {
            // The colon ties the match to the library's own entry, as in "avcodec: YES
            // (59.37.100)".
            const std::size_t name = line.find(std::string(library) + ":");
            const std::size_t open = line.find("YES (");
            const std::size_t close = line.rfind(')');
            // "YES (" is five characters long, so the version starts at open + 5. Requiring the
            // bracket to lie beyond that point leaves out an empty pair of brackets. The example
            // above yields 59.37.100.
            if (name != std::string::npos && open != std::string::npos && close > open + 5) {
                version = common::jsonString(line.substr(open + 5, close - open - 5));
                break;
            }
        }
        software.add(std::string("ffmpeg_") + library, version);
    }
    return software.str(2);
}

// Read once for the process: OpenCV builds its text on the first call without a lock, and
// saves run on several threads at once.
const std::string& softwareObject() {
    // The language guarantees that a local static is initialised by one thread while others wait,
    // which provides the missing lock. The returned reference stays valid until the process ends.
    static const std::string software = softwareObjectOnce();
    return software;
}

// The arguments the process was started with, one JSON array on one line.
std::string commandLineArray() {
    // On Linux this file holds the arguments one after another, each ended by a zero byte. Where
    // it cannot be opened nothing is read and the result is an empty array.
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), {}};
    std::string array = "[";
    std::size_t start = 0;
    // Each pass takes the bytes up to the next zero and continues after it. An empty argument is
    // kept: the bytes a, 0, 0, b, 0 give "a", "" and "b".
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\0', start);
        // A last argument without a closing zero runs to the end of the data.
        if (end == std::string::npos)
            end = bytes.size();
        // A start of 0 occurs only for the first argument, so it serves as the test for leaving
        // out the comma.
        array += (start == 0 ? "" : ", ") + common::jsonString(bytes.substr(start, end - start));
        start = end + 1;
    }
    return array + "]";
}

std::string filesArray(const std::vector<std::string>& files) {
    std::string array = "[";
    // A length of 1 means that only the opening bracket has been written, so the first name gets
    // no comma. No files give an empty array.
    for (const std::string& file : files)
        array += (array.size() == 1 ? "" : ", ") + common::jsonString(file);
    return array + "]";
}

} // namespace

std::string formatAnalysisRecord(const AnalysisRecord& r) {
    // Keys appear in the record in the order of these calls. The action depends on the program
    // name alone: one name gives the window text and every other name the command-line text. The
    // closing line break is added outside the JSON object.
    return JsonObject()
               .text("program", r.program)
               .text("version", common::programVersion())
               .text("source_commit", common::sourceCommit())
               .text("date", r.date)
               .add("software", softwareObject())
               .add("command_line", commandLineArray())
               .text("action", r.program == "Kestrin" ? "Save Results (window)"
                                                      : "command line (kestrin-track)")
               .add("input", inputObject(r))
               .add("video", videoObject(r.video))
               .add("frames_analysed", r.framesAnalysed)
               .add("initial_frame", r.settings.initialFrame)
               .text("method", methodName(r.settings.method))
               .add("calibration", calibrationObject(r))
               .add("settings", settingsObject(r.settings))
               .add("results", resultsObject(r.measurement))
               .add("files", filesArray(r.files))
               .str(0) +
           "\n";
}

} // namespace kestrin
