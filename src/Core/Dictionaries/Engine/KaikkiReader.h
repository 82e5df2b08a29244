#pragma once
// Reader of Wiktionary extracts in the Kaikki (wiktextract) JSON lines layout: one word of one part
// of speech per line. The scan streams the file and parses each line only up to its "word"; the
// index with each line's range is kept in "<source>.zxidx" (docs/dictionary-index-cache.md). A
// lookup parses only the matching lines. Immutable after construction; lookups may run
// concurrently.

#include "Core/Dictionaries/Engine/DictionaryDataFile.h"
#include "Core/Dictionaries/Engine/FolderListing.h"
#include "Core/Dictionaries/Engine/HeadwordIndex.h"
#include "Core/Dictionaries/Engine/IDictionaryReader.h"
#include "Core/Dictionaries/Engine/ScanProgress.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Lexiwand::Core::Dictionaries::Engine {

class KaikkiReader final : public IDictionaryReader {
public:
    // Lines longer than this are not indexed.
    static constexpr int64_t kMaxLineLength = 8 << 20;
    static constexpr int64_t kChunkLength = 1 << 20;

    // Throws FileNotFound "No .jsonl file in '{folder}'." and the file's read errors. Malformed
    // lines never fail the open: they are not indexed.
    KaikkiReader(const FolderListing& folder, const QString& key, const ProgressCallback& progress);
    KaikkiReader(const QString& folder, const QString& key, const ProgressCallback& progress)
        : KaikkiReader(FolderListing(folder), key, progress) {}

    static QString CachePathFor(const QString& source) { return source + QStringLiteral(".zxidx"); }

    const DictionaryInfo& Info() const override { return m_info; }
    std::optional<Article> GetArticle(QStringView word) const override;
    // The format has no files: always nothing.
    std::optional<DictionaryResource> GetResource(const QString&) const override { return std::nullopt; }
    const HeadwordIndex& Index() const { return m_index; }
    bool LoadedFromCache() const { return m_fromCache; }

    // The "word" of a line when it is a non-empty string met before the line turns out malformed.
    static std::optional<std::string> TryReadWord(std::span<const char> line);
    // The two-letter code before "wiktionary" in a file name ("dewiktionary" gives "de"), or "".
    static QString EditionLanguage(const QString& name);

private:
    void BuildIndex(const QString& source, const ProgressCallback& progress);
    bool TryLoadIndex(const QString& cachePath, const QString& source);
    void SaveIndex(const QString& cachePath) const;
    QString FirstLineLanguage() const;

    std::unique_ptr<DictionaryDataFile> m_data;
    HeadwordIndex m_index;
    std::vector<int64_t> m_offsets;  // per id: the line's first byte
    std::vector<int32_t> m_lengths;  // per id: the line's bytes without its line feed
    DictionaryInfo m_info;
    bool m_fromCache = false;
};

}  // namespace Lexiwand::Core::Dictionaries::Engine
