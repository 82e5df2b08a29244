#pragma once
// How a learner reads a number written in digits: 999 → きゅうひゃくきゅうじゅうきゅう,
// 1000000 → ひゃくまん, with the sound changes of 300, 600, 800, 3000, 8000 and 1兆.

#include <QString>
#include <optional>

namespace Lexiwand::Core::Segmentation::Japanese {

// The hiragana reading of a whole number given as ASCII digits (leading zeros allowed), up to
// 9999兆; none for anything else (decimals, signs, larger values), whose reading is left unsaid.
std::optional<QString> JapaneseNumberReading(const QString& digits);

}  // namespace Lexiwand::Core::Segmentation::Japanese
