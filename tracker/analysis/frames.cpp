#include "frames.h"

#include <opencv2/imgproc.hpp>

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
    if (decoded.depth() == CV_8U)
        eightBit = std::move(decoded);
    else if (decoded.depth() == CV_16U)
        decoded.convertTo(eightBit, CV_8U, 1.0 / 256.0);
    else
        return {};

    cv::Mat stored;
    switch (eightBit.channels()) {
    case 1:
        cv::merge(std::vector<cv::Mat>{eightBit, eightBit, eightBit}, stored);
        break;
    case 3:
        if (ownsItsPixels(eightBit))
            return eightBit;
        eightBit.copyTo(stored);
        break;
    case 4:
        cv::cvtColor(eightBit, stored, cv::COLOR_BGRA2BGR);
        break;
    default:
        return {};
    }
    return stored;
}

bool continuesRun(const cv::Mat& stored, const cv::Mat& firstOfRun, cv::Size coded) {
    return !stored.empty() && (firstOfRun.empty() || stored.size() == firstOfRun.size()) &&
           (coded.empty() || stored.size() == coded);
}

cv::Size codedSizeOf(const std::vector<cv::Size>& codedSizes, int frame) {
    return frame >= 0 && frame < static_cast<int>(codedSizes.size())
               ? codedSizes[static_cast<std::size_t>(frame)]
               : cv::Size();
}

bool farShortOfPromise(int frames, int promised) {
    const int missing = promised - frames;
    return missing >= 2 && missing * 20 > promised;
}

} // namespace kestrin
