/*
 * Checks the pixel helpers behind screen capture on images built in memory: a content hash, tests
 * for dark and blank pictures, the JPEG encoder, and the copy from X images to BGRA. Pixels come
 * from formulas or small literal tables, so the expected results can be worked out by hand or
 * compared with reference values. JPEG settings are read straight from the encoded bytes by two
 * small parsers, and the picture is then decoded and compared. No X server is contacted, since the
 * X images are filled in by hand.
 */
#include "OCR/Capture/MatExtensions.h"
#include "OCR/Capture/ScreenshotJpeg.h"
#include "OCR/Capture/XImagePixels.h"
#include "Platform/Exceptions.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace Lexiwand::OCR::Capture;

namespace {

// BGRA rows whose bytes run (r * rowLength + i) * 7 + 3, the pattern the reference values were
// computed for with an independent implementation.
cv::Mat Pattern(int rows, int cols) {
    // Row 1 of Pattern(2, 8) starts at index 32, so its first byte is 32 × 7 + 3 = 227. As 7 is
    // odd, the values repeat only after 256 bytes.
    cv::Mat image(rows, cols, CV_8UC4);
    for (int r = 0; r < rows; ++r)
        for (int i = 0; i < cols * 4; ++i) image.ptr(r)[i] = uint8_t(((r * cols * 4 + i) * 7 + 3) % 256);
    return image;
}

// The sampling factors of each component in the JPEG's baseline frame header (SOF0).
std::vector<int> Sampling(const std::vector<unsigned char>& jpeg) {
    // The scan starts after the two-byte start marker. From 0xFF, the component count is at offset
    // 9, followed by three bytes per component with the sampling factors in the middle one. 0x11
    // means 1 × 1, that is, no subsampling. A stream without this header gives an empty list,
    // which matches no expectation.
    for (size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            std::vector<int> factors;
            const int components = jpeg[i + 9];
            for (int c = 0; c < components; ++c) factors.push_back(jpeg[i + 10 + c * 3 + 1]);
            return factors;
        }
    return {};
}

// The first value of the first quantisation table: 3 at quality 92 in libjpeg's scaling.
int FirstQuantValue(const std::vector<unsigned char>& jpeg) {
    // After the marker come two length bytes and one for precision and table number, so the first
    // value is at offset 5. At quality 92 the scale is 200 - 2 × 92 = 16 percent, and 16 percent
    // of the standard first entry 16 rounds to 3. No byte can equal -1, so a missing table is
    // distinct.
    for (size_t i = 2; i + 5 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDB) return jpeg[i + 5];
    return -1;
}

}  // namespace

// A block is 32 bytes: 37 pixels are 148 bytes a row, four blocks and 20 left over, while 8 pixels
// fill exactly one. The fixed values fail on any change to the hash's result.
TEST(ContentHash, MatchesTheReferenceValues) {
    struct Case {
        const char* name;
        cv::Mat image;
        uint64_t expected;
    } cases[] = {
        {"four blocks and a 20-byte tail per row", Pattern(3, 37), 0xf016bfeffd194fbdULL},
        {"rows of exactly one block", Pattern(2, 8), 0x0fcf5d0221f04cb2ULL},
        {"one pixel: lane 0 only, lanes 1-3 stay 1, 1, 4", cv::Mat(1, 1, CV_8UC4, cv::Scalar(1, 2, 3, 4)),
         0xbe7e5e765164785dULL},
        {"no data: the offset basis", cv::Mat(), 0xCBF29CE484222325ULL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MatExtensions::ContentHash(c.image), c.expected);
    }
}

TEST(ContentHash, SeesDimensionsAndPixelsButNotRowPadding) {
    // Must outlive transposedShape, which borrows its pixels without copying.
    const cv::Mat image = Pattern(4, 8);
    // The same 128 bytes as 8 rows of 4 pixels.
    const cv::Mat transposedShape(8, 4, CV_8UC4, const_cast<uint8_t*>(image.ptr()));
    EXPECT_NE(MatExtensions::ContentHash(image), MatExtensions::ContentHash(transposedShape));

    const cv::Mat wide = Pattern(5, 40);
    // A view into the wider image: a row holds 33 × 4 = 132 bytes, but rows lie 160 bytes apart.
    // The clone packs them, so equal hashes mean the gap was not read.
    const cv::Mat padded = wide(cv::Rect(3, 1, 33, 4));
    ASSERT_GT(padded.step[0], padded.cols * padded.elemSize());
    EXPECT_EQ(MatExtensions::ContentHash(padded), MatExtensions::ContentHash(padded.clone()));

    // Cloned first, because writing through the view would change the picture it is compared with.
    cv::Mat changed = padded.clone();
    changed.at<cv::Vec4b>(3, 32)[1] ^= 1;  // a tail byte of the last row
    EXPECT_NE(MatExtensions::ContentHash(changed), MatExtensions::ContentHash(padded));
}

