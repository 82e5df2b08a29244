/*
 * Turns the lines of unk.def into rules per character category once, then proposes unknown-word
 * nodes from them at a text position. The constructor files the parsed entries by category and
 * joins them with the category settings into an array indexed by bit. Provide reads only that
 * array and the input's categories and run lengths, and appends to the caller's vector.
 */
#include "Core/Segmentation/Japanese/Sudachi/MecabOovProvider.h"

#include "Core/Segmentation/Japanese/Sudachi/SudachiDictionary.h"
#include "Platform/Exceptions.h"

#include <bit>
#include <limits>

namespace Lexiwand::Core::Segmentation::Japanese::Sudachi {

using Platform::InvalidData;

namespace {
template <typename T>
T ParseNumber(const QString& field) {
    bool ok = false;
    const qlonglong value = field.trimmed().toLongLong(&ok, 10);
    if (!ok) throw Platform::FormatError(QStringLiteral("unk.def: '%1' is not a number.").arg(field));
    // Checked before narrowing: a left id of -1 or 65536 throws here instead of wrapping to
    // another valid 16-bit id.
    if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max())
        throw Platform::FormatError(QStringLiteral("unk.def: %1 is out of range.").arg(field));
    return static_cast<T>(value);
}
}  // namespace

MecabOovProvider::MecabOovProvider(std::map<CategoryType, CategoryInfo> categories, const QString& unkDef,
                                   const SudachiDictionary& dictionary)
    : m_categories(std::move(categories)) {
    for (QStringView rawLine : QStringView(unkDef).split(u'\n')) {
        const QString line = rawLine.trimmed().toString();
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        const QStringList fields = line.split(u',');
        CategoryType type = 0;
        if (fields.size() < 10 || !CategoryTypeParser::TryParse(fields[0], type))
            throw InvalidData(QStringLiteral("unk.def: cannot read '%1'.").arg(line));
        PartOfSpeech pos;
        for (int level = 0; level < 6; ++level) pos[level] = fields[4 + level];
        const int posId = dictionary.FindPosId(pos);
        if (posId < 0)
            throw InvalidData(QStringLiteral("unk.def: the dictionary has no part of speech '%1'.")
                                  .arg(fields.mid(4, 6).join(u',')));
        m_entries[type].push_back(OovEntry{ParseNumber<uint16_t>(fields[1]), ParseNumber<uint16_t>(fields[2]),
                                           ParseNumber<int16_t>(fields[3]), static_cast<uint16_t>(posId)});
    }
    // Only a category of exactly one bit gets a rule, since its bit index is the slot: category 4
    // goes to slot 2. One without unk.def entries keeps Used false, and Provide passes over it.
    for (const auto& [type, info] : m_categories) {
        const auto entries = m_entries.find(type);
        if (!std::has_single_bit(type) || entries == m_entries.end()) continue;
        m_rulesByBit[std::countr_zero(type)] = {true, info, entries->second};
    }
}

void MecabOovProvider::Provide(const InputText& input, int32_t index, bool hasDictionaryWord,
                               std::vector<LatticeNode>& out) const {
    const int32_t run = input.Continuity[index];
    if (run == 0) return;
    const int32_t n = input.Size();
    auto make = [&](int32_t end, const OovEntry& entry) {
        out.push_back(LatticeNode{index, end, entry.LeftId, entry.RightId, entry.Cost, kOovWordIdBase | entry.PosId});
    };
    // Category by category, lowest bit first.
    for (CategoryType rest = input.Categories[index] & Categories::All; rest != 0; rest &= rest - 1) {
        const CategoryRules& rules = m_rulesByBit[std::countr_zero(rest)];
        // Without Invoke, a category proposes unknown words only where the dictionary found none.
        if (!rules.Used || (!rules.Info.Invoke && hasDictionaryWord)) continue;
        // With Group the whole run becomes one candidate, and the shorter lengths then stop one
        // below it so that it isn't added twice. A run of 3 with Length 5 gives lengths 3, 1, 2;
        // without Group, Length 2 gives just 1 and 2.
        int32_t maxLength = run;
        if (rules.Info.Group) {
            for (const OovEntry& entry : rules.Entries) make(index + run, entry);
            maxLength = run - 1;
        }
        for (int32_t length = 1; length <= rules.Info.Length; ++length) {
            const int32_t end = std::min(n, index + length);
            if (end - index > maxLength) break;
            for (const OovEntry& entry : rules.Entries) make(end, entry);
        }
    }
}

}  // namespace Lexiwand::Core::Segmentation::Japanese::Sudachi
