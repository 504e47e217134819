#pragma once

#include "atomic_file.h"

#include "classification.h"
#include "frames.h"
#include "overlays.h"
#include "sha256.h"
#include "tracker_settings.h"
#include "tracking.h"
#include "view_flags.h"

#include <opencv2/core.hpp>

#include <optional>
#include <string>
#include <vector>

namespace kestrin {

// The result files of a video: its full path with a fixed suffix appended.
struct ResultFileNames {
    std::string report;   // ...MotilityResults.xls
    std::string map;      // ...TrajectoriesMap.bmp
    std::string video;    // ...Tracking.avi
    std::string data;     // ...MotilityData.dat
    std::string tracks;   // ...Tracks.csv, the kinematics of every track as a table
    std::string analysis; // ...Analysis.json, how the results were made
};
ResultFileNames resultFileNames(const std::string& videoPath);
// The path whose result file names put a video's results into `folder`: the folder and the
// video's file name.
std::string resultBaseIn(const std::string& folder, const std::string& videoPath);

// Whether a file name (with or without its folder) is an annotated video this program
// wrote: the name of a video (.avi, .mp4, .mov or .mpg, in any case) followed by the
// annotated video's suffix. A video that merely ends in "Tracking.avi" is not one.
bool isAnnotatedVideoName(const std::string& fileName);

// The files of a save, in the order a save writes them; each may be left out.
enum class ResultFile { Report, Data, Map, Video, Tracks, Analysis };

// Which of them a save writes: all of them unless told otherwise, as the window's Save does.
class ResultFileChoice {
public:
    static ResultFileChoice all() { return ResultFileChoice(kAll); }
    static ResultFileChoice none() { return ResultFileChoice(0); }
    bool has(ResultFile file) const { return (bits_ & bit(file)) != 0; }
    bool isAll() const { return bits_ == kAll; }
    ResultFileChoice& add(ResultFile file) {
        bits_ |= bit(file);
        return *this;
    }
    ResultFileChoice& leaveOut(ResultFile file) {
        bits_ &= ~bit(file);
        return *this;
    }
    bool operator==(const ResultFileChoice& other) const { return bits_ == other.bits_; }
    bool operator!=(const ResultFileChoice& other) const { return bits_ != other.bits_; }

private:
    static constexpr unsigned kAll = 0x3f;
    explicit ResultFileChoice(unsigned bits) : bits_(bits) {}
    static unsigned bit(ResultFile file) { return 1u << static_cast<unsigned>(file); }
    unsigned bits_ = kAll;
};

// The stored frames that a save of these files draws over: every one for the annotated video,
// the last for the map of paths (or a sample report beside the save, which shows the map), none
// for files of numbers only.
FramesKept framesDrawnBy(const ResultFileChoice& files, bool sampleReport);

// Every ResultFile, in the order of the enumeration.
const std::vector<ResultFile>& allResultFiles();
// The file's name in `names`.
const std::string& resultFileName(const ResultFileNames& names, ResultFile file);
// Those of the result files at `base` (resultFileNames) that are there already, a link
// counting as there, in the order of allResultFiles().
std::vector<std::string> existingResultFiles(const std::string& base);

struct SaveInput {
    const VideoInfo& video; // path, size and frame rate
    const TrackerSettings& settings;
    const std::vector<cv::Mat>& frames;
    const std::vector<std::vector<Contour>>& frameContours;
    const std::vector<Track>& tracks;
    const Measurement& measurement;
    float meanDetectionsPerFrame = 0.0f;
    OverlayOptions overlay;          // the view's switches, as the annotated video shows them
    std::string program = "Kestrin"; // named in the analysis record
    // The video analysed, when the results go elsewhere than beside it (video.path is then
    // where they go); empty: video.path.
    std::string inputPath{};
    // Whether the annotated video is drawn and encoded on threads of its own while the other
    // files are written; off, everything runs in turn on the calling thread. The files are the
    // same either way.
    bool parallel = true;
    // With `parallel`, the threads that draw and convert the annotated video's frames.
    unsigned threads = 2;
    // The video's size and SHA-256 when the caller has read them already; empty: read at the
    // save, for the analysis record.
    std::optional<common::FileDigest> inputDigest{};
    // The files written; those left out are removed with the set, so that no earlier file of
    // theirs stays beside the new ones.
    ResultFileChoice files = ResultFileChoice::all();
    // Further files of the caller's that are published in the same set, named in the
    // analysis record beside the files of the save.
    std::vector<std::string> otherFiles{};
};

// The video the results were measured on: inputPath, or video.path when it is empty.
const std::string& analysedVideoPath(const SaveInput& in);

// What "Save Results" writes for an analysis: the video, its settings, the stored frames,
// the tracking and its measurement, with the view's switches and selected track deciding
// what the annotated video draws. The input refers to the values given, which must outlive it.
SaveInput saveInputFor(const VideoInfo& video, const TrackerSettings& settings,
                       const std::vector<cv::Mat>& frames, const TrackingResult& tracking,
                       const Measurement& measurement, const ViewFlags& flags, int selectedTrack);

// The report, the data file, the map of paths, the annotated video, the track table and the
// analysis record (with the video's SHA-256, read now) beside the video, added to `set` in
// that order (each written to its temporary file; the video is encoded while the others are
// written, and complete when this returns); those that input.files leaves out are neither
// made nor written, and their earlier files are removed with the set.
void addResultFiles(common::FileSet& set, const SaveInput& input);

// Writes the files of addResultFiles as one set: they replace the earlier files only when
// every one of them was written completely. Returns the names of the files that were not
// replaced, in that order (all of them when any failed before the renames); empty when all
// were written. An empty video path writes nothing and returns nothing.
std::vector<std::string> saveResults(const SaveInput& input);

} // namespace kestrin
