#pragma once
// Text forms of numbers as the engine's records print them: the shortest text that reads back as
// the same value ("0.8", "20", "1e-05"), booleans as "True"/"False".

#include <string>

namespace Glyphrake {

std::string FormatNumber(float value);
std::string FormatNumber(double value);
inline const char* FormatBool(bool value) { return value ? "True" : "False"; }

}  // namespace Glyphrake
