#pragma once
// One line of "unk.def": the connection ids, cost and part of speech of an unknown word.

#include <cstdint>

namespace Lexiwand::Core::Segmentation::Japanese::Sudachi {

struct OovEntry {
    uint16_t LeftId = 0;
    uint16_t RightId = 0;
    int16_t Cost = 0;
    uint16_t PosId = 0;  // index of the line's part of speech in the dictionary

    bool operator==(const OovEntry&) const = default;
};

}  // namespace Lexiwand::Core::Segmentation::Japanese::Sudachi
