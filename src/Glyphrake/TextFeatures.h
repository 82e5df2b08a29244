#pragma once
// What the paragraph grouper reads from a line's text: counts, how it starts and ends, bullets,
// labels and brackets. Pure functions of the text.

#include <string_view>

namespace Glyphrake {

struct TextFeatures {
    int WordCount = 0;  // parts between U+0020 spaces
    int CjkCount = 0;   // kana, CJK ideographs and Hangul syllables
    bool StartsLower = false;
    bool StartsUpper = false;
    bool StartsWithDigit = false;
    bool IsBulletLine = false;
    bool EndsSentence = false;
    bool EndsWithHyphen = false;
    bool EndsWithContinuation = false;
    bool EndsWithColon = false;
    bool IsLabel = false;         // "Label: value"
    bool HasOpenBracket = false;  // more opening than closing brackets
    bool AllCaps = false;
    bool HasLetter = false;
    bool HasCasedLetter = false;

    // The features of `text` trimmed of white space; an empty text has none.
    static TextFeatures Classify(std::u16string_view text);
    // A bullet, a dash or star and a space, a circled number, or "a) ", "1. ", "b.-" style
    // enumerations at the start of a trimmed, non-empty text.
    static bool IsBullet(std::u16string_view trimmed);
    static int CountCjk(std::u16string_view text);
    // The text (trimmed at the end) stops on a particle, a small kana or a connective that cannot
    // end a Japanese or Chinese sentence.
    static bool EndsUnfinishedCjk(std::u16string_view text);
};

}  // namespace Glyphrake
