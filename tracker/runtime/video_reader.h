#pragma once

#include "frames.h"
#include "video_source.h"

#include <opencv2/core.hpp>

#include <functional>
#include <new>
#include <string>
#include <vector>

// Reading a video file's frames through FFmpeg as OpenCV's FFmpeg backend reads them (or through
// OpenCV's own MJPEG reader), with what FFmpeg reports while it decodes them (ffmpeg_hooks.h).
namespace kestrin {

// Opens a video file with the FFmpeg backend, or with OpenCV's own MJPEG reader when FFmpeg
// refuses it (or opens a file whose first picture is not of the size its header gives, which
// OpenCV cannot read safely); false (capture closed) when neither opens it or the backend throws.
// Throws VideoModuleMissing when OpenCV's reader would be tried and is not installed.
bool openVideo(VideoSource& capture, const std::string& path);

// Reads width, height, fps and frame count (in that order) from an opened capture,
// truncating each toward zero. A property the backend does not report (or reports as
// NaN) gives 0; values beyond the range of int are clamped. A closed capture gives zeros.
VideoInfo readVideoInfo(VideoSource& capture, const std::string& path);

// A frame as the capture decoded it, and whether FFmpeg reported errors while decoding it (a
// broken frame it concealed, or broken ones before it that it dropped).
struct DecodedFrame {
    cv::Mat frame; // empty at the end of the video, on a read failure, or for otherSize
    bool damaged = false;
    // FFmpeg decoded a picture of another size than the stream's header gives (a damaged
    // stream): it is not converted, since OpenCV would fill the frame from memory outside it.
    bool otherSize = false;
};
// A backend that throws counts as a read failure, except when it ran out of memory: that
// throws DecoderOutOfMemory, so that a run is never cut short by it unnoticed.
DecodedFrame decodeNextFrame(VideoSource& capture);

struct DecoderOutOfMemory : std::bad_alloc {
    const char* what() const noexcept override { return "out of memory while decoding the video"; }
};

// The next decoded frame, or an empty matrix at the end of the video or on a read failure, as
// decodeNextFrame decodes it.
cv::Mat readNextFrame(VideoSource& capture);

// Moves the capture to `frame` (a negative one counts as 0); a backend that cannot seek stays
// where it was.
void seekToFrame(VideoSource& capture, int frame);

// Seeks to initialFrame (a negative one counts as 0) and returns up to kMaxStoredFrames
// frames, each as storedFrameOf keeps it, with pixels of its own. The run ends early, without a
// report, at: a closed capture, the end of the video (an initial frame at or past the end gives no
// frames), a frame that fails to decode, a frame of any other type, or a frame whose size differs
// from the first stored frame, or one decoded at another size than `codedSizes` (listed from
// the initial frame on, when known) says it was coded at, or a picture that FFmpeg decoded at
// another size than the stream's (DecodedFrame::otherSize). progress, when set, is called after
// each stored frame with its index.
//
// damage, when given, is set to what FFmpeg reported while the run was read.
struct DecodeDamage {
    std::vector<int> frames;    // of the run, whose decoding reported errors; ascending
    bool endedOnDamage = false; // the run ended at a frame that reported errors
    // The run ended at a picture coded at another size than the stream's (DecodedFrame).
    bool endedOnOtherSize = false;

    bool any() const { return endedOnDamage || endedOnOtherSize || !frames.empty(); }
    bool operator==(const DecodeDamage& other) const {
        return frames == other.frames && endedOnDamage == other.endedOnDamage &&
               endedOnOtherSize == other.endedOnOtherSize;
    }
};
std::vector<cv::Mat> readFrames(VideoSource& capture, int initialFrame,
                                const std::function<void(int frame)>& progress = {},
                                const std::vector<cv::Size>& codedSizes = {},
                                DecodeDamage* damage = nullptr);

} // namespace kestrin
