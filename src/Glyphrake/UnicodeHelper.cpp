/*
 * Classifies single UTF-16 code units by fixed ranges or by ICU's general category, and builds the
 * text operations on top of that. Trimming relies on the white-space test, and the direction test
 * weighs right-to-left characters against other letters. Reversal and the UTF-8 conversions go
 * through ICU strings. No state is kept between calls.
 */
#include "Glyphrake/UnicodeHelper.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>

namespace Glyphrake {

bool UnicodeHelper::IsRtlCharacter(char16_t c) {
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

bool UnicodeHelper::IsRtlText(std::u16string_view text) {
    int rtl = 0;
    int other = 0;
    for (char16_t c : text) {
        if (IsRtlCharacter(c)) {
            // Setting bit 0x20 folds ASCII capitals to small letters ('A' 0x41 becomes 0x61),
            // which settles plain Latin letters without an ICU lookup.
            ++rtl;
        } else if ((c < 0x80 && ((c | 0x20) >= u'a' && (c | 0x20) <= u'z')) || IsLetter(c)) {
            ++other;
        }
    }
    // A tie is not right-to-left.
    return rtl > other;
}

bool UnicodeHelper::IsHangul(char16_t c) {
    return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F) || (c >= 0xAC00 && c <= 0xD7AF);
}

bool UnicodeHelper::IsEastAsian(char16_t c) {
    return (c >= 0x2E80 && c <= 0x2EFF) || (c >= 0x3000 && c <= 0x312F) || (c >= 0x3130 && c <= 0x319F) ||
           (c >= 0x31A0 && c <= 0x31BF) || (c >= 0x31F0 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xAC00 && c <= 0xD7AF);
}

bool UnicodeHelper::IsLetter(char16_t c) {
    switch (u_charType(c)) {
    case U_UPPERCASE_LETTER:
    case U_LOWERCASE_LETTER:
    case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER:
    case U_OTHER_LETTER:
        return true;
    default:
        return false;
    }
}

bool UnicodeHelper::IsUpper(char16_t c) { return u_charType(c) == U_UPPERCASE_LETTER; }
bool UnicodeHelper::IsLower(char16_t c) { return u_charType(c) == U_LOWERCASE_LETTER; }
bool UnicodeHelper::IsDecimalDigit(char16_t c) { return u_charType(c) == U_DECIMAL_DIGIT_NUMBER; }

bool UnicodeHelper::IsWhiteSpace(char16_t c) {
    if ((c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0) return true;
    const int8_t type = u_charType(c);
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

// The result is a view into the caller's characters, so it must not outlive them. A text of white
// space alone gives an empty view.
std::u16string_view UnicodeHelper::Trim(std::u16string_view text) {
    size_t start = 0;
    while (start < text.size() && IsWhiteSpace(text[start])) ++start;
    return TrimEnd(text.substr(start));
}

std::u16string_view UnicodeHelper::TrimEnd(std::u16string_view text) {
    size_t end = text.size();
    while (end > 0 && IsWhiteSpace(text[end - 1])) --end;
    return text.substr(0, end);
}

// Walks the cluster boundaries from the end and appends each cluster with its own units in their
// original order. For "e", U+0301, "x" the boundaries are 3, 2 and 0, giving "x", "e", U+0301: the
// accent stays on its letter. If ICU cannot create the iterator, single code units are reversed
// instead.
std::u16string UnicodeHelper::ReverseTextElements(std::u16string_view text) {
    if (text.size() < 2) return std::u16string(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) return std::u16string(text.rbegin(), text.rend());
    // A read-only alias of `text`, not a copy; `false` says that it need not end in a zero.
    const icu::UnicodeString source(false, text.data(), static_cast<int32_t>(text.size()));
    it->setText(source);
    std::u16string reversed;
    reversed.reserve(text.size());
    int32_t end = it->last();
    for (int32_t start = it->previous(); start != icu::BreakIterator::DONE; end = start, start = it->previous())
        reversed.append(text.substr(start, end - start));
    return reversed;
}

std::u16string UnicodeHelper::FromUtf8(std::string_view text) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // The length is passed explicitly because getBuffer does not promise a terminating zero.
    return std::u16string(u.getBuffer(), u.getBuffer() + u.length());
}

std::string UnicodeHelper::ToUtf8(std::u16string_view text) {
    std::string out;
    icu::UnicodeString(false, text.data(), static_cast<int32_t>(text.size())).toUTF8String(out);
    return out;
}

}  // namespace Glyphrake
