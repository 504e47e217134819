/*
 * Turns a finished analysis into result files whose names derive from the video's path, and
 * publishes them together as one set. saveResults creates the FileSet, addResultFiles fills it,
 * and publish() reports what could not be replaced. The annotated video is started first and
 * collected last, so its encoding can overlap the making of the report, data, map, track table and
 * analysis record. The other functions work out file names, decide which stored frames a save
 * needs and recognise an annotated video by its name.
 */
#include "save_results.h"

#include "analysis_record.h"
#include "annotated_video.h"
#include "bmp_image.h"
#include "executor.h"
#include "motility_data_file.h"
#include "motility_report.h"
#include "text_format.h"
#include "track_table.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

namespace kestrin {
namespace {

const char* const kAnnotatedVideoSuffix = "Tracking.avi";

std::string reportOf(const SaveInput& in) {
    const ReportInput report{in.measurement.trackParameters,
                             in.measurement.trackClasses,
                             in.measurement.summary,
                             in.settings,
                             in.video,
                             in.meanDetectionsPerFrame};
    return formatMotilityReport(report);
}

// Encoded in memory and written by the checked writer: the image codec's own file output
// does not report a full disk.
void addMap(common::FileSet& set, const std::string& path, const SaveInput& in) {
    std::vector<uchar> bmp;
    if (!in.frames.empty()) {
        const cv::Mat map = drawTrajectoryMap(in.frames.back(), in.tracks,
                                              in.measurement.trackParameters, in.overlay.limits);
        bmp = bmpImage(map);
    }
    // Empty when there are no stored frames or when the encoding gave no bytes; either way the set
    // is told that the map failed, so the loss is not silent.
    if (bmp.empty()) {
        set.addFailed(path);
        return;
    }
    // Written from the encoder's buffer: a string copy would be another frame's worth.
    set.add(path, reinterpret_cast<const char*>(bmp.data()), bmp.size());
}

// The annotated video, by far the largest file, encoded into the set's private folder while the
// calling thread makes and writes the other files of the set (on that thread when
// `in.parallel` is off, at finish()).
class VideoEncoding {
public:
    VideoEncoding(const std::string& path, const SaveInput& in, common::FileSet& set)
        : path_(path),
          file_(set.encoderFileFor(path)), video_{in.frames,
                                                  in.frameContours,
                                                  in.tracks,
                                                  in.measurement.trackParameters,
                                                  in.overlay,
                                                  cv::Size(in.video.width, in.video.height),
                                                  in.video.fps},
          parallel_(in.parallel), threads_(in.threads) {
        // Without a file to encode into no task is started; encoding_ then stays invalid and
        // finish() reports the video as incomplete.
        if (file_.empty())
            return;
        // The task captures `this`, so it may start only here, once the members it reads are
        // initialised. An empty return from the encoder counts as success.
        encoding_ = common::startTask(
            parallel_ ? common::Start::OnThread : common::Start::WhenAsked,
            [this] { return encodeAnnotatedVideo(file_, video_, parallel_, threads_).empty(); });
    }
    ~VideoEncoding() {
        // Waits for an encoding that runs; one put off and never asked for is dropped.
        encoding_ = {};
        // Until addTo() has run, for example when an exception cuts the save short, the half-made
        // file belongs to this object and is deleted here. The wait above comes first so that the
        // encoder is no longer writing to it.
        if (!handedOver_ && !file_.empty())
            std::remove(file_.c_str());
    }
    // The running task holds a pointer to this object, so it must stay at one address; deleting
    // the copies also rules out moves.
    VideoEncoding(const VideoEncoding&) = delete;
    VideoEncoding& operator=(const VideoEncoding&) = delete;

