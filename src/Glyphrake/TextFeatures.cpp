/*
 * Turns one line of text into a set of flags and counts for layout decisions. Classify trims the
 * text first and returns the defaults if nothing is left, so the helpers after it can rely on a
 * first and a last character. Each helper then fills its own fields of the same struct
 * independently, so their order does not matter. Nothing is kept between calls.
 */
#include "Glyphrake/TextFeatures.h"

#include "Glyphrake/UnicodeHelper.h"

namespace Glyphrake {

namespace {

using U = UnicodeHelper;

bool OneOf(char16_t c, std::u16string_view set) { return set.find(c) != std::u16string_view::npos; }

// Only non-empty parts count, so "a  b" with two spaces gives 2. Setting `end` to the text's size
// for the last part moves `start` past it, which ends the loop.
int CountWords(std::u16string_view text) {
    int count = 0;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(u' ', start);
        if (end == std::u16string_view::npos) end = text.size();
        if (end > start) ++count;
        start = end + 1;
    }
    return count;
}

// The first letter or digit decides and anything before it is skipped: "(a" starts lower. A letter
// without case, such as an ideograph, stops the search with all three flags false.
void ClassifyStart(std::u16string_view text, TextFeatures& f) {
    for (char16_t c : text) {
        if (U::IsDecimalDigit(c)) {
            f.StartsWithDigit = true;
            return;
        }
        if (U::IsLetter(c)) {
            f.StartsLower = U::IsLower(c);
            f.StartsUpper = U::IsUpper(c);
            return;
        }
    }
}

void ClassifyEnd(std::u16string_view text, TextFeatures& f) {
    const char16_t c = text.back();
    f.EndsSentence = OneOf(c, u".!?。！？…");
    f.EndsWithHyphen = c == u'-' || c == 0x2010 || c == 0x2013 || c == 0x2014;
    f.EndsWithContinuation = OneOf(c, u",;、，；·・");
    f.EndsWithColon = c == u':' || c == u'：';
}

// Brackets are counted without matching their kinds, so "(]" balances. AllCaps needs two letters
// or more, and one caseless letter is enough to prevent it.
void ClassifyLetters(std::u16string_view text, TextFeatures& f) {
    int letters = 0;
    bool anyNotUpper = false;
    int brackets = 0;
    for (char16_t c : text) {
        if (U::IsLetter(c)) {
            ++letters;
            if (!U::IsUpper(c)) anyNotUpper = true;
        }
        if (U::IsUpper(c) || U::IsLower(c)) f.HasCasedLetter = true;
        if (OneOf(c, u"([{（《「『")) ++brackets;
        if (OneOf(c, u")]}）》」』")) --brackets;
    }
    f.HasLetter = letters > 0;
    f.AllCaps = letters > 1 && !anyNotUpper;
    f.HasOpenBracket = brackets > 0;
}

}  // namespace

TextFeatures TextFeatures::Classify(std::u16string_view text) {
    TextFeatures f;
    text = U::Trim(text);
    if (text.empty()) return f;
    f.WordCount = CountWords(text);
    f.CjkCount = CountCjk(text);
    f.IsBulletLine = IsBullet(text);
    ClassifyStart(text, f);
    ClassifyEnd(text, f);
    ClassifyLetters(text, f);
    // Only the first colon is tested. "Total: 5" is a label; "12:30" is not, as it starts with a
    // digit.
    const size_t colon = text.find_first_of(u":：");
    f.IsLabel = colon != std::u16string_view::npos && colon > 0 && colon < text.size() - 1 && U::IsLetter(text[0]);
    return f;
}

bool TextFeatures::IsBullet(std::u16string_view text) {
    if (text.empty()) return false;
    const char16_t c = text[0];
    if (OneOf(c, u"•·●○◦▪▫■□◆◇‣⁃")) return true;
    if ((c == u'*' || c == u'-' || c == 0x2013 || c == 0x2014) && text.size() >= 2 && text[1] == u' ') return true;
    if (c >= 0x2460 && c <= 0x2473) return true;
    // The third character keeps decimals out: "1.5 m" fails on the 5.
    return text.size() >= 3 && (U::IsLetter(c) || U::IsDecimalDigit(c)) && (text[1] == u')' || text[1] == u'.') &&
           (text[2] == u' ' || text[2] == u'-' || text[2] == 0x2013);
}

int TextFeatures::CountCjk(std::u16string_view text) {
    int count = 0;
    for (char16_t c : text)
        if ((c >= 0x3040 && c <= 0x30FF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF)) ++count;
    return count;
}

bool TextFeatures::EndsUnfinishedCjk(std::u16string_view text) {
    text = U::TrimEnd(text);
    if (text.empty()) return false;
    return OneOf(text.back(), u"てでとがはをにもへやのらどしつ" u"ーッャュョぁぃぅぇぉっゃゅょ" u"的和与及或而但因於");
}

}  // namespace Glyphrake
