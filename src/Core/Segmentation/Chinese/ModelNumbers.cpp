#include "Core/Segmentation/Chinese/ModelNumbers.h"

#include <cstdlib>
#include <limits>
#include <locale.h>
#include <string>

namespace Lexiwand::Core::Segmentation::Chinese {

namespace {
bool IsNumberWhite(QChar c) { return (c >= u'\t' && c <= u'\r') || c == u' '; }
bool IsAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

QStringView TrimNumberWhite(QStringView text) {
    while (!text.isEmpty() && IsNumberWhite(text.front())) text = text.mid(1);
    while (!text.isEmpty() && IsNumberWhite(text.back())) text.chop(1);
    return text;
}

// Parses with the C locale whatever the process locale is (Qt sets it from the environment).
double StrtodC(const std::string& text) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    return strtod_l(text.c_str(), nullptr, cLocale);
}

// The plain form of a decimal number ([sign] digits with groups [. digits] [e [sign] digits]) with
// the group separators removed, or empty when `text` is not one.
std::string PlainDecimal(QStringView text) {
    std::string out;
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) out += char(text[i++].unicode());
    int digits = 0;
    for (; i < text.size() && (IsAsciiDigit(text[i]) || (text[i] == u',' && digits > 0)); ++i) {
        if (text[i] == u',') continue;
        out += char(text[i].unicode());
        ++digits;
    }
    if (i < text.size() && text[i] == u'.') {
        out += '.';
        for (++i; i < text.size() && IsAsciiDigit(text[i]); ++i, ++digits) out += char(text[i].unicode());
    }
    if (digits == 0) return {};
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        std::string exponent = "e";
        qsizetype j = i + 1;
        if (j < text.size() && (text[j] == u'+' || text[j] == u'-')) exponent += char(text[j++].unicode());
        const qsizetype firstDigit = j;
        for (; j < text.size() && IsAsciiDigit(text[j]); ++j) exponent += char(text[j].unicode());
        if (j == firstDigit) return {};
        out += exponent;
        i = j;
    }
    return i == text.size() ? out : std::string();
}
}  // namespace

std::optional<int32_t> ModelNumbers::ParseInt32(QStringView text) {
    text = TrimNumberWhite(text);
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    if (text.isEmpty()) return std::nullopt;
    int64_t value = 0;
    for (const QChar c : text) {
        if (!IsAsciiDigit(c)) return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int32_t>::max() || value < std::numeric_limits<int32_t>::min()) return std::nullopt;
    return static_cast<int32_t>(value);
}

std::optional<double> ModelNumbers::ParseDouble(QStringView text) {
    text = TrimNumberWhite(text);
    if (text.compare(u"NaN", Qt::CaseInsensitive) == 0) return std::numeric_limits<double>::quiet_NaN();
    if (text.compare(u"Infinity", Qt::CaseInsensitive) == 0 || text.compare(u"+Infinity", Qt::CaseInsensitive) == 0)
        return std::numeric_limits<double>::infinity();
    if (text.compare(u"-Infinity", Qt::CaseInsensitive) == 0) return -std::numeric_limits<double>::infinity();
    const std::string plain = PlainDecimal(text);
    if (plain.empty()) return std::nullopt;
    return StrtodC(plain);
}

}  // namespace Lexiwand::Core::Segmentation::Chinese
