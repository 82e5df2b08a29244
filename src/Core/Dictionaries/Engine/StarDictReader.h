#pragma once
// Reader of StarDict dictionaries: ".ifo" description, ".idx" word index, optional ".syn" synonyms
// and ".dict" data (each of the last three possibly gzip or dictzip compressed). Words and
// synonyms are indexed at open time, or loaded from the index cache beside the ".idx"
// (StarDictIndexCache) when it matches the source; entry data is read per lookup. HTML fields
// pass through (with their file references and cross-references rewritten), XDXF fields are
// converted, Pango markup fields become formatted lines (PangoMarkup), other text fields plain
// lines. Immutable after construction; lookups may run concurrently.

#include "Core/Dictionaries/Engine/DictionaryDataFile.h"
#include "Core/Dictionaries/Engine/FolderListing.h"
#include "Core/Dictionaries/Engine/HeadwordIndex.h"
#include "Core/Dictionaries/Engine/IDictionaryReader.h"
#include "Core/Dictionaries/Engine/ScanProgress.h"

#include <memory>
#include <vector>

namespace Lexiwand::Core::Dictionaries::Engine {

class StarDictReader final : public IDictionaryReader {
public:
    // Throws FileNotFound "No .ifo file in '{folder}'.", "No .dict file next to '{ifo}'." or
    // "No .idx file next to '{ifo}'.", and the decoder's errors for damaged gzip index data.
    // Writing the index cache is attempted after a build; a failure to write it is ignored.
    StarDictReader(const FolderListing& folder, const QString& key, const ProgressCallback& progress);
    StarDictReader(const QString& folder, const QString& key, const ProgressCallback& progress)
        : StarDictReader(FolderListing(folder), key, progress) {}

    const DictionaryInfo& Info() const override { return m_info; }
    std::optional<Article> GetArticle(QStringView word) const override;
    // The file inside the folder, or else inside its "res" subfolder; never outside the
    // dictionary folder, whatever links the folder holds.
    std::optional<DictionaryResource> GetResource(const QString& relativePath) const override;
    // The headword index (for measurements and tools).
    const HeadwordIndex& Index() const { return m_index; }
    // True when the index came from the cache file rather than from the ".idx".
    bool LoadedFromCache() const { return m_fromCache; }

    // The sections of one entry's data (exposed for tests).
    static void AppendFieldSections(const QByteArray& data, const QString& sameTypeSequence, const QString& key,
                                    std::vector<ArticleSection>& sections);

private:
    void BuildIndex(const QString& idxPath, const QString& synPath, bool offsets64, const ProgressCallback& progress);
    struct Built {
        HeadwordIndex::Builder builder;
        std::vector<uint64_t> offsets;
        std::vector<int32_t> sizes;
    };
    static void IndexWords(const QByteArray& idx, bool offsets64, Built& built, const ProgressCallback& progress);
    static void IndexSynonyms(const QByteArray& syn, Built& built);

    QString m_folder;
    QString m_key;
    QString m_sameTypeSequence;
    std::unique_ptr<DictionaryDataFile> m_data;
    HeadwordIndex m_index;
    CacheArray<uint64_t> m_offsets;  // per id
    CacheArray<int32_t> m_sizes;     // per id
    DictionaryInfo m_info;
    bool m_fromCache = false;
};

}  // namespace Lexiwand::Core::Dictionaries::Engine
