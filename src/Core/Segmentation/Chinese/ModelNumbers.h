#pragma once
// Numbers of the Chinese model files (UTF-8 text), parsed with the invariant rules the model was
// written for (those of .NET's Int32.Parse and Double.Parse with the invariant culture): only ASCII
// digits, signs and separators count. Pure; any thread.

#include <QByteArrayView>
#include <cstdint>
#include <optional>

namespace Lexiwand::Core::Segmentation::Chinese {

class ModelNumbers {
public:
    // Decimal digits with an optional leading sign, white space (tab to carriage return, space)
    // around them; nothing when anything else is there or the value does not fit 32 bits.
    static std::optional<int32_t> ParseInt32(QByteArrayView text);

    // A floating-point number: white space around it, a leading sign, digits with ',' group
    // separators, a decimal point, an exponent; or "Infinity", "-Infinity", "NaN" (any case).
    // Values beyond the double range become infinities. Nothing when the text is not a number.
    static std::optional<double> ParseDouble(QByteArrayView text);
};

}  // namespace Lexiwand::Core::Segmentation::Chinese
