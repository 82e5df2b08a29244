#pragma once
// Reader of MDict dictionaries: a folder with exactly one ".mdx" file (HTML articles) and any
// number of ".mdd" resource files. Articles are the records as ready HTML with their resource,
// cross-reference and sound links pointed at the article page's hosts; "@@@LINK=" redirects are
// followed once. Resources come from the ".mdd" files, then from the folder. No cache file: each
// open reads the key blocks. Immutable after construction; lookups may run on any number of
// threads (each MdictFile guards its block cache).

#include "Core/Dictionaries/Engine/FolderListing.h"
#include "Core/Dictionaries/Engine/IDictionaryReader.h"
#include "Core/Dictionaries/Engine/MdictFile.h"
#include "Core/Dictionaries/Engine/ScanProgress.h"

#include <memory>
#include <vector>

namespace Lexiwand::Core::Dictionaries::Engine {

class MdictReader final : public IDictionaryReader {
public:
    // Throws FileNotFound "No .mdx file in '{folder}'." without exactly one ".mdx", and whatever
    // opening the ".mdx" or any ".mdd" throws. Only the ".mdx" reports progress.
    MdictReader(const FolderListing& folder, const QString& key, const ProgressCallback& progress);
    MdictReader(const QString& folder, const QString& key, const ProgressCallback& progress)
        : MdictReader(FolderListing(folder), key, progress) {}

    const DictionaryInfo& Info() const override { return m_info; }
    // One HTML section per key equal to the word, in key order; redirects followed once. A key
    // whose record overlaps one already served is skipped, and sections stop once the answer
    // reaches ArticleLimits::kMaxAnswerBytes.
    std::optional<Article> GetArticle(QStringView word) const override;
    // From the ".mdd" files in name order, then the folder; style sheets get their relative url()
    // references pointed at the file host.
    std::optional<DictionaryResource> GetResource(const QString& relativePath) const override;

    const HeadwordIndex& Index() const { return m_mdx->Keys(); }

    // The folder's only ".mdx", or empty.
    static QString FindMdx(const FolderListing& folder);
    // The rewritings of an article and of a style sheet, for dictionary `key`.
    static QString LinkArticle(const QString& html, const QString& key);
    static QString LinkStyleSheet(const QString& css, const QString& key);

private:
    QString Text(int32_t id) const;
    QString Follow(const QString& text) const;

    QString m_folder;
    QString m_key;
    std::unique_ptr<MdictFile> m_mdx;
    std::vector<std::unique_ptr<MdictFile>> m_mdd;
    DictionaryInfo m_info;
};

}  // namespace Lexiwand::Core::Dictionaries::Engine
