#include "Core/Segmentation/Japanese/JapaneseWord.h"

#include <algorithm>

namespace Lexiwand::Core::Segmentation::Japanese {

QString JapaneseWord::ToHiragana(QString text) {
    const auto isKatakana = [](QChar c) { return c.unicode() >= 0x30A1 && c.unicode() <= 0x30F6; };
    // Only a text that has katakana is touched (and so copied when shared).
    qsizetype at = std::find_if(text.cbegin(), text.cend(), isKatakana) - text.cbegin();
    if (at == text.size()) return text;
    QChar* data = text.data();
    for (; at < text.size(); ++at) {
        if (isKatakana(data[at])) data[at] = QChar(char16_t(data[at].unicode() - 0x60));
    }
    return text;
}

QString JapaneseWord::ReadingOf(const QString& form, const QString& reading) {
    return ToHiragana(form) == reading ? QString() : reading;
}

OCR::Models::WordAnalysis JapaneseWord::ToAnalysis() const {
    OCR::Models::WordAnalysis analysis;
    analysis.Language = QStringLiteral("ja");
    analysis.Surface = Surface;
    analysis.Reading = ReadingOf(Surface, Reading);
    analysis.DictionaryForm = DictionaryForm;
    analysis.DictionaryFormReading = ReadingOf(DictionaryForm, DictionaryFormReading);
    analysis.LookupCandidates = std::make_shared<const QStringList>(LookupCandidates);
    analysis.Grammar = std::make_shared<const std::vector<OCR::Models::GrammarFeature>>(Grammar);
    analysis.IsLookupWorthy = Kind != JapaneseWordKind::Symbol;
    return analysis;
}

}  // namespace Lexiwand::Core::Segmentation::Japanese
