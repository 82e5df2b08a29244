#pragma once
// Number conversions that behave the same on every input: saturating float-to-integer casts
// (NaN gives 0) and rounding with ties to even (banker's rounding) or away from zero.

#include <QByteArrayView>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace Lexiwand::Helpers {

template <typename Int>
constexpr Int SaturatingCast(double value) {
    if (std::isnan(value)) return 0;
    if (value <= static_cast<double>(std::numeric_limits<Int>::min())) return std::numeric_limits<Int>::min();
    // max() of 64-bit types is not representable as double; >= catches the rounded-up value.
    if (value >= static_cast<double>(std::numeric_limits<Int>::max())) return std::numeric_limits<Int>::max();
    return static_cast<Int>(value);
}
inline int32_t SaturatingToInt32(double value) { return SaturatingCast<int32_t>(value); }
inline int64_t SaturatingToInt64(double value) { return SaturatingCast<int64_t>(value); }

// Decimal digits with surrounding white space (tab to carriage return, space) and an optional
// leading sign, as a 32-bit integer; nothing for anything else or a value out of range.
std::optional<int32_t> ParseInt32(QByteArrayView text);

// Nearest integer, ties to the even neighbour (2.5 -> 2, 3.5 -> 4).
double RoundHalfToEven(double value);
// Rounds to `digits` decimals, ties to even on the scaled value.
double RoundHalfToEven(double value, int digits);
// Nearest integer, ties away from zero (2.5 -> 3, -2.5 -> -3).
inline double RoundHalfAwayFromZero(double value) { return std::round(value); }

}  // namespace Lexiwand::Helpers
