#pragma once
// One word of the tokenizer's output, with its span in the source text.

#include "Core/Segmentation/Japanese/Sudachi/PartOfSpeech.h"

#include <QString>
#include <cstdint>

namespace Lexiwand::Core::Segmentation::Japanese::Sudachi {

struct Morpheme {
    int32_t Begin = 0;  // UTF-16 offset in the source text
    int32_t End = 0;    // UTF-16 offset just past the morpheme
    QString Surface;    // the source text of [Begin, End), not the normalized text
    QString NormalizedForm;
    QString DictionaryForm;
    QString Reading;  // katakana for dictionary words
    QString DictionaryFormReading;
    PartOfSpeech Pos;
    bool IsOov = false;
    uint32_t WordId = 0;
    int32_t DictionaryFormWordId = -1;

    int32_t Length() const { return End - Begin; }
    bool operator==(const Morpheme&) const = default;
};

}  // namespace Lexiwand::Core::Segmentation::Japanese::Sudachi
