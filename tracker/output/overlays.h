#pragma once

#include "classification.h"
#include "detection.h"
#include "tracker_settings.h"
#include "tracking.h"
#include "view_flags.h"

#include <opencv2/core.hpp>

#include <vector>

namespace kestrin {

// Overlay colours, blue-green-red.
const cv::Scalar detectionColour{0, 64, 127};
const cv::Scalar trackOutlineColour{0, 127, 255};
const cv::Scalar labelColour{255, 255, 255};
const cv::Scalar regionColour{0, 0, 0};

// 0 (slow) ... 255 (VCL at or above the mid limit): trunc(255 VCL / midLimit).
int speedShade(float VCL, const ClassLimits& limits);
// The path colour of a track of that speed: (255 - g, 0, g).
cv::Scalar pathColour(float VCL, const ClassLimits& limits);

struct OverlayOptions {
    ViewFlags flags;
    ClassLimits limits;
    int fps = 0;           // one second of path is drawn behind each track
    int selectedTrack = 0; // the only track drawn in individual mode
};

// The options the view and the annotated video draw with: the view's switches, the class
// limits of the settings, the video's frame rate and the selected track.
OverlayOptions overlayOptions(const ViewFlags& flags, const TrackerSettings& settings, int fps,
                              int selectedTrack);

// A BGR copy of `frame` (analysed frame `frameIndex`, BGR or a grey plane) with its detections
// and, for every visible track that has a position in that frame, its outline, recent path and
// label. Tracks beyond the rows of `trackParameters` are not drawn; the frame itself is never
// changed.
cv::Mat drawOverlays(const cv::Mat& frame, const std::vector<Contour>& detections, int frameIndex,
                     const std::vector<Track>& tracks,
                     const std::vector<TrackParameterRow>& trackParameters,
                     const OverlayOptions& options);
// The same drawn into `picture`, which takes a BGR copy of `frame` first: its memory is reused
// when it already has the frame's size and type (a region of a larger picture keeps its
// place in it).
void drawOverlaysInto(cv::Mat& picture, const cv::Mat& frame,
                      const std::vector<Contour>& detections, int frameIndex,
                      const std::vector<Track>& tracks,
                      const std::vector<TrackParameterRow>& trackParameters,
                      const OverlayOptions& options);

// The index of the track a click at `point` (frame pixels) picks in analysed frame
// `frameIndex`: the nearest one within `screenDistance` screen pixels, the frame being shown
// at `screenScale` screen pixels per frame pixel. A drawn track is measured from its body
// (its outline in that frame), its position and the path drawn behind it. In individual mode
// the other tracks, which are not drawn, are measured from their body and position in the
// frame, where the frame itself shows the cell. A track of a class the overview hides is
// not picked. The earlier track wins a tie; -1 when no track is that near.
int trackNear(const std::vector<Track>& tracks,
              const std::vector<TrackParameterRow>& trackParameters, const OverlayOptions& options,
              int frameIndex, cv::Point2d point, double screenDistance, double screenScale);

// The colour that marks the selected track in the view.
const cv::Scalar selectionColour{0, 255, 0};

// Marks the selected track in the overview: a ring around its body in analysed frame
// `frameIndex`, about four screen pixels clear of it and two thick at `screenScale` screen
// pixels per frame pixel. Nothing in individual mode (the track is the only one drawn), for
// a track that is not drawn, or one without a position in that frame.
void drawSelectionMark(cv::Mat& picture, const std::vector<Track>& tracks,
                       const std::vector<TrackParameterRow>& trackParameters,
                       const OverlayOptions& options, int frameIndex, double screenScale);

// The region of interest as four black lines of thickness 1, drawn into `picture`.
void drawRegionOfInterest(cv::Mat& picture, const RegionOfInterest& roi);

// The map of paths: a BGR copy of `lastFrame` with every track's label at its first position
// and its whole path coloured by speed, whatever the view's switches say.
cv::Mat drawTrajectoryMap(const cv::Mat& lastFrame, const std::vector<Track>& tracks,
                          const std::vector<TrackParameterRow>& trackParameters,
                          const ClassLimits& limits);

} // namespace kestrin
