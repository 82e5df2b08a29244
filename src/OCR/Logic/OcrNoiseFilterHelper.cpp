/*
 * Counts the letters of a paragraph over its lines and words, stopping at the second one; digits
 * and symbols are skipped, so a paragraph without letters, even an empty one, is noise.
 */
#include "OCR/Logic/OcrNoiseFilterHelper.h"

#include "Extensions/CharacterClasses.h"

#include <QStringView>
#include <optional>

namespace Lexiwand::OCR::Logic {

namespace {
// ASCII letters only below U+0080.
bool IsLetter(char32_t c) {
    if (c < 0x80) return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z');
    return Extensions::CharacterClasses::IsLetter(c);
}
}  // namespace

bool OcrNoiseFilterHelper::IsNoiseParagraph(const std::vector<Models::OcrLine>& lines) {
    std::optional<char32_t> onlyLetter;
    for (const auto& line : lines)
        for (const auto& word : line.Words())
            for (char32_t c : QStringView(word.Text()).toUcs4()) {
                if (!IsLetter(c)) continue;
                // Repeats count too: "aa" is kept, while "a 1." reaches the end with one letter
                // and is noise.
                if (onlyLetter) return false;
                onlyLetter = c;
            }
    return !onlyLetter || IsLatinOrCyrillic(*onlyLetter);
}

bool OcrNoiseFilterHelper::IsLatinOrCyrillic(char32_t c) {
    return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= 0x00C0 && c <= 0x024F) ||
           (c >= 0x0400 && c <= 0x052F);
}

}  // namespace Lexiwand::OCR::Logic
