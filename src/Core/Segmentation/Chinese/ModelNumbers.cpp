/*
 * Parses the model's numbers independently of the process locale. Integers go straight to a shared
 * helper. ParseDouble trims white space, matches the named values, and lets PlainDecimal check the
 * form and drop group separators before StrtodC converts the result. That check matters because
 * strtod by itself would accept hexadecimal input and stop quietly at trailing characters.
 */
#include "Core/Segmentation/Chinese/ModelNumbers.h"

#include "Helpers/Numeric.h"

#include <cstdlib>
#include <limits>
#include <locale.h>
#include <string>

namespace Lexiwand::Core::Segmentation::Chinese {

namespace {
bool IsNumberWhite(char c) { return (c >= '\t' && c <= '\r') || c == ' '; }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

QByteArrayView TrimNumberWhite(QByteArrayView text) {
    while (!text.isEmpty() && IsNumberWhite(text.front())) text = text.sliced(1);
    while (!text.isEmpty() && IsNumberWhite(text.back())) text.chop(1);
    return text;
}

// Parses with the C locale whatever the process locale is (Qt sets it from the environment).
double StrtodC(const std::string& text) {
    // Created once on the first call and kept for the life of the process. In a locale with a
    // decimal comma, plain strtod would read "1.5" as 1.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    return strtod_l(text.c_str(), nullptr, cLocale);
}

// The plain form of a decimal number ([sign] digits with groups [. digits] [e [sign] digits]) with
// the group separators removed, or empty when `text` is not one.
std::string PlainDecimal(QByteArrayView text) {
    std::string out;
    qsizetype i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) out += text[i++];
    int digits = 0;
    // A comma is accepted only after a digit and before the decimal point. Group sizes are not
    // checked, so "1,2,,3" becomes "123".
    for (; i < text.size() && (IsAsciiDigit(text[i]) || (text[i] == ',' && digits > 0)); ++i) {
        if (text[i] == ',') continue;
        out += text[i];
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        out += '.';
        for (++i; i < text.size() && IsAsciiDigit(text[i]); ++i, ++digits) out += text[i];
    }
    // Digits on both sides of the point are counted, so "5." and ".5" pass, while "." and "-" are
    // refused.
    if (digits == 0) return {};
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::string exponent = "e";
        qsizetype j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) exponent += text[j++];
        const qsizetype firstDigit = j;
        for (; j < text.size() && IsAsciiDigit(text[j]); ++j) exponent += text[j];
        // An exponent mark without digits, as in "1e", makes the whole text invalid.
        if (j == firstDigit) return {};
        out += exponent;
        i = j;
    }
    // Anything left over, such as the x in "12x", means the text is not a number.
    return i == text.size() ? out : std::string();
}
}  // namespace

std::optional<int32_t> ModelNumbers::ParseInt32(QByteArrayView text) { return Helpers::ParseInt32(text); }

std::optional<double> ModelNumbers::ParseDouble(QByteArrayView text) {
    text = TrimNumberWhite(text);
    const auto is = [&](const char* word) { return text.compare(QByteArrayView(word), Qt::CaseInsensitive) == 0; };
    if (is("NaN")) return std::numeric_limits<double>::quiet_NaN();
    if (is("Infinity") || is("+Infinity")) return std::numeric_limits<double>::infinity();
    if (is("-Infinity")) return -std::numeric_limits<double>::infinity();
    const std::string plain = PlainDecimal(text);
    if (plain.empty()) return std::nullopt;
    return StrtodC(plain);
}

}  // namespace Lexiwand::Core::Segmentation::Chinese
