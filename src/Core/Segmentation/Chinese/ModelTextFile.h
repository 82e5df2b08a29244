#pragma once
// A text file of the Chinese model, read whole as UTF-8 (a byte-order mark skipped) and walked line
// by line; lines end at CR, LF or CR LF. Used by the loaders on one thread.

#include <QString>
#include <QStringView>

namespace Lexiwand::Core::Segmentation::Chinese {

class ModelTextFile {
public:
    // Reads the file. Throws FileNotFound when it does not exist and IoError when it cannot be read.
    explicit ModelTextFile(QString path);

    const QString& Path() const { return m_path; }
    // The decoded text; line views point into it.
    const QString& Text() const { return m_text; }

    // The next line without its ending, false at the end of the text. LineNumber() counts from 1.
    bool NextLine(QStringView& line);
    int LineNumber() const { return m_lineNumber; }

private:
    QString m_path;
    QString m_text;
    qsizetype m_position = 0;
    int m_lineNumber = 0;
};

}  // namespace Lexiwand::Core::Segmentation::Chinese
