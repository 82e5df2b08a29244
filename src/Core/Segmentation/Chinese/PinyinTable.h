#pragma once
// The readings of the Chinese model ("pinyin.txt"): numbered pinyin for words and single
// characters, looked up by binary search on ordinally sorted keys. Immutable once loaded; const
// members are safe on any thread.

#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>
#include <vector>

namespace Lexiwand::Core::Segmentation::Chinese {

class PinyinTable {
public:
    // Reads "pinyin.txt": per line a key before the first tab and the reading after it (further
    // tabs included). Lines without a tab or starting with one are skipped; the first line of a
    // key wins. Throws FileNotFound/IoError when the file cannot be read.
    static PinyinTable Load(const QString& path);

    // The reading of exactly `key` (ordinal), or nothing.
    std::optional<QStringView> Find(QStringView key) const;
    // Converts every reading to tone marks once (ChineseReading::WithToneMarks), for FindMarked.
    void MarkTones();
    // The reading of `key` with tone marks; nothing for a missing key or before MarkTones.
    std::optional<QStringView> FindMarked(QStringView key) const;
    qsizetype Count() const { return static_cast<qsizetype>(m_entries.size()); }

private:
    struct Entry {
        uint32_t Key;  // offset in m_text
        uint32_t KeyLength;
        uint32_t Reading;
        uint32_t ReadingLength;
        uint32_t Marked = 0;  // offset in m_marked
        uint32_t MarkedLength = 0;
    };
    const Entry* Lookup(QStringView key) const;
    QStringView KeyOf(const Entry& entry) const { return QStringView(m_text).sliced(entry.Key, entry.KeyLength); }

    QString m_text;                // the decoded keys and readings
    std::vector<Entry> m_entries;  // one per key, sorted by key
    QString m_marked;              // the readings with tone marks, after MarkTones
};

}  // namespace Lexiwand::Core::Segmentation::Chinese
