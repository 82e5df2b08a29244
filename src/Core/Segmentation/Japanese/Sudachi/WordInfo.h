#pragma once
// The decoded word-information record of one dictionary word (or a word made up by the tokenizer).

#include <QString>
#include <cstdint>
#include <vector>

namespace Lexiwand::Core::Segmentation::Japanese::Sudachi {

struct WordInfo {
    QString Surface;                    // the headword as written in the dictionary
    int32_t HeadWordByteLength = 0;     // headword length in UTF-8 bytes
    uint16_t PosId = 0;                 // index into the part-of-speech table
    QString RawNormalizedForm;          // as stored; empty = the surface
    int32_t DictionaryFormWordId = -1;  // negative or own id: the word is its own dictionary form
    QString RawDictionaryForm;          // surface of the dictionary-form word; empty = the surface
    QString RawReading;                 // katakana reading as stored; empty = the surface
    std::vector<uint32_t> AUnitSplit;
    std::vector<uint32_t> BUnitSplit;

    const QString& NormalizedForm() const { return RawNormalizedForm.isEmpty() ? Surface : RawNormalizedForm; }
    const QString& DictionaryForm() const { return RawDictionaryForm.isEmpty() ? Surface : RawDictionaryForm; }
    const QString& Reading() const { return RawReading.isEmpty() ? Surface : RawReading; }

    bool operator==(const WordInfo&) const = default;
};

}  // namespace Lexiwand::Core::Segmentation::Japanese::Sudachi
