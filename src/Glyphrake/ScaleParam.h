#pragma once
// The sizes of one detection run: the padded image and the model input it is resized to.

#include <cstdint>
#include <string>

namespace Glyphrake {

struct ScaleParam {
    int32_t SrcWidth = 0;   // padded image
    int32_t SrcHeight = 0;
    int32_t DstWidth = 0;   // detection input, multiples of 32
    int32_t DstHeight = 0;
    float ScaleWidth = 0;   // DstWidth / SrcWidth
    float ScaleHeight = 0;  // DstHeight / SrcHeight

    bool operator==(const ScaleParam&) const = default;
    // "ScaleParam { SrcWidth = …, SrcHeight = …, DstWidth = …, DstHeight = …, ScaleWidth = …, ScaleHeight = … }"
    std::string ToString() const;
};

}  // namespace Glyphrake

template <>
struct std::hash<Glyphrake::ScaleParam> {
    size_t operator()(const Glyphrake::ScaleParam& p) const;
};
