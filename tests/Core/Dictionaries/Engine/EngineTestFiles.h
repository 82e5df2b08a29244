#pragma once
// Small files the dictionary engine tests write for themselves: gzip and dictzip streams with
// chosen header flags, StarDict dictionaries with chosen fields, and plain files.

#include <QByteArray>
#include <QString>

#include <string>
#include <vector>

namespace Lexiwand::Testing::DictionaryFiles {

void WriteFile(const QString& path, const QByteArray& bytes);
QByteArray ReadFile(const QString& path);

// Raw deflate of `data` as one finished stream.
QByteArray Deflate(const QByteArray& data);
// A gzip member of `data` (no extra field).
QByteArray Gzip(const QByteArray& data);

struct DictzipOptions {
    int chunkLength = 4096;
    bool withRandomAccess = true;  // false: FEXTRA holds only an unrelated subfield
    bool name = false;             // FNAME "data.txt"
    bool comment = false;          // FCOMMENT "made by a test"
    bool headerCrc = false;        // FHCRC
};
// A dictzip file: each chunk a separate raw deflate stream; with chunkLength 0 or without the
// random-access field, the body is one deflate stream so the file is still an ordinary gzip file.
QByteArray Dictzip(const QByteArray& data, const DictzipOptions& options = {});

// Deterministic text-like bytes (compressible, but not trivially).
QByteArray SampleData(int size, unsigned seed = 1);

// One StarDict entry: the headword and its raw data bytes.
struct StarDictEntry {
    std::string word;
    QByteArray data;
};
// Writes <folder>/<name>.ifo/.idx/.dict (and .syn when synonyms are given: word -> entry index).
// `ifoLines` are written after the magic line as they are.
void WriteStarDict(const QString& folder, const QString& name, const std::vector<StarDictEntry>& entries,
                   const std::vector<std::string>& ifoLines,
                   const std::vector<std::pair<std::string, uint32_t>>& synonyms = {}, bool offsets64 = false);

// An MDict version 2 file with one key block and one record block. Keys are given as encoded in
// the file (UTF-8 or UTF-16LE bytes without terminator); records as their bytes.
struct MdictEntry {
    QByteArray key;
    QByteArray record;
};
struct MdictOptions {
    QString headerAttributes = QStringLiteral("RequiredEngineVersion=\"2.0\" Encoding=\"UTF-8\" Title=\"Test\"");
    bool utf16 = false;
    char recordMethod = 2;       // 0 stored, 2 zlib, anything else written as the method byte
    uint64_t entryCount = 0;     // head's entry count; 0: the number of entries
    uint64_t recordExpandedSize = 0;  // table's expanded size of the record block; 0: the real one
};
QByteArray Mdict(const std::vector<MdictEntry>& entries, const MdictOptions& options = {});
// A slob file. Each item goes into bin `bin` (bins numbered from 0, in order); each reference
// names a key and an (bin, item) pair. Compression: "", "zlib", "bz2", "lzma2" or any other name
// (then the bins are stored as they are).
struct SlobItem {
    uint32_t bin;
    QByteArray content;
};
struct SlobReference {
    QByteArray key;
    uint32_t bin;
    uint16_t item;
};
QByteArray Slob(const QString& compression, const std::vector<std::pair<QByteArray, QByteArray>>& tags,
                const std::vector<SlobItem>& items, const std::vector<SlobReference>& references);
}  // namespace Lexiwand::Testing::DictionaryFiles
