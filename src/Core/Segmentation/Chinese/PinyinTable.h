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
    qsizetype Count() const { return static_cast<qsizetype>(m_entries.size()); }

private:
    struct Entry {
        uint32_t Key;  // offset in m_text
        uint32_t KeyLength;
        uint32_t Reading;
        uint32_t ReadingLength;
    };
    QStringView KeyOf(const Entry& entry) const { return QStringView(m_text).sliced(entry.Key, entry.KeyLength); }

    QString m_text;                // the decoded keys and readings
    std::vector<Entry> m_entries;  // one per key, sorted by key
};

}  // namespace Lexiwand::Core::Segmentation::Chinese
