#pragma once
// Character classes the engine decides by. Characters are UTF-16 code units; a surrogate is
// neither a letter nor a digit.

#include <string>
#include <string_view>

namespace Glyphrake {

class UnicodeHelper {
public:
    // Hebrew, Arabic, Syriac, Thaana, NKo and neighbours, and their presentation forms.
    static bool IsRtlCharacter(char16_t c);
    // More right-to-left characters than other letters; digits, spaces and punctuation count for
    // neither side. False for an empty text.
    static bool IsRtlText(std::u16string_view text);
    static bool IsHangul(char16_t c);
    // CJK blocks, kana, Bopomofo, Hangul compatibility Jamo and syllables; not the fullwidth forms.
    static bool IsEastAsian(char16_t c);

    // Unicode general categories: letters are Lu, Ll, Lt, Lm and Lo.
    static bool IsLetter(char16_t c);
    static bool IsUpper(char16_t c);  // Lu
    static bool IsLower(char16_t c);  // Ll
    static bool IsDecimalDigit(char16_t c);  // Nd
    // Space, line and paragraph separators and the control white space (tab … carriage return, U+0085).
    static bool IsWhiteSpace(char16_t c);
    static std::u16string_view Trim(std::u16string_view text);
    static std::u16string_view TrimEnd(std::u16string_view text);

    // The text with its user-perceived characters (grapheme clusters) in reverse order.
    static std::u16string ReverseTextElements(std::u16string_view text);

    // Conversions at the edges (files, tools); invalid sequences become U+FFFD.
    static std::u16string FromUtf8(std::string_view text);
    static std::string ToUtf8(std::u16string_view text);
};

}  // namespace Glyphrake
