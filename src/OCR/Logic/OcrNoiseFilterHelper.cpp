#include "OCR/Logic/OcrNoiseFilterHelper.h"

#include <QStringView>
#include <optional>

namespace Lexiwand::OCR::Logic {

namespace {
bool IsLetter(char32_t c) {
    if (c < 0x80) return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z');
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
        return true;
    default:
        return false;
    }
}
}  // namespace

bool OcrNoiseFilterHelper::IsNoiseParagraph(const std::vector<Models::OcrLine>& lines) {
    std::optional<char32_t> onlyLetter;
    for (const auto& line : lines)
        for (const auto& word : line.Words())
            for (char32_t c : QStringView(word.Text()).toUcs4()) {
                if (!IsLetter(c)) continue;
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
