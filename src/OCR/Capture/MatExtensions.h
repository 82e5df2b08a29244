#pragma once
// Three questions about a captured image: has the screen changed (ContentHash), is the picture
// dark (IsDark, for the overlay's theme), is it more than a blank black or white frame
// (HasContent). Pure functions; any thread.

#include <cstdint>
#include <opencv2/core/mat.hpp>

namespace Lexiwand::OCR::Capture {

class MatExtensions {
public:
    // A fingerprint of the pixels and the dimensions, compared only for equality with the previous
    // capture's: four FNV-1a-style 64-bit lanes over 32-byte blocks of each row (row padding never
    // read), the tail bytes into lane 0, the lanes folded with rotations. An image without data
    // gives the FNV-1a offset basis.
    static uint64_t ContentHash(const cv::Mat& image);
    // True when the mean of the first (blue) channel is below 150.
    static bool IsDark(const cv::Mat& image);
    // False when the first three channels are all 0 (black) or all 255 (white); the fourth
    // channel is ignored. A screen with anything on it is decided within its first rows.
    static bool HasContent(const cv::Mat& image);
};

}  // namespace Lexiwand::OCR::Capture
