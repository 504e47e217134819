#include "analysis_record.h"

#include "build_info.h"
#include "json_writer.h"

namespace kestrin {
namespace {

using JsonObject = common::JsonWriter;

std::string inputObject(const AnalysisRecord& r) {
    JsonObject input;
    input.text("path", r.inputPath);
    if (r.input) {
        input.add("size", std::to_string(r.input->size)).text("sha256", r.input->sha256);
    } else {
        input.add("size", "null").add("sha256", "null");
    }
    return input.str(2);
}

std::string videoObject(const VideoInfo& v) {
    return JsonObject()
        .add("width", v.width)
        .add("height", v.height)
        .add("frame_count", v.frameCount)
        .add("fps_read", v.reportedFps)
        .add("fps_used", v.fps)
        .str(2);
}

std::string calibrationObject(const AnalysisRecord& r) {
    return JsonObject()
        .add("grid_pixels", r.settings.gridPixels)
        .add("microns_per_pixel", r.settings.micronsPerPixel)
        .add("chamber_depth_um", r.settings.chamberDepth)
        .add("field_volume_nl", r.measurement.summary.fieldVolume)
        .str(2);
}

std::string settingsObject(const TrackerSettings& s) {
    const std::string roi = JsonObject()
                                .add("xmin", s.roi.xmin)
                                .add("ymin", s.roi.ymin)
                                .add("xmax", s.roi.xmax)
                                .add("ymax", s.roi.ymax)
                                .str(4);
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

std::string resultsObject(const Measurement& m) {
    return JsonObject()
        .add("tracks", m.summary.trackCount)
        .add("concentration_m_per_ml", m.summary.concentration)
        .str(2);
}

} // namespace

std::string formatAnalysisRecord(const AnalysisRecord& r) {
    return JsonObject()
               .text("program", r.program)
               .text("version", common::programVersion())
               .text("source_commit", common::sourceCommit())
               .text("date", r.date)
               .add("input", inputObject(r))
               .add("video", videoObject(r.video))
               .add("frames_analysed", r.framesAnalysed)
               .add("initial_frame", r.settings.initialFrame)
               .text("method", methodName(r.settings.method))
               .add("calibration", calibrationObject(r))
               .add("settings", settingsObject(r.settings))
               .add("results", resultsObject(r.measurement))
               .str(0) +
           "\n";
}

} // namespace kestrin
