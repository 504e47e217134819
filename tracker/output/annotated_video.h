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
// `file`, a temporary name in a private folder (common::FileSet), with RawVideoWriter, and
// checks it by the writer's results and checkWrittenVideo. With `parallel`, `threads` threads
// (at least one) draw and convert the next frames while a frame is written; off, all of it
// runs in turn on the calling thread. The file is the same either way. Returns an empty text
// when the video is complete, else why not (no frames, the writer cannot be opened, a frame or
// the index could not be written, or the check's reason); the file is then left for the
// caller to remove.
std::string encodeAnnotatedVideo(const std::string& file, const AnnotatedVideoInput& input,
                                 bool parallel = true, unsigned threads = 2);

// Whether the video at `path` holds `frames` frames of `size`: its header must count them, and
// its frames must be there whole at that size. The frames are found through the file's index
// when it lists them all within the file, else by reading the file through, as a reader would.
// Empty when it does, else why not.
std::string checkWrittenVideo(const std::string& path, int frames, cv::Size size);

} // namespace kestrin
