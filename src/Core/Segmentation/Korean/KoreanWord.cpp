/*
 * Converts a Korean word into the OCR layer's record. The candidates and grammar are copied into
 * shared constant objects, so the record stays valid after the word it came from is destroyed, as
 * happens in KoreanSegmenterService::Analyze.
 */
#include "Core/Segmentation/Korean/KoreanWord.h"

namespace Lexiwand::Core::Segmentation::Korean {

OCR::Models::WordAnalysis KoreanWord::ToAnalysis() const {
    OCR::Models::WordAnalysis analysis;
    analysis.Language = QStringLiteral("ko");
    analysis.Surface = Surface;
    analysis.Reading = QStringLiteral("");
    analysis.DictionaryForm = DictionaryForm;
    analysis.DictionaryFormReading = QStringLiteral("");
    analysis.LookupCandidates = std::make_shared<const QStringList>(LookupCandidates);
    analysis.Grammar = std::make_shared<const std::vector<OCR::Models::GrammarFeature>>(Grammar);
    analysis.IsLookupWorthy = Kind != KoreanWordKind::Symbol;
    return analysis;
}

}  // namespace Lexiwand::Core::Segmentation::Korean
