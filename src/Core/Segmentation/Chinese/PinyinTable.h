#pragma once
// The readings of the Chinese model ("pinyin.txt"): numbered pinyin for words and single
// characters. Immutable once loaded; const members are safe on any thread.

#include <QHash>
#include <QString>
#include <QStringView>
#include <optional>

namespace Lexiwand::Core::Segmentation::Chinese {

class PinyinTable {
public:
    // Reads "pinyin.txt": per line a key before the first tab and the reading after it (further
    // tabs included). Lines without a tab or starting with one are skipped; the first line of a
    // key wins. Throws FileNotFound/IoError when the file cannot be read.
    static PinyinTable Load(const QString& path);

    PinyinTable(PinyinTable&&) = default;
    PinyinTable& operator=(PinyinTable&&) = default;

    // The reading of exactly `key` (ordinal), or nothing.
    std::optional<QStringView> Find(QStringView key) const;
    qsizetype Count() const { return m_readings.size(); }

private:
    PinyinTable() = default;

    QString m_text;                                // the file's text; keys and readings view into it
    QHash<QStringView, QStringView> m_readings;
};

}  // namespace Lexiwand::Core::Segmentation::Chinese
