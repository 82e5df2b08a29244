#pragma once

#include <opencv2/core/types.hpp>

#include <array>
#include <string>

namespace Glyphrake {

// One word (or character) box of a recognised line, in the caller's image pixels; corners
// top-left, top-right, bottom-right, bottom-left.
struct OcrWord {
    std::u16string Text;
    std::array<cv::Point2f, 4> Points{};
    std::string Kind = "word";
    float Score = 0;
};

}  // namespace Glyphrake
