/*
 * Decides whether a video can be analysed and words the refusal. The file itself is checked first,
 * then a backend opens it, and last its reported properties are tested, with the first failure
 * deciding the result. A refusal after opening closes the capture again. Two functions then turn
 * the same result into text, one for the window and one for the command line, sharing the
 * file-level reasons of inputFileReason.
 */
#include "video_check.h"

#include "input_file.h"
#include "video_reader.h"

namespace kestrin {
namespace {

const char* const kUnreadableMessage = "Unrecognized file format. Please convert the video file";

// The switch has no default, so compilers can warn when an enumerator is added without a case
// here. A value outside the enumeration ends as CannotRead.
VideoCheck checkOfFile(common::InputFile file) {
    switch (file) {
    case common::InputFile::Regular:
        return VideoCheck::Usable;
    case common::InputFile::Missing:
        return VideoCheck::NoSuchFile;
    case common::InputFile::Folder:
        return VideoCheck::Folder;
    case common::InputFile::NotRegular:
        return VideoCheck::NotRegularFile;
    case common::InputFile::NoPermission:
        return VideoCheck::NoPermission;
    case common::InputFile::LinkLoop:
        return VideoCheck::LinkLoop;
    case common::InputFile::Unreadable:
        return VideoCheck::CannotRead;
    }
    return VideoCheck::CannotRead;
}

// The way back from checkOfFile, used to fetch the wording of a file-level refusal. The results
// that concern the video's content fall to Regular; both message functions handle those in cases
// of their own before they call this.
common::InputFile fileOfCheck(VideoCheck check) {
    switch (check) {
    case VideoCheck::NoSuchFile:
        return common::InputFile::Missing;
    case VideoCheck::Folder:
        return common::InputFile::Folder;
    case VideoCheck::NotRegularFile:
        return common::InputFile::NotRegular;
    case VideoCheck::NoPermission:
        return common::InputFile::NoPermission;
    case VideoCheck::LinkLoop:
        return common::InputFile::LinkLoop;
    case VideoCheck::CannotRead:
        return common::InputFile::Unreadable;
    default:
        return common::InputFile::Regular;
    }
}

// An uncompressed AVI stream of 16 bits per pixel: its header cannot say what the bits
// mean, so FFmpeg takes them as RGB555 colour (writers store 16-bit grey and RGB565 the
// same way, and FFmpeg warns that such a file will be unreadable).
bool storesAmbiguousSixteenBitPixels(const VideoSource& capture) {
    // Packs four characters with the first in the lowest byte, the order FFmpeg uses for its tags.
    // The last element of the second tag is the number 15, not a character.
    const auto fourcc = [](int a, int b, int c, int d) { return a | b << 8 | c << 16 | d << 24; };
    return capture.backend() == VideoBackend::Ffmpeg &&
           static_cast<int>(capture.fourcc()) == fourcc('r', 'a', 'w', 'v') &&
           static_cast<int>(capture.pixelFormatTag()) == fourcc('R', 'G', 'B', 15);
}

} // namespace

VideoCheck openForAnalysis(VideoSource& capture, const std::string& path,
                           const std::string& infoPath, VideoInfo& info) {
    // Closing first means that a refusal by the file check also leaves the capture closed, even if
    // it held another video before.
    capture.release();
    const VideoCheck file = checkOfFile(common::checkInputFile(path));
    if (file != VideoCheck::Usable)
        return file;
    if (!openVideo(capture, path))
        return VideoCheck::Unreadable;
    // The assignment replaces the whole of info, so source has to be set after it. From here on
    // info stays filled even when the video is refused.
    info = readVideoInfo(capture, infoPath);
    info.source = path;
    // The test asks the open capture for its backend and tags, so it must come before the release.
    if (storesAmbiguousSixteenBitPixels(capture)) {
        capture.release();
        return VideoCheck::AmbiguousPixels;
    }
    // A value that was NaN or negative in the header has become 0 or less by now and is refused
    // here as well.
    if (info.frameCount <= 1 || info.width <= 1 || info.height <= 1) {
        capture.release();
        return VideoCheck::NoPicture;
    }
    // The rate was truncated to an int on reading: 1000.9 counts as 1000 and passes, while 1001 is
    // refused.
    if (info.fps > kMaxFrameRate) {
        capture.release();
        return VideoCheck::FrameRateTooHigh;
    }
    return VideoCheck::Usable;
}

std::string videoCheckMessage(VideoCheck check) {
    switch (check) {
    case VideoCheck::Usable:
        return {};
    // The window's message for any file its decoders do not open, a vanished one included.
    case VideoCheck::Unreadable:
    case VideoCheck::NoSuchFile:
        return kUnreadableMessage;
    case VideoCheck::NoPicture:
        return "The video reports fewer than two frames or no picture size, so it cannot be "
               "analysed";
    case VideoCheck::FrameRateTooHigh:
        return "The video reports more than " + std::to_string(kMaxFrameRate) +
               " frames per second, so its header cannot be right and it is not analysed";
    case VideoCheck::AmbiguousPixels:
        return "The video stores 16-bit pixels uncompressed, which its header cannot describe: "
               "16-bit grey would be read as colour noise, so it is not analysed. Convert it "
               "(for example to FFV1) and open it again";
    default:
        return "The video cannot be opened: " + common::inputFileReason(fileOfCheck(check));
    }
}

// Unlike videoCheckMessage, this has no case for NoSuchFile, so a missing file gets its own reason
// from inputFileReason instead of the text about an unrecognized format.
std::string videoCheckReason(VideoCheck check) {
    switch (check) {
    case VideoCheck::Usable:
        return {};
    case VideoCheck::Unreadable:
        return kUnreadableMessage;
    case VideoCheck::NoPicture:
        return "the video reports fewer than two frames or no picture size";
    case VideoCheck::FrameRateTooHigh:
        return "the video reports more than " + std::to_string(kMaxFrameRate) +
               " frames per second, so its header cannot be right; not analysed";
    case VideoCheck::AmbiguousPixels:
        return "the video stores 16-bit pixels uncompressed, which its header cannot describe "
               "(16-bit grey would be read as colour noise); not analysed: convert it, for "
               "example to FFV1";
    default:
        return common::inputFileReason(fileOfCheck(check));
    }
}

} // namespace kestrin
