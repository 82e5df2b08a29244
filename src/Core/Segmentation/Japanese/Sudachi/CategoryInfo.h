#pragma once
// One category definition line of "char.def": how unknown words of the category are made.

#include "Core/Segmentation/Japanese/Sudachi/CategoryType.h"

#include <cstdint>

namespace Lexiwand::Core::Segmentation::Japanese::Sudachi {

struct CategoryInfo {
    CategoryType Type = 0;
    bool Invoke = false;  // unknown words are made even where dictionary words start
    bool Group = false;   // one unknown word covers the whole run of the category
    int32_t Length = 0;   // unknown words of 1 to Length characters are made

    bool operator==(const CategoryInfo&) const = default;
};

}  // namespace Lexiwand::Core::Segmentation::Japanese::Sudachi
