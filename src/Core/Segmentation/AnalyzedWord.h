#pragma once
// One word an analyzer found: its span in the analyzed text and what the analyzer knows about it.

#include "OCR/Models/WordAnalysis.h"

#include <cstdint>

namespace Lexiwand::Core::Segmentation {

struct AnalyzedWord {
    int32_t Begin = 0;  // UTF-16 offset of the word's first code unit
    int32_t End = 0;    // UTF-16 offset just past the word (exclusive)
    OCR::Models::WordAnalysis Analysis;

    bool operator==(const AnalyzedWord&) const = default;
};

}  // namespace Lexiwand::Core::Segmentation
