/*
 * Converts X pixels to opaque BGRA along two paths: IsBgrx selects a bulk copy for the usual
 * layout, and Channel decodes every other layout pixel by pixel from its colour masks.
 */
#include "OCR/Capture/XImagePixels.h"

#include <opencv2/core.hpp>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <bit>

namespace Lexiwand::OCR::Capture {

namespace {

// The 8-bit value of a channel given its mask (any width up to 16 bits), scaled to 0-255.
uint8_t Channel(unsigned long pixel, unsigned long mask) {
    // An absent mask would otherwise lead to a division by zero below.
    if (!mask) return 0;
    const int shift = std::countr_zero(mask);
    const unsigned long max = mask >> shift;
    const unsigned long value = (pixel & mask) >> shift;
    // Adding max / 2 rounds to the nearest value: 16 in a 5-bit channel gives (4080 + 15) / 31 =
    // 132, where plain division gives 131.
    return uint8_t((value * 255 + max / 2) / max);
}

}  // namespace

bool XImagePixels::IsBgrx(const XImage& image) {
    return image.bits_per_pixel == 32 && image.byte_order == LSBFirst && image.red_mask == 0xFF0000 &&
           image.green_mask == 0xFF00 && image.blue_mask == 0xFF;
}

void XImagePixels::CopyToBgra(const XImage& image, cv::Mat& target) {
    CV_Assert(target.type() == CV_8UC4 && target.cols == image.width && target.rows == image.height);
    if (IsBgrx(image)) {
        // Wraps X's buffer without copying; bytes_per_line as the step skips any row padding.
        const cv::Mat source(image.height, image.width, CV_8UC4, image.data, size_t(image.bytes_per_line));
        // The OR sets alpha to 255 whatever the fourth byte held and leaves the colours unchanged.
        cv::bitwise_or(source, cv::Scalar(0, 0, 0, 255), target);
        return;
    }
    auto& readable = const_cast<XImage&>(image);  // XGetPixel takes a non-const image but only reads
    for (int y = 0; y < image.height; ++y) {
        auto* row = target.ptr<cv::Vec4b>(y);
        for (int x = 0; x < image.width; ++x) {
            const unsigned long pixel = XGetPixel(&readable, x, y);
            row[x] = cv::Vec4b(Channel(pixel, image.blue_mask), Channel(pixel, image.green_mask),
                               Channel(pixel, image.red_mask), 255);
        }
    }
}

}  // namespace Lexiwand::OCR::Capture
