#pragma once
// A learner's Korean word made of Kiwi morphemes: a noun with its particles, a verb with its
// endings, a number with its counter, or one symbol.

#include "Core/Segmentation/Korean/KiwiMorpheme.h"
#include "Core/Segmentation/Korean/KoreanWordKind.h"
#include "OCR/Models/WordAnalysis.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace Lexiwand::Core::Segmentation::Korean {

struct KoreanWord {
    int32_t Begin = 0;  // UTF-16 offset: Position of the first morpheme
    int32_t End = 0;    // the greatest morpheme end
    QString Surface;    // the text from Begin to End
    QString DictionaryForm;        // the first lookup candidate
    QStringList LookupCandidates;  // at least one, best first
    std::vector<OCR::Models::GrammarFeature> Grammar;  // in the order found, no repeats
    KoreanWordKind Kind = KoreanWordKind::Content;
    std::vector<KiwiMorpheme> Morphemes;

    bool operator==(const KoreanWord&) const = default;

    // The OCR layer's record: language "ko", no readings, lookup-worthy unless a symbol.
    OCR::Models::WordAnalysis ToAnalysis() const;
};

}  // namespace Lexiwand::Core::Segmentation::Korean
