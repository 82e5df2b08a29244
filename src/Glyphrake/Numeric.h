#pragma once
// Number helpers shared by the engine: float-to-integer conversions that are defined for every input
// (truncation toward zero, saturation at the 32-bit range, NaN gives 0), rounding with ties to the
// even neighbour, the distance of two points and hash combining.

#include <opencv2/core/types.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace Glyphrake {

// Truncates toward zero; values at or above 2^31 give INT32_MAX, at or below -2^31 INT32_MIN, NaN 0.
constexpr int32_t ToInt32(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483648.0) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// Nearest integer, ties to even (2.5 -> 2, 3.5 -> 4), saturated like ToInt32.
inline int32_t RoundToInt32(double value) { return ToInt32(std::nearbyint(value)); }

// Rounds to `digits` decimals, ties to even on the scaled value.
inline double RoundHalfToEven(double value, int digits) {
    const double scale = std::pow(10.0, digits);
    return std::nearbyint(value * scale) / scale;
}

// Euclidean distance.
inline float Distance(const cv::Point2f& a, const cv::Point2f& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Mixes `value` into `seed` (the Boost recipe with the 64-bit golden ratio).
inline void HashCombine(size_t& seed, size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

}  // namespace Glyphrake
