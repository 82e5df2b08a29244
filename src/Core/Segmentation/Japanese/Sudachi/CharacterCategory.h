#pragma once
// The character categories of a "char.def" text: which categories each code point has, and the
// category definition lines. Immutable after Parse; safe on any thread.

#include "Core/Segmentation/Japanese/Sudachi/CategoryInfo.h"
#include "Core/Segmentation/Japanese/Sudachi/CategoryType.h"

#include <QString>
#include <QStringView>
#include <map>
#include <vector>

namespace Lexiwand::Core::Segmentation::Japanese::Sudachi {

class CharacterCategory {
public:
    // Parses a char.def text. Throws InvalidData "char.def: unknown category '<name>' in '<line>'."
    // for a range with an unknown name, "char.def: cannot read the category line '<line>'." for a
    // bad definition line, and FormatError for malformed numbers.
    static CharacterCategory Parse(const QString& text);
    // A code point written as hexadecimal ("0x3041", prefix optional, white space allowed).
    static int32_t ParseHex(QStringView field);

    // The categories of a code point; Default for one that no range covers.
    CategoryType GetCategoryTypes(int32_t codePoint) const {
        if (codePoint >= 0 && codePoint < kTableSize) return m_bmp[codePoint];
        return LookUp(codePoint);
    }
    const std::map<CategoryType, CategoryInfo>& CategoryInfos() const { return m_infos; }
    const std::vector<int32_t>& Boundaries() const { return m_boundaries; }

private:
    static constexpr int32_t kTableSize = 0x10000;
    CategoryType LookUp(int32_t codePoint) const;

    std::vector<int32_t> m_boundaries;       // every range start and exclusive end, sorted, unique
    std::vector<CategoryType> m_segments;    // categories from each boundary up to the next
    std::map<CategoryType, CategoryInfo> m_infos;
    std::vector<CategoryType> m_bmp;         // LookUp of every BMP code point, for speed
};

}  // namespace Lexiwand::Core::Segmentation::Japanese::Sudachi
