#include "save_results.h"

#include "analysis_record.h"
#include "annotated_video.h"
#include "atomic_file.h"
#include "motility_data_file.h"
#include "motility_report.h"
#include "track_table.h"

#include <opencv2/imgcodecs.hpp>

namespace kestrin {
namespace {

bool writeReport(const std::string& path, const SaveInput& in) {
    const ReportInput report{in.measurement.trackParameters,
                             in.measurement.trackClasses,
                             in.measurement.summary,
                             in.settings,
                             in.video,
                             in.meanDetectionsPerFrame};
    return common::writeFileReplacing(path, formatMotilityReport(report)) ==
           common::FileWriteResult::Ok;
}

// Encoded in memory and written by the checked writer: the image codec's own file output
// does not report a full disk.
bool writeMap(const std::string& path, const SaveInput& in) {
    if (in.frames.empty())
        return false;
    const cv::Mat map = drawTrajectoryMap(in.frames.back(), in.tracks,
                                          in.measurement.trackParameters, in.overlay.limits);
    std::vector<uchar> bmp;
    if (!cv::imencode(".bmp", map, bmp))
        return false;
    // Written from the encoder's buffer: a string copy would be another frame's worth.
    return common::writeFileReplacing(path, reinterpret_cast<const char*>(bmp.data()),
                                      bmp.size()) == common::FileWriteResult::Ok;
}

bool writeVideo(const std::string& path, const SaveInput& in) {
    const AnnotatedVideoInput video{in.frames,   in.frameContours,
                                    in.tracks,   in.measurement.trackParameters,
                                    in.overlay,  cv::Size(in.video.width, in.video.height),
                                    in.video.fps};
    return writeAnnotatedVideo(path, video);
}

bool writeTrackTable(const std::string& path, const SaveInput& in) {
    return common::writeFileReplacing(path,
                                      formatTrackTable(in.tracks, in.measurement, in.video.fps)) ==
           common::FileWriteResult::Ok;
}

bool writeAnalysisRecord(const std::string& path, const SaveInput& in) {
    const std::string& input = in.inputPath.empty() ? in.video.path : in.inputPath;
    const AnalysisRecord record{in.program,
                                input,
                                in.video,
                                in.settings,
                                static_cast<int>(in.frames.size()),
                                in.measurement,
                                common::sha256OfFile(input),
                                isoUtcNow()};
    return common::writeFileReplacing(path, formatAnalysisRecord(record)) ==
           common::FileWriteResult::Ok;
}

} // namespace

ResultFileNames resultFileNames(const std::string& videoPath) {
    return {videoPath + "MotilityResults.xls", videoPath + "TrajectoriesMap.bmp",
            videoPath + "Tracking.avi",        videoPath + "MotilityData.dat",
            videoPath + "Tracks.csv",          videoPath + "Analysis.json"};
}

SaveInput saveInputFor(const VideoInfo& video, const TrackerSettings& settings,
                       const std::vector<cv::Mat>& frames, const TrackingResult& tracking,
                       const Measurement& measurement, const ViewFlags& flags, int selectedTrack) {
    return {video,
            settings,
            frames,
            tracking.frameContours,
            tracking.tracks,
            measurement,
            tracking.meanDetectionsPerFrame,
            overlayOptions(flags, settings, video.fps, selectedTrack)};
}

std::vector<std::string> saveResults(const SaveInput& input) {
    std::vector<std::string> failed;
    if (input.video.path.empty())
        return failed;
    const ResultFileNames names = resultFileNames(input.video.path);
    if (!writeReport(names.report, input))
        failed.push_back(names.report);
    if (!writeMotilityData(names.data, input.measurement.trackParameters, input.settings.method))
        failed.push_back(names.data);
    if (!writeMap(names.map, input))
        failed.push_back(names.map);
    if (!writeVideo(names.video, input))
        failed.push_back(names.video);
    if (!writeTrackTable(names.tracks, input))
        failed.push_back(names.tracks);
    if (!writeAnalysisRecord(names.analysis, input))
        failed.push_back(names.analysis);
    return failed;
}

} // namespace kestrin
