/*
 * Rounds by comparing the part above the floor with one half, and parses integers in 64 bits so
 * that the range can be tested before narrowing.
 */
#include "Helpers/Numeric.h"

namespace Lexiwand::Helpers {

double RoundHalfToEven(double value) {
    const double floor = std::floor(value);
    const double diff = value - floor;
    if (diff > 0.5) return floor + 1.0;
    if (diff < 0.5) return floor;
    // On a tie the even neighbour wins: -2.5 has floor -3, which is odd, so the result is -2.
    return std::fmod(floor, 2.0) == 0.0 ? floor : floor + 1.0;
}

double RoundHalfToEven(double value, int digits) {
    if (!std::isfinite(value)) return value;
    const double scale = std::pow(10.0, digits);
    const double scaled = value * scale;
    // Scaling can overflow, as with 1e308 and two digits; the value is then returned unrounded
    // instead of as infinity.
    if (!std::isfinite(scaled)) return value;
    return RoundHalfToEven(scaled) / scale;
}

std::optional<int32_t> ParseInt32(QByteArrayView text) {
    const auto white = [](char c) { return (c >= '\t' && c <= '\r') || c == ' '; };
    while (!text.isEmpty() && white(text.front())) text = text.sliced(1);
    while (!text.isEmpty() && white(text.back())) text.chop(1);
    bool negative = false;
    if (!text.isEmpty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text = text.sliced(1);
    }
    if (text.isEmpty()) return std::nullopt;
    int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        // One more than the maximum passes here because -2147483648 has that magnitude; the check
        // after the sign is applied rejects it when positive. Testing after each digit also keeps
        // long input from overflowing `value`.
        if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int32_t>::max() || value < std::numeric_limits<int32_t>::min()) return std::nullopt;
    return static_cast<int32_t>(value);
}

}  // namespace Lexiwand::Helpers
