#pragma once
// What one screen capture produced: the monitor's image (8-bit blue, green, red, alpha) and the
// checks made on it. Equality compares the image by identity (the same pixel buffer and size).

#include <cstdint>
#include <opencv2/core/mat.hpp>
#include <optional>

namespace Lexiwand::Lookups::Models {

struct CapturedFrame {
    cv::Mat Mat;
    // The image is not a blank black or white frame.
    bool HasContent = false;
    // The content hash, present only when the capture was asked for one.
    std::optional<uint64_t> Hash;

    bool operator==(const CapturedFrame& other) const {
        return Mat.data == other.Mat.data && Mat.size == other.Mat.size && Mat.type() == other.Mat.type()
            && HasContent == other.HasContent && Hash == other.Hash;
    }
};

}  // namespace Lexiwand::Lookups::Models
