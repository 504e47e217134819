#pragma once

#include "overlays.h"

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace kestrin {

struct AnnotatedVideoInput {
    const std::vector<cv::Mat>& frames;
    const std::vector<std::vector<Contour>>& frameContours; // per frame; missing ones are empty
    const std::vector<Track>& tracks;
    const std::vector<TrackParameterRow>& trackParameters;
    const OverlayOptions& overlay;
    cv::Size frameSize;
    int fps = 0;
};

// The code the video is written with: 0, uncompressed frames.
constexpr int kAnnotatedVideoFourcc = 0;

// The picture size the video is written with. Uncompressed frames are stored as 4:2:0, whose
// sides must be even, and the encoder drops the last column or row of an odd side; so an
// odd side is padded by one black column or row, on the right or at the bottom, and the
// whole frame is kept.
cv::Size annotatedVideoSize(cv::Size frameSize);

// Writes every stored frame with its overlays (no region rectangle) as an AVI at `fps` into
// `file`, a temporary name in a private folder (common::FileSet), then checks it with
// checkWrittenVideo. With `parallel`, the overlays of the next frames are drawn on a second
// thread while a frame is encoded; the file is the same either way. Returns an empty text when
// the video is complete, else why not (no frames, the writer cannot be opened, or the check's
// reason); the file is then left for the caller to remove.
std::string encodeAnnotatedVideo(const std::string& file, const AnnotatedVideoInput& input,
                                 bool parallel = true);

// Whether the video at `path` holds `frames` frames of `size`: its header must count them,
// reading through the file (without converting the pictures) must find exactly them, and the
// first and the last must decode whole at that size. Empty when it does, else why not.
std::string checkWrittenVideo(const std::string& path, int frames, cv::Size size);

// What a written video holds when read back: the frames that decode, counted by reading and
// converting them all (0 when the file does not open), and whether each has the expected size.
struct VideoReadBack {
    int frames = 0;
    bool allOfSize = true;
};
VideoReadBack readBack(const std::string& path, cv::Size expectedSize);

} // namespace kestrin
