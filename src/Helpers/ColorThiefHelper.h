#pragma once
// The two colours of a block of recognised screen text: the dominant background of the paragraph's
// region and a text colour matching its glyphs, or a readable grey when the glyphs cannot be told
// from the background. Translation boxes are painted with them so that they blend into the screen.
// Pure; any thread.

#include "OCR/Models/OcrParagraph.h"

#include <QColor>
#include <opencv2/core/mat.hpp>

#include <cstdint>
#include <span>

namespace Lexiwand::Helpers {

class ColorThiefHelper {
public:
    struct Colors {
        QColor Background;
        QColor Text;
        bool operator==(const Colors&) const = default;
    };
    struct Rgb {
        uint8_t R = 0, G = 0, B = 0;
    };

    // image: 8-bit grey, BGR or BGRA (throws ArgumentError for anything else). Regions outside the
    // image give black with white text.
    static Colors GetColors(const cv::Mat& image, const OCR::Models::OcrParagraph& paragraph, int alpha = 255);

    // Sampling step that keeps a sample of n pixels near 4000: floor(sqrt(n / 4000)), at least 1.
    static int Stride(int64_t pixels);
    // The mean of the most populated 4-bit-per-channel bin (ties to the lower bin).
    static QColor DominantColor(std::span<const Rgb> pixels, int alpha);
    // Rec. 709 weights on the 8-bit values, 0..1.
    static double GetLuminance(const QColor& color);
    static QColor ContrastingFront(double luminance, int alpha);
};

}  // namespace Lexiwand::Helpers
