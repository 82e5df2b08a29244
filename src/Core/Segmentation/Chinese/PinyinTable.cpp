#include "Core/Segmentation/Chinese/PinyinTable.h"

#include "Core/Segmentation/Chinese/ModelTextFile.h"

namespace Lexiwand::Core::Segmentation::Chinese {

PinyinTable PinyinTable::Load(const QString& path) {
    ModelTextFile file(path);
    PinyinTable table;
    table.m_readings.reserve(300000);
    QStringView line;
    while (file.NextLine(line)) {
        const qsizetype tab = line.indexOf(u'\t');
        if (tab <= 0) continue;
        const QStringView key = line.left(tab);
        if (!table.m_readings.contains(key)) table.m_readings.emplace(key, line.mid(tab + 1));
    }
    // The views point into the file's text, which moves here without being copied.
    table.m_text = file.Text();
    return table;
}

std::optional<QStringView> PinyinTable::Find(QStringView key) const {
    const auto found = m_readings.constFind(key);
    if (found == m_readings.constEnd()) return std::nullopt;
    return *found;
}

}  // namespace Lexiwand::Core::Segmentation::Chinese