    // Its place in the set, while it may still be encoding.
    void addTo(common::FileSet& set) {
        set.addEncoderFile(path_, file_);
        handedOver_ = true;
    }
    // Waits for the encoder and tells the set whether the file is complete.
    void finish(common::FileSet& set) { set.encoded(path_, encoding_.valid() && encoding_.get()); }

private:
    std::string path_;
    std::string file_;
    AnnotatedVideoInput video_;
    bool parallel_;
    unsigned threads_;
    common::Task<bool> encoding_;
    bool handedOver_ = false;
};

std::string fileNameOf(const std::string& path) {
    // "/data/run.avi" gives "run.avi"; a path without a slash is returned whole.
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The names of the set's files, without their folder: those of the save that are written,
// then the caller's.
std::vector<std::string> filesOfSet(const SaveInput& in, const ResultFileNames& names) {
    std::vector<std::string> files;
    for (const ResultFile file : allResultFiles())
        if (in.files.has(file))
            files.push_back(fileNameOf(resultFileName(names, file)));
    for (const std::string& other : in.otherFiles)
        files.push_back(fileNameOf(other));
    return files;
}

std::string analysisRecordOf(const SaveInput& in, const ResultFileNames& names) {
    const std::string& input = analysedVideoPath(in);
    // A digest supplied by the caller is used as it is; otherwise the input video is read here to
    // compute it.
    AnalysisRecord record{in.program,
                          input,
                          in.video,
                          in.settings,
                          static_cast<int>(in.frames.size()),
                          in.measurement,
                          in.inputDigest ? in.inputDigest : common::sha256OfFile(input),
                          common::isoUtcNow()};
    // The list follows the choice of files, so the analysis record names itself too when it is
    // among them.
    record.files = filesOfSet(in, names);
    return formatAnalysisRecord(record);
}

} // namespace

// Returns a reference into `in` or the VideoInfo it refers to, so neither may be a temporary that
// ends before the result is used.
const std::string& analysedVideoPath(const SaveInput& in) {
    return in.inputPath.empty() ? in.video.path : in.inputPath;
}

// The values follow the member order of ResultFileNames, which differs from the order of
// ResultFile. The video's extension stays: "run.avi" gives "run.aviTracking.avi".
ResultFileNames resultFileNames(const std::string& videoPath) {
    return {videoPath + "MotilityResults.xls", videoPath + "TrajectoriesMap.bmp",
            videoPath + kAnnotatedVideoSuffix, videoPath + "MotilityData.dat",
            videoPath + "Tracks.csv",          videoPath + "Analysis.json"};
}

// Folder "/out" and video "/data/run.avi" give "/out/run.avi", to which resultFileNames then
// appends its suffixes.
std::string resultBaseIn(const std::string& folder, const std::string& videoPath) {
    return (std::filesystem::path(folder) / std::filesystem::path(videoPath).filename()).string();
}

// "run.MP4Tracking.avi" leaves "run.MP4" once the suffix is cut, and ".mp4" is accepted;
// "CellTracking.avi" leaves "Cell", which has no extension, and is refused.
bool isAnnotatedVideoName(const std::string& fileName) {
    const std::size_t suffix = std::strlen(kAnnotatedVideoSuffix);
    // The length test comes first because the unsigned subtraction after it would wrap for a
    // shorter name.
    if (fileName.size() <= suffix ||
        fileName.compare(fileName.size() - suffix, suffix, kAnnotatedVideoSuffix) != 0)
        return false;
    const std::string source = fileName.substr(0, fileName.size() - suffix);
    const std::size_t dot = source.rfind('.');
    // A slash after the last dot means that the dot belongs to a folder name, not to an extension.
    if (dot == std::string::npos || source.find('/', dot) != std::string::npos)
        return false;
    std::string extension = source.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".avi" || extension == ".mp4" || extension == ".mov" || extension == ".mpg";
}

// The values follow the member order of SaveInput; the members after the overlay keep their
// defaults, so every file is chosen and the digest is left unset.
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

// The video is tested first because it needs every frame, which includes the last one that the map
// is drawn on.
FramesKept framesDrawnBy(const ResultFileChoice& files, bool sampleReport) {
    if (files.has(ResultFile::Video))
        return FramesKept::All;
    if (files.has(ResultFile::Map) || sampleReport)
        return FramesKept::Last;
    return FramesKept::None;
}

// Removal, the record's file list and the search for existing files all loop over this list, so a
// new ResultFile must be added here as well as to resultFileName and kAll.
const std::vector<ResultFile>& allResultFiles() {
    static const std::vector<ResultFile> files = {ResultFile::Report, ResultFile::Data,
                                                  ResultFile::Map,    ResultFile::Video,
                                                  ResultFile::Tracks, ResultFile::Analysis};
    return files;
}

const std::string& resultFileName(const ResultFileNames& names, ResultFile file) {
    switch (file) {
    case ResultFile::Report:
        return names.report;
    case ResultFile::Data:
        return names.data;
    case ResultFile::Map:
        return names.map;
    case ResultFile::Video:
        return names.video;
    case ResultFile::Tracks:
        return names.tracks;
    case ResultFile::Analysis:
        break;
    }
    return names.analysis;
}

std::vector<std::string> existingResultFiles(const std::string& base) {
    const ResultFileNames names = resultFileNames(base);
    std::vector<std::string> existing;
    for (const ResultFile file : allResultFiles()) {
        std::error_code code;
        // symlink_status does not follow links, so a link whose target is gone still counts. With
        // the error code a failed lookup does not throw.
        if (std::filesystem::exists(
                std::filesystem::symlink_status(resultFileName(names, file), code)))
            existing.push_back(resultFileName(names, file));
    }
    return existing;
}

void addResultFiles(common::FileSet& set, const SaveInput& input) {
    const ResultFileNames names = resultFileNames(input.video.path);
    const ResultFileChoice& chosen = input.files;
    std::optional<VideoEncoding> video;
    // Started before the other files are made so that the work can overlap. The object is built in
    // place because it cannot be copied.
    if (chosen.has(ResultFile::Video))
        video.emplace(names.video, input, set);
    for (const ResultFile file : allResultFiles())
        if (!chosen.has(file))
            set.remove(resultFileName(names, file));
    if (chosen.has(ResultFile::Report))
        set.add(names.report, reportOf(input));
    if (chosen.has(ResultFile::Data))
        set.add(names.data,
                formatMotilityData(input.measurement.trackParameters, input.settings.method));
    if (chosen.has(ResultFile::Map))
        addMap(set, names.map, input);
    // Registered here, possibly still encoding, to keep the video's place between the map and the
    // track table.
    if (video)
        video->addTo(set);
    if (chosen.has(ResultFile::Tracks))
        set.add(names.tracks, formatTrackTable(input.tracks, input.measurement, input.video.fps));
    if (chosen.has(ResultFile::Analysis))
        set.add(names.analysis, analysisRecordOf(input, names));
    // Must come after addTo(). With `parallel` off, the encoding itself runs in this call.
    if (video)
        video->finish(set);
}

std::vector<std::string> saveResults(const SaveInput& input) {
    // With an empty path the names would be bare suffixes, and the files would land in the working
    // directory. The empty result looks the same as a full success.
    if (input.video.path.empty())
        return {};
    common::FileSet set;
    addResultFiles(set, input);
    return set.publish();
}

} // namespace kestrin
