#pragma once
// A picture of the monitor under the mouse pointer, for warming the OCR engine up.

#include <opencv2/core/mat.hpp>

namespace Lexiwand::OCR::Logic {

class CursorMonitorCapture {
public:
    // The monitor holding the pointer (or the nearest one) through the plain X capture; 8-bit BGRA.
    // Throws IoError when no X server answers. Blocking.
    static cv::Mat Capture();
};

}  // namespace Lexiwand::OCR::Logic
