#pragma once
// How a learner reads a number written in digits: 999 → きゅうひゃくきゅうじゅうきゅう,
// 1000000 → ひゃくまん, 3.5 → さんてんご, with the sound changes of 300, 600, 800, 3000, 8000,
// 1000万 and 1兆; and a number with a common counter: 1本 → いっぽん, 3本 → さんぼん, 4日 → よっか.

#include <QString>
#include <optional>

namespace Lexiwand::Core::Segmentation::Japanese {

// The hiragana reading of a number given as ASCII digits (leading zeros allowed, at most one
// decimal point with digits on both sides), up to 9999兆; none for anything else (signs, larger
// values), whose reading is left unsaid.
std::optional<QString> JapaneseNumberReading(const QString& digits);

// The reading of the number `digits` followed by `counter` (本 匹 杯 個 回 分 日 つ 人 足 階 軒),
// with the counter's sound changes. None when the counter is not one of these or the number cannot
// be read with it: a wrong reading teaches worse than none.
std::optional<QString> JapaneseCounterReading(const QString& digits, const QString& counter);

}  // namespace Lexiwand::Core::Segmentation::Japanese
