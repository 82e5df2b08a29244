#pragma once
// The six levels of a Japanese part of speech ("*" for a level that does not apply).

#include <QString>
#include <array>

namespace Lexiwand::Core::Segmentation::Japanese::Sudachi {

using PartOfSpeech = std::array<QString, 6>;

}  // namespace Lexiwand::Core::Segmentation::Japanese::Sudachi
