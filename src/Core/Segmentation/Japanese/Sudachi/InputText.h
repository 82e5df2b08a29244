#pragma once
// One text prepared for tokenization: its normalized code points, with every position kept three
// ways (normalized code-point index for the lattice, UTF-8 byte offset for the dictionary, UTF-16
// offset in the source text for callers), plus per code point its categories, whether a word may
// begin there and how far a run of like characters reaches. Made by SudachiNormalizer::Build.

#include "Core/Segmentation/Japanese/Sudachi/CategoryType.h"

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

namespace Lexiwand::Core::Segmentation::Japanese::Sudachi {

struct InputText {
    QString SourceText;
    std::vector<int32_t> SourceOffsets;  // UTF-16 offset of each source code point, then the length
    std::vector<int32_t> CodePoints;     // the normalized text (n code points)
    std::string Bytes;                   // the normalized text in UTF-8
    std::vector<int32_t> ByteOffsets;    // byte offset of each normalized code point, then the byte count
    std::vector<int32_t> ByteToIndex;    // code point index of each byte, then n
    std::vector<int32_t> ToSource;       // source code point index of each normalized one, then the source count
    std::vector<CategoryType> Categories;
    std::vector<uint8_t> CanBegin;       // a word may begin at this index
    std::vector<int32_t> Continuity;     // length of the run from here of code points sharing a category

    int32_t Size() const { return static_cast<int32_t>(CodePoints.size()); }

    // Categories common to every code point of [begin, end), without NoOovBow and NoOovBow2; 0 when
    // the range is empty.
    CategoryType CategoryOfRange(int32_t begin, int32_t end) const;
    // Distance from `index` to the next index where a word may begin (to the end when none).
    int32_t WordCandidateLength(int32_t index) const;
    // The normalized text of [begin, end).
    QString NormalizedSlice(int32_t begin, int32_t end) const;
    // The UTF-16 offset in the source text of normalized position `index` (0..n).
    int32_t SourceOffsetOf(int32_t index) const { return SourceOffsets[ToSource[index]]; }
};

}  // namespace Lexiwand::Core::Segmentation::Japanese::Sudachi
