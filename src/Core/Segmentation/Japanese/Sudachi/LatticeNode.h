#pragma once
// A candidate word in the lattice: a dictionary word, an unknown word or the start/end node.

#include <cstdint>

namespace Lexiwand::Core::Segmentation::Japanese::Sudachi {

// Word ids at or above this mark unknown words (0xF0000000 | part-of-speech id).
inline constexpr uint32_t kOovWordIdBase = 0xF0000000;
// The word id of the start and end nodes, and of joined numerals.
inline constexpr uint32_t kNoWordId = 0xFFFFFFFF;

struct LatticeNode {
    int32_t Begin = 0;  // first normalized code-point index
    int32_t End = 0;    // normalized index just past the node
    uint16_t LeftId = 0;
    uint16_t RightId = 0;
    int16_t Cost = 0;
    uint32_t WordId = kNoWordId;

    bool IsOov() const { return WordId >= kOovWordIdBase; }
    bool operator==(const LatticeNode&) const = default;
};

}  // namespace Lexiwand::Core::Segmentation::Japanese::Sudachi
