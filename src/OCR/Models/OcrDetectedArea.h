#pragma once
// One text area the detector found, in the engine's padded-image pixels (the engine's white border
// lies between these and the pixels of words and lines). Given back to a later recognition of an
// image of the same size, areas let the engine skip detection.

#include "OCR/Models/OcrGeometry.h"

#include <QString>
#include <array>
#include <memory>
#include <vector>

namespace Lexiwand::OCR::Models {

struct OcrDetectedArea {
    std::array<cv::Point2f, 4> Points{};  // the engine's corner order
    float Score = 0;

    // The four corners compare by value: a fixed quadrilateral, not a shared list.
    bool operator==(const OcrDetectedArea& other) const;
    // "TextBox[score(0.93),[x: 10, y: 20], [x: 110, y: 20], [x: 110, y: 40], [x: 10, y: 40]]"
    QString ToString() const;
};

size_t qHash(const OcrDetectedArea& area, size_t seed = 0);

using OcrDetectedAreaList = std::shared_ptr<const std::vector<OcrDetectedArea>>;

}  // namespace Lexiwand::OCR::Models
