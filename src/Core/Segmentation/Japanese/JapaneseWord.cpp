/*
 * Fills the OCR layer's record from a finished word, dropping either reading when the written form
 * already spells it out in kana.
 */
#include "Core/Segmentation/Japanese/JapaneseWord.h"

namespace Lexiwand::Core::Segmentation::Japanese {

QString JapaneseWord::ToHiragana(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        // Both kana blocks share one order, 0x60 apart: ア (0x30A2) becomes あ (0x3042). Subtraction
        // yields an int, hence the cast back.
        if (c.unicode() >= 0x30A1 && c.unicode() <= 0x30F6) c = QChar(char16_t(c.unicode() - 0x60));
    }
    return out;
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
    // Particles, auxiliaries and numbers stay worth a lookup; Symbol alone does not.
    analysis.IsLookupWorthy = Kind != JapaneseWordKind::Symbol;
    return analysis;
}

}  // namespace Lexiwand::Core::Segmentation::Japanese
