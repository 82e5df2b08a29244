#pragma once
// A learner's word made of one or more morphemes: 食べ+させ+られ+た is one word to look up.

#include "Core/Segmentation/Japanese/JapaneseWordKind.h"
#include "Core/Segmentation/Japanese/Sudachi/Morpheme.h"
#include "OCR/Models/WordAnalysis.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace Lexiwand::Core::Segmentation::Japanese {

struct JapaneseWord {
    int32_t Begin = 0;  // UTF-16 offsets in the source text
    int32_t End = 0;
    QString Surface;
    QString Reading;  // hiragana; empty for Symbol
    QString DictionaryForm;  // the first lookup candidate
    QString DictionaryFormReading;  // hiragana; empty for Symbol
    QStringList LookupCandidates;  // best first, no duplicates
    std::vector<OCR::Models::GrammarFeature> Grammar;  // text order, no feature twice in a row
    JapaneseWordKind Kind = JapaneseWordKind::Content;
    std::vector<Sudachi::Morpheme> Morphemes;

    int32_t Length() const { return End - Begin; }
    bool operator==(const JapaneseWord&) const = default;

    // The OCR layer's record of the word; a reading that merely repeats a kana form is emptied.
    OCR::Models::WordAnalysis ToAnalysis() const;
    // Empty when `form` in hiragana equals `reading`, else `reading`.
    static QString ReadingOf(const QString& form, const QString& reading);
    // Katakana ァ..ヶ lowered to hiragana; everything else (ー too) kept.
    static QString ToHiragana(const QString& text);
};

}  // namespace Lexiwand::Core::Segmentation::Japanese
