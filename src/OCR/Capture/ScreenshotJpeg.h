#pragma once
// JPEG pictures of captures, for cards and the card export: quality 92, no chroma subsampling
// (4:4:4), so coloured text stays sharp. The export cache names its files after these settings.

#include <opencv2/core/mat.hpp>
#include <vector>

namespace Lexiwand::OCR::Capture {

class ScreenshotJpeg {
public:
    static constexpr int kQuality = 92;

    // The JPEG bytes of an 8-bit image: four channels are read as blue, green, red and an ignored
    // alpha, three as blue, green, red, one as grey. Any thread. Throws Platform::ArgumentError for
    // an empty image or another depth or channel count, Platform::Exception when the encoder fails.
    static std::vector<unsigned char> Encode(const cv::Mat& image);
};

}  // namespace Lexiwand::OCR::Capture
