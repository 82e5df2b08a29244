#include "Core/Segmentation/Chinese/ModelTextFile.h"

#include "Platform/Exceptions.h"

#include <QFile>

namespace Lexiwand::Core::Segmentation::Chinese {

ModelTextFile::ModelTextFile(QString path) : m_path(std::move(path)) {
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (!file.exists()) throw Platform::FileNotFound(QStringLiteral("'%1' does not exist.").arg(m_path));
        throw Platform::IoError(QStringLiteral("Cannot read '%1': %2").arg(m_path, file.errorString()));
    }
    // Mapped rather than read: the text is decoded straight from the page cache.
    if (file.size() > 0) {
        const uchar* bytes = file.map(0, file.size());
        if (bytes) {
            m_text = QString::fromUtf8(reinterpret_cast<const char*>(bytes), file.size());
            file.unmap(const_cast<uchar*>(bytes));
        } else {
            const QByteArray read = file.readAll();
            if (file.error() != QFileDevice::NoError)
                throw Platform::IoError(QStringLiteral("Cannot read '%1': %2").arg(m_path, file.errorString()));
            m_text = QString::fromUtf8(read);
        }
    }
    if (m_text.startsWith(QChar(0xFEFF))) m_position = 1;
}

bool ModelTextFile::NextLine(QStringView& line) {
    const qsizetype size = m_text.size();
    if (m_position >= size) return false;
    const char16_t* units = reinterpret_cast<const char16_t*>(m_text.constData());
    qsizetype end = m_position;
    while (end < size && units[end] != u'\n' && units[end] != u'\r') ++end;
    line = QStringView(units + m_position, end - m_position);
    if (end < size && units[end] == u'\r' && end + 1 < size && units[end + 1] == u'\n') ++end;
    m_position = end + 1;
    ++m_lineNumber;
    return true;
}

}  // namespace Lexiwand::Core::Segmentation::Chinese
