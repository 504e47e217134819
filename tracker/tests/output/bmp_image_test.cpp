#include "bmp_image.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <vector>

namespace kestrin {
namespace {

// Random images of every row padding (widths 1 ... 5), of one, three and four channels, a
// single pixel and a map's size, and a view into a larger image: OpenCV's codec's bytes.
TEST(BmpImage, IsWhatOpenCvsCodecWrites) {
    cv::RNG rng(11);
    for (const int channels : {1, 3, 4}) {
        for (const cv::Size size :
             {cv::Size(1, 1), cv::Size(1, 7), cv::Size(2, 3), cv::Size(3, 2), cv::Size(4, 5),
              cv::Size(5, 4), cv::Size(321, 241), cv::Size(640, 480)}) {
            SCOPED_TRACE(::testing::Message() << channels << " channels, " << size);
            cv::Mat image(size, CV_8UC(channels));
            rng.fill(image, cv::RNG::UNIFORM, 0, 256);
            std::vector<uchar> expected;
            ASSERT_TRUE(cv::imencode(".bmp", image, expected));
            EXPECT_EQ(bmpImage(image), expected);
        }
    }
    cv::Mat whole(50, 60, CV_8UC3);
    rng.fill(whole, cv::RNG::UNIFORM, 0, 256);
    const cv::Mat view = whole(cv::Rect(3, 5, 37, 20));
    std::vector<uchar> expected;
    ASSERT_TRUE(cv::imencode(".bmp", view, expected));
    EXPECT_EQ(bmpImage(view), expected);
}

TEST(BmpImage, NothingForImagesABitmapDoesNotHold) {
    EXPECT_TRUE(bmpImage(cv::Mat()).empty());
    EXPECT_TRUE(bmpImage(cv::Mat(4, 4, CV_16UC3, cv::Scalar::all(1))).empty());
    EXPECT_TRUE(bmpImage(cv::Mat(4, 4, CV_8UC2, cv::Scalar::all(1))).empty());
    EXPECT_TRUE(bmpImage(cv::Mat(4, 4, CV_32FC1, cv::Scalar::all(1))).empty());
}

} // namespace
} // namespace kestrin
