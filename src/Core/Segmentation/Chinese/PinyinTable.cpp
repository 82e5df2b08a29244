/*
 * Keeps keys and readings in one UTF-16 string and finds them by binary search over entries that
 * hold offsets into it. Load decodes the lines, sorts the entries by key and drops repeated keys,
 * which gives Lookup its order. Find and FindMarked both go through Lookup and return views into
 * the table's own strings, so the table must outlive them. MarkTones has to run before FindMarked
 * can answer.
 */
#include "Core/Segmentation/Chinese/PinyinTable.h"

#include "Core/Segmentation/Chinese/ChineseReading.h"
#include "Core/Segmentation/Chinese/ModelTextFile.h"

#include <algorithm>

namespace Lexiwand::Core::Segmentation::Chinese {

PinyinTable PinyinTable::Load(const QString& path) {
    ModelTextFile file(path);
    PinyinTable table;
    // Sized once to the byte count, the upper bound of the decoded length, so text and end stay
    // valid while the lines are decoded in place.
    table.m_text.resize(file.Size());
    char16_t* const text = reinterpret_cast<char16_t*>(table.m_text.data());
    char16_t* end = text;
    table.m_entries.reserve(300000);
    QByteArrayView line;
    while (file.NextLine(line)) {
        const qsizetype tab = line.indexOf('\t');
        if (tab <= 0) continue;
        char16_t* const keyEnd = file.Decode(line.first(tab), end);
        char16_t* const readingEnd = file.Decode(line.sliced(tab + 1), keyEnd);
        // The reading follows its key directly and the tab is not stored. A first line with a
        // two-unit key and a three-unit reading gives Key 0, KeyLength 2, Reading 2, ReadingLength
        // 3, and the next key starts at 5.
        table.m_entries.push_back({static_cast<uint32_t>(end - text), static_cast<uint32_t>(keyEnd - end),
                                   static_cast<uint32_t>(keyEnd - text), static_cast<uint32_t>(readingEnd - keyEnd)});
        end = readingEnd;
    }
    table.m_text.truncate(end - text);

    // Stable, so that of equal keys the first line comes first and stays.
    const auto less = [&](const Entry& a, const Entry& b) { return table.KeyOf(a) < table.KeyOf(b); };
    // A file already in order needs only this one pass and no sort.
    if (!std::is_sorted(table.m_entries.begin(), table.m_entries.end(), less))
        std::stable_sort(table.m_entries.begin(), table.m_entries.end(), less);
    const auto equal = [&](const Entry& a, const Entry& b) { return table.KeyOf(a) == table.KeyOf(b); };
    // Only the entries go; the text of dropped lines stays in m_text, so the other offsets remain
    // right.
    table.m_entries.erase(std::unique(table.m_entries.begin(), table.m_entries.end(), equal), table.m_entries.end());
    return table;
}

const PinyinTable::Entry* PinyinTable::Lookup(QStringView key) const {
    const auto found = std::lower_bound(m_entries.begin(), m_entries.end(), key,
                                        [&](const Entry& entry, QStringView k) { return KeyOf(entry) < k; });
    // The search stops at the first key not less than the wanted one, which may be a different or
    // longer key, so equality is tested as well.
    if (found == m_entries.end() || KeyOf(*found) != key) return nullptr;
    return &*found;
}

std::optional<QStringView> PinyinTable::Find(QStringView key) const {
    const Entry* found = Lookup(key);
    if (!found) return std::nullopt;
    // A key whose line has nothing after the tab gives an empty view, which differs from no
    // result.
    return QStringView(m_text).sliced(found->Reading, found->ReadingLength);
}

void PinyinTable::MarkTones() {
    // Rebuilding from empty lets the method run again, but views returned earlier by FindMarked
    // are then no longer valid.
    m_marked.clear();
    m_marked.reserve(m_text.size());
    for (Entry& entry : m_entries) {
        const QString marked = ChineseReading::WithToneMarks(QStringView(m_text).sliced(entry.Reading, entry.ReadingLength));
        entry.Marked = static_cast<uint32_t>(m_marked.size());
        entry.MarkedLength = static_cast<uint32_t>(marked.size());
        m_marked += marked;
    }
    m_marked.squeeze();
}

std::optional<QStringView> PinyinTable::FindMarked(QStringView key) const {
    const Entry* found = Lookup(key);
    // Before MarkTones the marked offsets and lengths are zero, so without the null test a known
    // key would seem to have an empty reading.
    if (!found || m_marked.isNull()) return std::nullopt;
    return QStringView(m_marked).sliced(found->Marked, found->MarkedLength);
}

}  // namespace Lexiwand::Core::Segmentation::Chinese
