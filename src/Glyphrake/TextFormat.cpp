/*
 * Prints floating-point numbers through one template.
 */
#include "Glyphrake/TextFormat.h"

#include <charconv>
#include <cmath>

namespace Glyphrake {

namespace {

// Instantiated per type, so 0.8f is shortened as a float and not as its longer double value. NaN
// and infinities get their own spellings before to_chars runs.
template <typename T>
std::string Shortest(T value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general);
    return std::string(buffer, result.ptr);
}

}  // namespace

std::string FormatNumber(float value) { return Shortest(value); }
std::string FormatNumber(double value) { return Shortest(value); }

}  // namespace Glyphrake
