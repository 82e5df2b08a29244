#pragma once
// Where translation mode lays the box of each paragraph: its bounding rectangle, except that two
// overlapping paragraphs each give way by half the overlap along the axis where they overlap
// least, by at most 15 % of their own size; every box stays inside the image and is at least 1×1.

#include "OCR/Models/OcrResult.h"

#include <map>

namespace Lexiwand::OCR::Logic {

class ParagraphViewBoxHelper {
public:
    // Paragraph id → box in image pixels; a later paragraph with the same id wins.
    static std::map<int32_t, cv::Rect2f> CalculateViewBoxes(const Models::OcrResult& result, int imageWidth,
                                                             int imageHeight);
};

}  // namespace Lexiwand::OCR::Logic
