/*
 * Checks the conversion of OpenCV frames to Qt images: the colours, the supported pixel types and
 * that the picture owns its pixels.
 */
#include "frame_view.h"

#include <gtest/gtest.h>

namespace kestrin {
namespace {

using Bgr = cv::Vec3b;

cv::Mat blackFrame() {
    return cv::Mat(60, 80, CV_8UC3, cv::Scalar::all(0));
}

TEST(FrameToImage, ColourFrameInTrueColoursAndGreyFrameInGreyLevels) {
    cv::Mat colour = blackFrame();
    colour.at<Bgr>(3, 4) = Bgr(255, 0, 0);
    colour.at<Bgr>(5, 6) = Bgr(10, 20, 30);
    const QImage image = frameToImage(colour);
    EXPECT_EQ(image.size(), QSize(80, 60));
    // OpenCV takes row before column and stores blue first, while Qt takes x before y and red
    // first, so both orders swap.
    EXPECT_EQ(image.pixel(4, 3), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(6, 5), qRgb(30, 20, 10));

    cv::Mat grey(10, 12, CV_8UC1, cv::Scalar(77));
    const QImage greyImage = frameToImage(grey);
    EXPECT_EQ(greyImage.format(), QImage::Format_Indexed8);
    EXPECT_EQ(greyImage.pixel(11, 9), qRgb(77, 77, 77));

    // An unsupported pixel type gives a null image.
    EXPECT_TRUE(frameToImage(cv::Mat(4, 4, CV_32FC1, cv::Scalar(0))).isNull());
}

TEST(FrameToImage, PictureIsADetachedCopyOfTheFrame) {
    cv::Mat frame = blackFrame();
    const QImage picture = framePicture(frame, 80, 60);
    // Overwriting the frame would show through if the picture still shared its memory.
    frame.setTo(cv::Scalar(255, 255, 255));
    EXPECT_EQ(picture.size(), QSize(80, 60));
    EXPECT_EQ(picture.pixel(0, 0), qRgb(0, 0, 0));
}

} // namespace
} // namespace kestrin