TEST(ImageChecks, DarkAndContentFollowTheChannelMeansAndSums) {
    // The first channel decides in both cases: 150 is not dark even with the others at 0, and 149
    // is dark even with them at 255.
    EXPECT_FALSE(MatExtensions::IsDark(cv::Mat(4, 4, CV_8UC4, cv::Scalar(150, 0, 0, 255))));
    EXPECT_TRUE(MatExtensions::IsDark(cv::Mat(4, 4, CV_8UC4, cv::Scalar(149, 255, 255, 255))));

    EXPECT_FALSE(MatExtensions::HasContent(cv::Mat(4, 4, CV_8UC4, cv::Scalar(0, 0, 0, 255))));
    EXPECT_FALSE(MatExtensions::HasContent(cv::Mat(4, 4, CV_8UC4, cv::Scalar(255, 255, 255, 0))));
    cv::Mat black(4, 4, CV_8UC4, cv::Scalar(0, 0, 0, 255));
    // A single step in one channel of one pixel is enough to count as content.
    black.at<cv::Vec4b>(2, 3) = cv::Vec4b(0, 1, 0, 255);
    EXPECT_TRUE(MatExtensions::HasContent(black));
    cv::Mat white(4, 4, CV_8UC4, cv::Scalar(255, 255, 255, 255));
    white.at<cv::Vec4b>(0, 0)[2] = 254;
    EXPECT_TRUE(MatExtensions::HasContent(white));

    // A frame is read only as far as it takes: what differs may lie in its last pixel, and a
    // frame of only black and white pixels has content.
    for (const int type : {CV_8UC4, CV_8UC3}) {
        cv::Mat frame(1080, 1920, type, cv::Scalar::all(0));
        EXPECT_FALSE(MatExtensions::HasContent(frame));
        // The second-to-last byte of the frame is a colour channel in both types: the third of
        // four, or the second of three. It is therefore not the ignored fourth channel.
        frame.ptr<uint8_t>(1079)[frame.step - 2] = 7;
        EXPECT_TRUE(MatExtensions::HasContent(frame)) << type;
        cv::Mat halves(1080, 1920, type, cv::Scalar::all(255));
        // rowRange is a view, so setTo blackens the lower half of the frame itself.
        halves.rowRange(540, 1080).setTo(cv::Scalar::all(0));
        EXPECT_TRUE(MatExtensions::HasContent(halves)) << type;
    }
    cv::Mat alphaOnly(8, 8, CV_8UC4, cv::Scalar(0, 0, 0, 255));
    alphaOnly.at<cv::Vec4b>(7, 7)[3] = 0;
    EXPECT_FALSE(MatExtensions::HasContent(alphaOnly)) << "the fourth channel is not content";
    EXPECT_FALSE(MatExtensions::HasContent(cv::Mat()));
}

TEST(ScreenshotJpeg, EncodesColourAt92WithoutChromaSubsampling) {
    cv::Mat image(48, 64, CV_8UC4);
    // No colour channel wraps: they reach 252 and 235 and fall to 66. Such smooth ramps lose
    // little in JPEG, which makes the tight limit on the difference below possible.
    for (int y = 0; y < image.rows; ++y)
        for (int x = 0; x < image.cols; ++x)
            image.at<cv::Vec4b>(y, x) = cv::Vec4b(uchar(x * 4), uchar(y * 5), uchar(255 - x * 3), uchar(x + y));
    const std::vector<unsigned char> jpeg = ScreenshotJpeg::Encode(image);
    EXPECT_EQ(Sampling(jpeg), (std::vector<int>{0x11, 0x11, 0x11}));
    EXPECT_EQ(FirstQuantValue(jpeg), 3);

    // The alpha channel plays no part: the same picture as its three colour channels.
    cv::Mat bgr;
    cv::cvtColor(image, bgr, cv::COLOR_BGRA2BGR);
    EXPECT_EQ(ScreenshotJpeg::Encode(bgr), jpeg);

    const cv::Mat decoded = cv::imdecode(jpeg, cv::IMREAD_COLOR);
    ASSERT_EQ(decoded.size(), bgr.size());
    cv::Mat difference;
    cv::absdiff(decoded, bgr, difference);
    double maxDifference = 0;
    // minMaxLoc takes a single channel when positions are involved, so reshape(1) lays the three
    // channels out as one.
    cv::minMaxLoc(difference.reshape(1), nullptr, &maxDifference);
    EXPECT_LE(maxDifference, 8);
}

