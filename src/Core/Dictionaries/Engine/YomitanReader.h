#pragma once
// Reader of Yomitan dictionary folders: "index.json", numbered JSON banks of term, term-meta, kanji
// and kanji-meta rows, optional tag banks, "styles.css" and media files. One streaming pass over the
// banks indexes every row by its headword (and term rows also by their reading); the index with each
// row's bank, offset and length is kept in "yomitan.zxidx" (docs/dictionary-index-cache.md). A lookup
// reads and parses only the matching rows. Immutable after construction; lookups may run
// concurrently.

#include "Core/Dictionaries/Engine/DictionaryDataFile.h"
#include "Core/Dictionaries/Engine/FolderListing.h"
#include "Core/Dictionaries/Engine/HeadwordIndex.h"
#include "Core/Dictionaries/Engine/IDictionaryReader.h"
#include "Core/Dictionaries/Engine/ScanProgress.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Lexiwand::Core::Dictionaries::Engine {

class YomitanReader final : public IDictionaryReader {
public:
    enum class Kind : uint8_t { Term = 0, Meta = 1, Kanji = 2 };

    struct Bank {
        QString Name;  // file name without folder
        Kind BankKind;
        bool operator==(const Bank&) const = default;
    };

    static constexpr int64_t kBufferLength = 1 << 20;
    static constexpr int64_t kMaxBankLength = 2147483647;
    static constexpr const char* kCacheName = "yomitan.zxidx";

    // Throws FileNotFound "No Yomitan banks in '{folder}'.", the file errors of "index.json",
    // InvalidData "'{path}' is not a Yomitan index.", NotSupported for a bank of 2 GiB or more and the
    // tokenizer's InvalidData for a bank that is not JSON.
    YomitanReader(const FolderListing& folder, const QString& key, const ProgressCallback& progress);
    YomitanReader(const QString& folder, const QString& key, const ProgressCallback& progress)
        : YomitanReader(FolderListing(folder), key, progress) {}
    ~YomitanReader() override;

    // The banks of the folder: term, term-meta, kanji, kanji-meta banks, each group by number.
    static std::vector<Bank> FindBanks(const FolderListing& folder);

    const DictionaryInfo& Info() const override { return m_info; }
    std::optional<Article> GetArticle(QStringView word) const override;
    std::optional<DictionaryResource> GetResource(const QString& relativePath) const override;

    const HeadwordIndex& Index() const { return m_index; }
    bool LoadedFromCache() const { return m_fromCache; }

private:
    struct Entries;
    void ReadIndexJson(const FolderListing& folder, QString& title, QString& description, QString& from, QString& to);
    void ReadTagBanks(const FolderListing& folder);
    void Scan(const ProgressCallback& progress);
    void ScanBank(int32_t number, Entries& entries, ScanProgress& scan, int64_t base) const;
    bool TryLoadIndex(const QString& cachePath);
    void SaveIndex(const QString& cachePath) const;
    int32_t CountWords() const;
    QString BankPath(size_t number) const { return m_folder + u'/' + m_banks[number].Name; }

    QString m_folder;
    QString m_key;
    std::vector<Bank> m_banks;
    std::vector<int64_t> m_bankLengths;
    std::vector<std::unique_ptr<DictionaryDataFile>> m_files;
    HeadwordIndex m_index;
    std::vector<uint8_t> m_kinds;
    std::vector<int32_t> m_bankOf;
    std::vector<int32_t> m_offsets;
    std::vector<int32_t> m_lengths;
    std::map<std::string, std::string> m_tagNotes;
    DictionaryInfo m_info;
    QString m_stylesName;  // the folder's "styles.css" as spelt on disk, or empty
    bool m_rankBased = false;
    bool m_fromCache = false;
};

}  // namespace Lexiwand::Core::Dictionaries::Engine
