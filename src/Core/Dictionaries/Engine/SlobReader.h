#pragma once
// Reader of ".slob" files: one file of compressed HTML articles and their media (keys beginning
// with "~/"), all keyed in one reference list. The references are indexed at open; storage bins
// are decompressed at lookup, the last few kept in a cache. Every offset, count and length read from the
// file is checked against what the file holds, the keys together hold no more bytes than the
// reference list, and a bin may expand to at most kMaxBinLength.
// Immutable after construction except for the bin cache, which has its own lock; lookups may run
// on any number of threads.

#include "Core/Dictionaries/Engine/FolderListing.h"
#include "Core/Dictionaries/Engine/DecodedBlockCache.h"
#include "Core/Dictionaries/Engine/HeadwordIndex.h"
#include "Core/Dictionaries/Engine/IDictionaryReader.h"
#include "Core/Dictionaries/Engine/RandomAccessFile.h"
#include "Core/Dictionaries/Engine/ScanProgress.h"

#include <QByteArray>
#include <QMap>

#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace Lexiwand::Core::Dictionaries::Engine {

class SlobReader final : public IDictionaryReader {
public:
    // Far above any real bin (half a megabyte); what a damaged length can make us allocate.
    static constexpr qsizetype kMaxBinLength = qsizetype(256) << 20;

    // Throws FileNotFound "No .slob file in '{folder}'.", InvalidData "Not a slob file: the magic
    // bytes do not match." and InvalidData for a damaged header or reference list.
    SlobReader(const FolderListing& folder, const QString& key, const ProgressCallback& progress);
    SlobReader(const QString& folder, const QString& key, const ProgressCallback& progress)
        : SlobReader(FolderListing(folder), key, progress) {}

    const DictionaryInfo& Info() const override { return m_info; }
    // A headword and a content section per distinct (bin, item) whose key equals the word; an item
    // whose bytes overlap an item already served is skipped, and sections stop once the answer
    // reaches ArticleLimits::kMaxAnswerBytes. Throws NotSupported for an unknown compression,
    // InvalidData for a damaged bin.
    std::optional<Article> GetArticle(QStringView word) const override;
    // The item keyed by the path (resources are keyed "~/…").
    std::optional<DictionaryResource> GetResource(const QString& relativePath) const override;

    const HeadwordIndex& Index() const { return m_index; }
    const QMap<QString, QString>& Tags() const { return m_tags; }

    // Unpacks a bin's data by the file's compression name, to at most kMaxBinLength bytes.
    static QByteArray Decompress(const QString& compression, std::span<const char> data);
    // Anchors to other articles (relative hrefs outside "~/") become lookup links.
    static QString LinkArticles(const QString& html);

private:
    struct Reference {
        uint32_t bin;
        uint16_t item;
    };
    struct Bin {
        std::vector<uint32_t> offsets;
        QByteArray data;     // the whole decompressed bin: not copied again
        qsizetype itemsAt;   // where the item area starts in it
        std::span<const char> Items() const { return {data.constData() + itemsAt, size_t(data.size() - itemsAt)}; }
    };
    void ReadHeader();
    void ReadReferences(const ProgressCallback& progress);
    void ReadStore();
    // Where the content of a reference lies in its bin's item area.
    struct Located {
        std::shared_ptr<const Bin> bin;
        qsizetype start;
        qsizetype length;
    };
    std::shared_ptr<const Bin> LoadBin(uint32_t index) const;
    std::shared_ptr<const Bin> DecodeBin(uint32_t index) const;
    Located Locate(int32_t id) const;
    static QByteArray Content(const Located& item);
    static QByteArrayView ContentView(const Located& item);

    std::unique_ptr<RandomAccessFile> m_file;
    QString m_key;
    QString m_compression;
    QMap<QString, QString> m_tags;
    int64_t m_referencesStart = 0;
    int64_t m_storeOffset = 0;
    HeadwordIndex m_index;
    std::vector<Reference> m_references;
    std::vector<int64_t> m_binOffsets;
    DictionaryInfo m_info;

    mutable DecodedBlockCache<std::shared_ptr<const Bin>> m_bins;
};

}  // namespace Lexiwand::Core::Dictionaries::Engine
