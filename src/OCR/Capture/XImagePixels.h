#pragma once
// Turns an X image of the screen into the program's capture form: 8-bit blue, green, red, alpha,
// rows top-down, alpha 255 (X leaves the fourth byte undefined).

#include <opencv2/core/mat.hpp>

// Xlib's own declaration; public headers never include Xlib (its macros clash with Qt).
typedef struct _XImage XImage;

namespace Lexiwand::OCR::Capture {

class XImagePixels {
public:
    // Copies `image` into `target` (which must be CV_8UC4 of the image's size). The common 32-bit
    // B,G,R,X layout is copied row by row; other true-colour layouts go pixel by pixel.
    static void CopyToBgra(const XImage& image, cv::Mat& target);
    // True for the 32-bit, least-significant-byte-first layout with 8-bit red, green and blue
    // masks at bits 16, 8 and 0.
    static bool IsBgrx(const XImage& image);
};

}  // namespace Lexiwand::OCR::Capture
