#pragma once

#include "Glyphrake/OcrWord.h"
#include "Glyphrake/ParagraphAlignment.h"

#include <cstdint>
#include <vector>

namespace Glyphrake {

// One recognised text line in the caller's image pixels.
struct OcrLine {
    std::u16string Text;
    std::array<cv::Point2f, 4> Points{};
    std::vector<OcrWord> Words;
    float Score = 0;           // recognition score
    float DetectionScore = 0;  // box score of its detected area
    int32_t ParagraphId = -1;  // set by paragraph grouping
    ParagraphAlignment Alignment = ParagraphAlignment::Left;
};

}  // namespace Glyphrake
