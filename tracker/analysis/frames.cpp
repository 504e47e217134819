/*
 * Converts decoded pictures into the 8-bit grey or BGR form in which frames are stored, and reads
 * them back as grey or BGR. Storing prefers a single grey plane when the three colour channels
 * agree at each pixel, and reuses the decoded buffer only when no other matrix shares it. The
 * remaining helpers measure and release stored frames and check a run's frame sizes and length.
 */
#include "frames.h"

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <vector>

namespace kestrin {

namespace {

// Whether the frame's pixels belong to this matrix alone, laid out as a fresh copy would be:
// the capture then keeps no reference to them and they can be stored as they are.
bool ownsItsPixels(const cv::Mat& frame) {
    return frame.u != nullptr && frame.u->refcount == 1 && frame.data == frame.datastart &&
           frame.isContinuous();
}

} // namespace

cv::Mat storedFrameOf(cv::Mat&& decoded) {
    if (decoded.empty())
        return {};
    cv::Mat eightBit;
    // Moving the header, rather than copying it, leaves the reference count as it was; a second
    // header would make ownsItsPixels fail and force a copy. For 16-bit input, 65535 / 256 rounds
    // to 256 and saturates to 255.
    if (decoded.depth() == CV_8U)
        eightBit = std::move(decoded);
    else if (decoded.depth() == CV_16U)
        decoded.convertTo(eightBit, CV_8U, 1.0 / 256.0);
    else
        return {};

    cv::Mat stored;
    switch (eightBit.channels()) {
    case 1:
        if (ownsItsPixels(eightBit))
            return eightBit;
        eightBit.copyTo(stored);
        break;
    case 3:
        stored = greyPlaneOf(eightBit);
        if (!stored.empty())
            break;
        if (ownsItsPixels(eightBit))
            return eightBit;
        eightBit.copyTo(stored);
        break;
    case 4:
        cv::cvtColor(eightBit, stored, cv::COLOR_BGRA2BGR);
        if (cv::Mat grey = greyPlaneOf(stored); !grey.empty())
            stored = std::move(grey);
        break;
    default:
        return {};
    }
    return stored;
}

namespace {

// Writes the first channel of a row of `width` BGR pixels to `grey` while all three channels
// are equal; false at the first pixel where they differ.
bool greyRowOf(const uchar* bgr, uchar* grey, int width) {
    // On a mismatch the row is left partly written, so the caller must discard the plane. Whole
    // vectors go first and the scalar loop takes the rest: with 16 lanes, a width of 100 leaves 4
    // pixels.
    int x = 0;
#if CV_SIMD
    constexpr int lanes = cv::v_uint8::nlanes;
    for (; x + lanes <= width; x += lanes) {
        cv::v_uint8 b, g, r;
        cv::v_load_deinterleave(bgr + 3 * x, b, g, r);
        if (cv::v_check_any((b != g) | (g != r)))
            return false;
        cv::v_store(grey + x, b);
    }
#endif
    for (; x < width; ++x) {
        const uchar* pixel = bgr + 3 * x;
        if (pixel[0] != pixel[1] || pixel[1] != pixel[2])
            return false;
        grey[x] = pixel[0];
    }
    return true;
}

} // namespace

cv::Mat greyPlaneOf(const cv::Mat& bgr) {
    if (bgr.empty() || bgr.type() != CV_8UC3)
        return {};
    cv::Mat grey(bgr.size(), CV_8UC1);
    for (int y = 0; y < bgr.rows; ++y)
        if (!greyRowOf(bgr.ptr<uchar>(y), grey.ptr<uchar>(y), bgr.cols))
            return {};
    return grey;
}

void copyAsBgr(const cv::Mat& frame, cv::Mat& picture) {
    // An empty frame goes to copyTo, because cvtColor raises an error on empty input.
    if (frame.channels() == 1 && !frame.empty())
        cv::cvtColor(frame, picture, cv::COLOR_GRAY2BGR);
    else
        frame.copyTo(picture);
}

cv::Mat bgrCopyOf(const cv::Mat& frame) {
    cv::Mat picture;
    copyAsBgr(frame, picture);
    return picture;
}

// The result refers to either the frame or the scratch, so it holds only while both live and until
// the scratch is next written.
const cv::Mat& greyOf(const cv::Mat& frame, cv::Mat& scratch) {
    if (frame.type() == CV_8UC1)
        return frame;
    cv::cvtColor(frame, scratch, cv::COLOR_BGR2GRAY);
    return scratch;
}

std::size_t storedFrameBytes(const cv::Mat& frame) {
    return frame.total() * frame.elemSize();
}

void releaseFramesNotKept(std::vector<cv::Mat>& frames, FramesKept kept) {
    // Taking at least 1 before subtracting keeps an empty list from wrapping the unsigned size.
    // With Last and five frames, 0 to 3 are released; the list keeps its length, so frame indices
    // stay valid.
    const std::size_t keptFrom = kept == FramesKept::All ? 0
                                 : kept == FramesKept::Last
                                     ? std::max<std::size_t>(frames.size(), 1) - 1
                                     : frames.size();
    for (std::size_t f = 0; f < keptFrom && f < frames.size(); ++f)
        frames[f].release();
}

std::size_t storedFramesBytes(const std::vector<cv::Mat>& frames) {
    std::size_t bytes = 0;
    for (const cv::Mat& frame : frames)
        bytes += storedFrameBytes(frame);
    return bytes;
}

bool continuesRun(const cv::Mat& stored, const cv::Mat& firstOfRun, cv::Size coded) {
    return !stored.empty() && (firstOfRun.empty() || stored.size() == firstOfRun.size()) &&
           (coded.empty() || stored.size() == coded);
}

// An index outside the list gives an empty size, which continuesRun takes as no constraint.
cv::Size codedSizeOf(const std::vector<cv::Size>& codedSizes, int frame) {
    return frame >= 0 && frame < static_cast<int>(codedSizes.size())
               ? codedSizes[static_cast<std::size_t>(frame)]
               : cv::Size();
}

bool farShortOfPromise(int frames, int promised) {
    const int missing = promised - frames;
    // More than a twentieth must be missing, and at least two frames: of 100 promised, 95 pass and
    // 94 fall short, while 9 of 10 still pass. Extra frames make the difference negative and give
    // false.
    return missing >= 2 && missing * 20 > promised;
}

} // namespace kestrin
