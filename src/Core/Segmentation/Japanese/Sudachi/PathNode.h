#pragma once
// A node of the best lattice path with its word information.

#include "Core/Segmentation/Japanese/Sudachi/LatticeNode.h"
#include "Core/Segmentation/Japanese/Sudachi/WordInfo.h"

#include <cstdint>

namespace Lexiwand::Core::Segmentation::Japanese::Sudachi {

struct PathNode {
    int32_t Begin = 0;  // normalized code-point index
    int32_t End = 0;
    uint32_t WordId = kNoWordId;
    WordInfo Info;

    bool IsOov() const { return WordId >= kOovWordIdBase; }
    bool operator==(const PathNode&) const = default;
};

}  // namespace Lexiwand::Core::Segmentation::Japanese::Sudachi
