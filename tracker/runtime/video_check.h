#pragma once

#include "frames.h"
#include "video_source.h"

#include <string>

namespace kestrin {

// Whether a video file can be analysed.
enum class VideoCheck {
    Usable,
    Unreadable,       // no backend opens the file
    NoPicture,        // it reports fewer than two frames, or a width or height of one pixel or less
    FrameRateTooHigh, // above kMaxFrameRate frames per second: a broken header, not a camera
    AmbiguousPixels,  // uncompressed 16-bit pixels, which the decoder reads as RGB555 colour
    // Nothing a decoder may be given: the name is checked before any backend opens it.
    NoSuchFile,
    Folder,
    NotRegularFile, // a pipe (on which a decoder would wait forever), a socket or a device
    NoPermission,
    LinkLoop,
    CannotRead,
};

constexpr int kMaxFrameRate = 1000;

// Opens `path` into `capture` and reads its properties into `info`, recorded under
// `infoPath`. Only a regular file is handed to a backend. Anything but Usable leaves
// `capture` closed; `info` is only filled when the file opened.
VideoCheck openForAnalysis(VideoSource& capture, const std::string& path,
                           const std::string& infoPath, VideoInfo& info);

// The message box text the window shows for a refused video; empty for Usable.
std::string videoCheckMessage(VideoCheck check);

// The same reason in the form kestrin-track prints after the file name; empty for Usable.
std::string videoCheckReason(VideoCheck check);

} // namespace kestrin
