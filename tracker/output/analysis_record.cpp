#include "analysis_record.h"

#include "build_info.h"
#include "json_string.h"
#include "text_format.h"

#include <cmath>
#include <ctime>
#include <vector>

namespace kestrin {
namespace {

using common::jsonString;

template <typename Number> std::string jsonNumber(Number value) {
    return std::isfinite(value) ? common::shortestDecimal(value) : "null";
}

std::string jsonBool(bool value) {
    return value ? "true" : "false";
}

// Members of one object, each `"name": value`, written at one indentation.
class JsonObject {
public:
    JsonObject& add(const std::string& name, const std::string& value) {
        members_.push_back(jsonString(name) + ": " + value);
        return *this;
    }
    JsonObject& add(const std::string& name, int value) { return add(name, std::to_string(value)); }
    JsonObject& add(const std::string& name, float value) { return add(name, jsonNumber(value)); }
    JsonObject& add(const std::string& name, double value) { return add(name, jsonNumber(value)); }
    JsonObject& text(const std::string& name, const std::string& value) {
        return add(name, jsonString(value));
    }
    std::string str(int indent) const {
        if (members_.empty())
            return "{}";
        const std::string inner(static_cast<std::size_t>(indent + 2), ' ');
        std::string json = "{\n";
        for (std::size_t i = 0; i < members_.size(); ++i)
            json += inner + members_[i] + (i + 1 < members_.size() ? ",\n" : "\n");
        return json + std::string(static_cast<std::size_t>(indent), ' ') + "}";
    }

private:
    std::vector<std::string> members_;
};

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
        .add("invert_contrast", jsonBool(s.invertContrast))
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

std::string isoUtc(long long secondsSinceEpoch) {
    const std::time_t time = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm utc{};
    gmtime_r(&time, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::string isoUtcNow() {
    return isoUtc(static_cast<long long>(std::time(nullptr)));
}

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
