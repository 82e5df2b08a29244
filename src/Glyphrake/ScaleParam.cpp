/*
 * Renders a ScaleParam as text and hashes it over the same six fields that its defaulted equality
 * compares, so equal values hash alike.
 */
#include "Glyphrake/ScaleParam.h"

#include "Glyphrake/Numeric.h"
#include "Glyphrake/TextFormat.h"

#include <functional>

namespace Glyphrake {

std::string ScaleParam::ToString() const {
    return "ScaleParam { SrcWidth = " + std::to_string(SrcWidth) + ", SrcHeight = " + std::to_string(SrcHeight) +
           ", DstWidth = " + std::to_string(DstWidth) + ", DstHeight = " + std::to_string(DstHeight) +
           ", ScaleWidth = " + FormatNumber(ScaleWidth) + ", ScaleHeight = " + FormatNumber(ScaleHeight) + " }";
}

}  // namespace Glyphrake

size_t std::hash<Glyphrake::ScaleParam>::operator()(const Glyphrake::ScaleParam& p) const {
    // A field added to the struct must be mixed in here too, or values differing only there would
    // collide.
    size_t h = 0;
    auto mix = [&h](size_t v) { Glyphrake::HashCombine(h, v); };
    for (int32_t v : {p.SrcWidth, p.SrcHeight, p.DstWidth, p.DstHeight}) mix(std::hash<int32_t>{}(v));
    mix(std::hash<float>{}(p.ScaleWidth));
    mix(std::hash<float>{}(p.ScaleHeight));
    return h;
}
