#pragma once
// A text file of the Chinese model, mapped and walked line by line as UTF-8 bytes (a byte-order
// mark at the start skipped; lines end at CR, LF or CR LF). The loaders decode only the parts they
// keep, so loading touches little memory beyond what the model holds. Used on one thread.

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <QStringDecoder>

namespace Lexiwand::Core::Segmentation::Chinese {

class ModelTextFile {
public:
    // Opens the file. Throws FileNotFound when it does not exist and IoError when it cannot be read.
    explicit ModelTextFile(QString path);
    ~ModelTextFile();
    ModelTextFile(const ModelTextFile&) = delete;
    ModelTextFile& operator=(const ModelTextFile&) = delete;

    const QString& Path() const { return m_path; }
    // Bytes of the file: the most UTF-16 units its text can decode to.
    qsizetype Size() const { return m_size; }

    // The next line without its ending, false at the end of the file. LineNumber() counts from 1.
    bool NextLine(QByteArrayView& line);
    int LineNumber() const { return m_lineNumber; }

    // Writes the UTF-16 form of `utf8` to `out` (room for utf8.size() units needed; invalid
    // sequences become U+FFFD) and returns the end of what was written.
    char16_t* Decode(QByteArrayView utf8, char16_t* out);
    QString Decode(QByteArrayView utf8) { return QString::fromUtf8(utf8); }

private:
    QString m_path;
    QFile m_file;
    QByteArray m_read;  // the content when the file cannot be mapped
    const char* m_data = nullptr;
    qsizetype m_size = 0;
    qsizetype m_position = 0;
    int m_lineNumber = 0;
    QStringDecoder m_decoder{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom};
};

}  // namespace Lexiwand::Core::Segmentation::Chinese
