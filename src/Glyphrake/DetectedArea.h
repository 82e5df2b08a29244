#pragma once
// One detected text region: a quadrilateral in padded-image pixels (integral values) and the mean
// text probability inside it.

#include <opencv2/core/types.hpp>

#include <array>
#include <iosfwd>
#include <string>

namespace Glyphrake {

struct DetectedArea {
    std::array<cv::Point2f, 4> Points{};
    float Score = 0;

    bool operator==(const DetectedArea&) const = default;
    // "TextBox[score(0.93),[x: 10, y: 20], [x: 110, y: 20], [x: 110, y: 40], [x: 10, y: 40]]"
    std::string ToString() const;
};

// The text form, so test failures show the areas.
std::ostream& operator<<(std::ostream& out, const DetectedArea& area);

}  // namespace Glyphrake