TEST(ScreenshotJpeg, EncodesGreyAndRefusesWhatItCannotEncode) {
    EXPECT_EQ(Sampling(ScreenshotJpeg::Encode(cv::Mat(8, 8, CV_8UC1, cv::Scalar(90)))), (std::vector<int>{0x11}));
    // Three separate refusals: no pixels, 16-bit channels, and a channel count of two.
    EXPECT_THROW(ScreenshotJpeg::Encode(cv::Mat()), Lexiwand::Platform::ArgumentError);
    EXPECT_THROW(ScreenshotJpeg::Encode(cv::Mat(8, 8, CV_16UC3)), Lexiwand::Platform::ArgumentError);
    EXPECT_THROW(ScreenshotJpeg::Encode(cv::Mat(8, 8, CV_8UC2)), Lexiwand::Platform::ArgumentError);
}

namespace {

// An X image over caller-owned pixels, as the server would deliver it.
XImage MakeXImage(char* data, int width, int height, int depth, int bitsPerPixel, unsigned long red,
                  unsigned long green, unsigned long blue) {
    XImage image{};
    image.width = width;
    image.height = height;
    image.format = ZPixmap;
    image.data = data;
    image.byte_order = LSBFirst;
    image.bitmap_unit = bitsPerPixel;
    image.bitmap_bit_order = LSBFirst;
    image.bitmap_pad = 32;
    image.depth = depth;
    image.bits_per_pixel = bitsPerPixel;
    image.bytes_per_line = 0;  // computed by XInitImage
    image.red_mask = red;
    image.green_mask = green;
    image.blue_mask = blue;
    // Also installs the functions behind XGetPixel, chosen from the fields above, so it has to
    // come after them.
    XInitImage(&image);
    return image;
}

}  // namespace

TEST(XImagePixels, ForcesAlphaOnTheCommonLayoutAndConvertsOthers) {
    // B, G, R and an undefined fourth byte, rows padded to 12 bytes.
    uint8_t bgrx[2][12] = {{10, 20, 30, 0, 40, 50, 60, 7, 0xEE, 0xEE, 0xEE, 0xEE},
                           {1, 2, 3, 99, 4, 5, 6, 0, 0xEE, 0xEE, 0xEE, 0xEE}};
    XImage common = MakeXImage(reinterpret_cast<char*>(bgrx), 2, 2, 24, 32, 0xFF0000, 0xFF00, 0xFF);
    // XInitImage worked out 8 bytes for two 32-bit pixels. Without this the second row would be
    // read from the 0xEE padding.
    common.bytes_per_line = 12;
    ASSERT_TRUE(XImagePixels::IsBgrx(common));
    cv::Mat target(2, 2, CV_8UC4);
    XImagePixels::CopyToBgra(common, target);
    EXPECT_EQ(target.at<cv::Vec4b>(0, 1), cv::Vec4b(40, 50, 60, 255));
    EXPECT_EQ(target.at<cv::Vec4b>(1, 0), cv::Vec4b(1, 2, 3, 255));

    // 16-bit 5-6-5: full red, full green and mid blue.
    uint16_t rgb565[2] = {uint16_t(0xF800 | 0x07E0), uint16_t(0x0010)};
    XImage packed = MakeXImage(reinterpret_cast<char*>(rgb565), 2, 1, 16, 16, 0xF800, 0x07E0, 0x001F);
    EXPECT_FALSE(XImagePixels::IsBgrx(packed));
    cv::Mat converted(1, 2, CV_8UC4);
    XImagePixels::CopyToBgra(packed, converted);
    // The first pixel has red and green full, which in B, G, R order is 0, 255, 255. The second
    // has blue at 16 of 31: 16 × 255 / 31 is about 131.6 and comes out as 132, where a plain shift
    // to eight bits would give 128.
    EXPECT_EQ(converted.at<cv::Vec4b>(0, 0), cv::Vec4b(0, 255, 255, 255));
    EXPECT_EQ(converted.at<cv::Vec4b>(0, 1), cv::Vec4b(132, 0, 0, 255));
}
