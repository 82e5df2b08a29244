#pragma once
// Reader of dictionaries in the DSL text format: a folder with one ".dsl" file (plain or dictzip
// ".dsl.dz") in UTF-8, UTF-16LE or UTF-16BE, optionally an abbreviation file ("*_abrv.dsl"), an
// annotation (".ann") and a ZIP archive of media files (".files.zip"). The file is scanned once at
// open on its raw bytes; the headword index and the entry tables live in memory (no cache file).
// Entries are read back by byte range and converted by DslArticle at lookup.
//
// Lookups may run on any number of threads: the converter runs under its own lock, archive reads
// under the archive's.

#include "Core/Dictionaries/Engine/DictionaryDataFile.h"
#include "Core/Dictionaries/Engine/DslArticle.h"
#include "Core/Dictionaries/Engine/FolderListing.h"
#include "Core/Dictionaries/Engine/HeadwordIndex.h"
#include "Core/Dictionaries/Engine/IDictionaryReader.h"
#include "Core/Dictionaries/Engine/ScanProgress.h"

#include <memory>
#include <mutex>
#include <vector>

namespace Lexiwand::Core::Dictionaries::Engine {

class DslMediaArchive;

class DslReader final : public IDictionaryReader {
public:
    enum class Encoding { Utf8, Utf16LE, Utf16BE };

    // Opens and indexes the folder's DSL file. Throws FileNotFound "No .dsl file in '{folder}'.",
    // NotSupported when the content exceeds 2 GiB, and the errors of the data file and the archive.
    DslReader(const FolderListing& folder, const QString& key, const ProgressCallback& progress);
    DslReader(const QString& folder, const QString& key, const ProgressCallback& progress)
        : DslReader(FolderListing(folder), key, progress) {}
    ~DslReader() override;

    const DictionaryInfo& Info() const override { return m_info; }
    // One section per entry with the word among its headwords, in the order of the first matching
    // headword; none when no headword matches.
    std::optional<Article> GetArticle(QStringView word) const override;
    // A member of the media archive (exact name, else ignoring case), else a file inside the folder.
    std::optional<DictionaryResource> GetResource(const QString& relativePath) const override;

    const HeadwordIndex& Index() const { return m_index; }
    Encoding TextEncoding() const { return m_encoding; }

    // The encoding of DSL text by its byte-order mark or, without one, its first two bytes; sets
    // `textStart` past the mark.
    static Encoding DetectEncoding(QByteArrayView head, qsizetype& textStart);
    static QString Decode(QByteArrayView bytes, Encoding encoding);
    // The header line "#KEY value" split into key and value (surrounding double quotes removed).
    static std::pair<QString, QString> SplitHeader(QStringView line);

private:
    struct Entry {
        int64_t Start;
        int32_t Length;
        int32_t FirstHeadword;
        int32_t HeadwordCount;
    };
    void Scan(const ProgressCallback& progress);
    void ReadAbbreviations(const FolderListing& folder);
    void ReadAnnotation(const FolderListing& folder);

    QString m_folder;
    QString m_path;
    std::unique_ptr<DictionaryDataFile> m_data;
    Encoding m_encoding = Encoding::Utf8;
    QHash<QString, QString> m_headers;  // keys upper-cased
    QHash<QString, QString> m_abbreviations;
    HeadwordIndex m_index;
    std::vector<int32_t> m_entryOf;  // per headword id
    std::vector<Entry> m_entries;
    std::unique_ptr<DslMediaArchive> m_archive;
    DictionaryInfo m_info;
    mutable std::mutex m_renderLock;  // guards m_converter and m_renderedCount
    mutable std::unique_ptr<DslArticle> m_converter;
    mutable int32_t m_renderedCount = 0;
};

}  // namespace Lexiwand::Core::Dictionaries::Engine
