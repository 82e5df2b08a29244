#pragma once
// Unknown-word candidates in the way of MeCab's unknown-word processing: per character category,
// the entries of "unk.def" applied to runs of like characters. Immutable after construction.

#include "Core/Segmentation/Japanese/Sudachi/CategoryInfo.h"
#include "Core/Segmentation/Japanese/Sudachi/InputText.h"
#include "Core/Segmentation/Japanese/Sudachi/LatticeNode.h"
#include "Core/Segmentation/Japanese/Sudachi/OovEntry.h"

#include <QString>
#include <array>
#include <map>
#include <vector>

namespace Lexiwand::Core::Segmentation::Japanese::Sudachi {

class SudachiDictionary;

class MecabOovProvider {
public:
    // Reads "unk.def" lines "CATEGORY,left,right,cost,pos1,…,pos6". Throws InvalidData
    // "unk.def: cannot read '<line>'." for a short line or unknown category, "unk.def: the
    // dictionary has no part of speech '<pos>'." for a part of speech the dictionary lacks, and
    // FormatError for a malformed number.
    MecabOovProvider(std::map<CategoryType, CategoryInfo> categories, const QString& unkDef,
                     const SudachiDictionary& dictionary);

    // Appends the unknown-word nodes that start at normalized index `index`.
    void Provide(const InputText& input, int32_t index, bool hasDictionaryWord, std::vector<LatticeNode>& out) const;

    const std::map<CategoryType, std::vector<OovEntry>>& Entries() const { return m_entries; }

private:
    // What Provide needs of one category, by the index of its bit.
    struct CategoryRules {
        bool Used = false;  // the category has a char.def line and unk.def lines
        CategoryInfo Info;
        std::vector<OovEntry> Entries;
    };

    std::map<CategoryType, CategoryInfo> m_categories;
    std::map<CategoryType, std::vector<OovEntry>> m_entries;
    std::array<CategoryRules, 32> m_rulesByBit;
};

}  // namespace Lexiwand::Core::Segmentation::Japanese::Sudachi
