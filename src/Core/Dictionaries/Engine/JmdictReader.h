#pragma once
// Reader of Japanese dictionaries in the jmdict-simplified JSON layout (one "*.json" file with
// "words", "tags" and "languages"; the "translation" edition is read the same way). Every kanji
// and kana form of every word is a headword; a lookup parses only the matching word objects.
// The index, the word ranges, the tag table and the gloss language are kept in
// "<source>.zxidx" (docs/dictionary-index-cache.md). Immutable after construction; lookups may run
// concurrently.

#include "Core/Dictionaries/Engine/DictionaryDataFile.h"
#include "Core/Dictionaries/Engine/FolderListing.h"
#include "Core/Dictionaries/Engine/HeadwordIndex.h"
#include "Core/Dictionaries/Engine/IDictionaryReader.h"
#include "Core/Dictionaries/Engine/ScanProgress.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Lexiwand::Core::Dictionaries::Engine {

class JsonStream;

class JmdictReader final : public IDictionaryReader {
public:
    // One sense of a word as read at lookup time.
    struct EntrySense {
        std::vector<std::string> Glosses;
        std::vector<std::string> Labels;
        bool operator==(const EntrySense&) const = default;
    };

    // Throws FileNotFound "No jmdict-simplified .json file in '{folder}'.", the file's read errors,
    // and InvalidData when the JSON is malformed or a word object is longer than 2^31 - 1 bytes.
    JmdictReader(const FolderListing& folder, const QString& key, const ProgressCallback& progress);
    JmdictReader(const QString& folder, const QString& key, const ProgressCallback& progress)
        : JmdictReader(FolderListing(folder), key, progress) {}

    static QString CachePathFor(const QString& source) { return source + QStringLiteral(".zxidx"); }

    const DictionaryInfo& Info() const override { return m_info; }
    std::optional<Article> GetArticle(QStringView word) const override;
    // The format has no files: always nothing.
    std::optional<DictionaryResource> GetResource(const QString&) const override { return std::nullopt; }
    const HeadwordIndex& Index() const { return m_index; }
    // True when this open read the cache instead of scanning the source.
    bool LoadedFromCache() const { return m_fromCache; }

private:
    using TagList = std::vector<std::pair<std::string, std::string>>;
    void BuildIndex(const QString& source, const ProgressCallback& progress, TagList& tags, std::string& language);
    bool TryLoadIndex(const QString& cachePath, const QString& source);
    void SaveIndex(const QString& cachePath, const TagList& tags, const std::string& language) const;
    void AppendEntry(Article& article, const QByteArray& bytes) const;
    QString Expand(const std::vector<std::string>& labels) const;

    std::unique_ptr<DictionaryDataFile> m_data;
    HeadwordIndex m_index;
    std::vector<int64_t> m_offsets;  // per id: the word object's opening brace
    std::vector<int32_t> m_lengths;  // per id: the word object's bytes up to its closing brace
    std::unordered_map<std::string, std::string> m_tags;
    DictionaryInfo m_info;
    bool m_fromCache = false;
};

}  // namespace Lexiwand::Core::Dictionaries::Engine
