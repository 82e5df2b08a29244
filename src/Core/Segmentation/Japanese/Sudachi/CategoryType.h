#pragma once
// Character categories of "char.def": a set of flags per code point.

#include <QStringView>
#include <cstdint>

namespace Lexiwand::Core::Segmentation::Japanese::Sudachi {

using CategoryType = uint32_t;

namespace Categories {
inline constexpr CategoryType Default = 0x1;
inline constexpr CategoryType Space = 0x2;
inline constexpr CategoryType Kanji = 0x4;
inline constexpr CategoryType Symbol = 0x8;
inline constexpr CategoryType Numeric = 0x10;
inline constexpr CategoryType Alpha = 0x20;
inline constexpr CategoryType Hiragana = 0x40;
inline constexpr CategoryType Katakana = 0x80;
inline constexpr CategoryType KanjiNumeric = 0x100;
inline constexpr CategoryType Greek = 0x200;
inline constexpr CategoryType Cyrillic = 0x400;
inline constexpr CategoryType User1 = 0x800;
inline constexpr CategoryType User2 = 0x1000;
inline constexpr CategoryType User3 = 0x2000;
inline constexpr CategoryType User4 = 0x4000;
// No unknown word may begin here (and the code point cannot begin a word).
inline constexpr CategoryType NoOovBow = 0x40000000;
// Like NoOovBow, and the next code point cannot begin a word either.
inline constexpr CategoryType NoOovBow2 = 0x80000000;
inline constexpr CategoryType All = 0x3FFFFFFF;
}  // namespace Categories

class CategoryTypeParser {
public:
    // The value of a char.def category name (exact, case-sensitive); false (value 0) otherwise.
    static bool TryParse(QStringView name, CategoryType& value);
};

}  // namespace Lexiwand::Core::Segmentation::Japanese::Sudachi
