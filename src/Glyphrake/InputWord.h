#pragma once

#include <opencv2/core/types.hpp>

#include <string>
#include <vector>

namespace Glyphrake {

// One word of a line handed to the paragraph grouper.
struct InputWord {
    std::vector<cv::Point2f> Box;  // corner points
    std::u16string Text;

    bool operator==(const InputWord&) const = default;
    // "InputWord { Box = [(x, y), …], Text = … }"
    std::string ToString() const;
};

}  // namespace Glyphrake
