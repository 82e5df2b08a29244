#pragma once
// Reader of the GNU Collaborative International Dictionary of English in its source form: a folder
// of letter files "CIDE.A" … "CIDE.Z" (Latin-1 text in a light SGML-like markup) and an optional
// "INFO". Every file is scanned once at open for its headword tags ("<ent>…</ent>"); entries are
// read back by byte range and converted by GcideArticle at lookup. No cache file: a scan of all
// letters takes a fraction of a second. Immutable after construction; lookups may run on any
// number of threads (the data files guard their own reads, each lookup has its own converter).

#include "Core/Dictionaries/Engine/DictionaryDataFile.h"
#include "Core/Dictionaries/Engine/FolderListing.h"
#include "Core/Dictionaries/Engine/HeadwordIndex.h"
#include "Core/Dictionaries/Engine/IDictionaryReader.h"
#include "Core/Dictionaries/Engine/ScanProgress.h"

#include <memory>
#include <vector>

namespace Lexiwand::Core::Dictionaries::Engine {

class GcideReader final : public IDictionaryReader {
public:
    // Opens every letter file of the folder (names matched ignoring case) and indexes them. Throws
    // FileNotFound "No CIDE.* file in '{folder}'.", InvalidData for a letter file of 2 GiB or more,
    // and the files' read errors.
    GcideReader(const FolderListing& folder, const QString& key, const ProgressCallback& progress);
    GcideReader(const QString& folder, const QString& key, const ProgressCallback& progress)
        : GcideReader(FolderListing(folder), key, progress) {}

    const DictionaryInfo& Info() const override { return m_info; }
    // One section per entry that has the word among its headwords, in file order; none when no
    // headword matches.
    std::optional<Article> GetArticle(QStringView word) const override;
    // The format has no files: always nothing.
    std::optional<DictionaryResource> GetResource(const QString&) const override { return std::nullopt; }

    const HeadwordIndex& Index() const { return m_index; }

private:
    struct Entry {
        uint8_t File;
        uint32_t Start;
        uint32_t Length;
        int32_t FirstHeadword;
        int32_t HeadwordCount;
    };
    void Scan(const QStringList& paths, const ProgressCallback& progress);

    std::vector<std::unique_ptr<DictionaryDataFile>> m_files;
    HeadwordIndex m_index;
    std::vector<int32_t> m_entryOf;  // per headword id
    std::vector<Entry> m_entries;
    DictionaryInfo m_info;
};

}  // namespace Lexiwand::Core::Dictionaries::Engine
