#pragma once

#include "Glyphrake/InputWord.h"

namespace Glyphrake {

// One recognised line handed to the paragraph grouper.
struct InputLine {
    std::vector<cv::Point2f> Box;  // corner points
    std::u16string Text;
    std::vector<InputWord> Words;  // in reading order

    bool operator==(const InputLine&) const = default;
    // "InputLine { Box = [(x, y), …], Text = …, Words = [InputWord { … }, …] }"
    std::string ToString() const;
};

}  // namespace Glyphrake
