/*
 * Opens a video, sorts it into usable, unreadable or without a picture, and turns that verdict
 * into text, which is empty for a usable video.
 */
#include "video_check.h"

namespace kestrin {
namespace {

const char* const kUnreadableMessage = "Unrecognized file format. Please convert the video file";

} // namespace

// On Unreadable, info keeps the caller's values; on NoPicture it already holds the rejected
// video's figures.
VideoCheck openForAnalysis(cv::VideoCapture& capture, const std::string& path,
                           const std::string& infoPath, VideoInfo& info) {
    if (!openVideo(capture, path))
        return VideoCheck::Unreadable;
    info = readVideoInfo(capture, infoPath);
    // One bad figure is enough: 500 frames at 1 x 480 are rejected, while 2 frames at 2 x 2 pass.
    if (info.frameCount <= 1 || info.width <= 1 || info.height <= 1) {
        capture.release();
        return VideoCheck::NoPicture;
    }
    return VideoCheck::Usable;
}

std::string videoCheckMessage(VideoCheck check) {
    switch (check) {
    case VideoCheck::Usable:
        return {};
    case VideoCheck::Unreadable:
        return kUnreadableMessage;
    case VideoCheck::NoPicture:
        return "The video reports fewer than two frames or no picture size, so it cannot be "
               "analysed";
    }
    // Reached only by a value outside the enumerators, which then reads like Usable.
    return {};
}

// Differs from videoCheckMessage only for NoPicture, where it omits the consequence.
std::string videoCheckReason(VideoCheck check) {
    switch (check) {
    case VideoCheck::Usable:
        return {};
    case VideoCheck::Unreadable:
        return kUnreadableMessage;
    case VideoCheck::NoPicture:
        return "the video reports fewer than two frames or no picture size";
    }
    return {};
}

} // namespace kestrin
