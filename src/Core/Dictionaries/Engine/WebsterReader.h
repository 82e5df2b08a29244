#pragma once
// Reader of the Project Gutenberg plain-text edition of Webster's Unabridged Dictionary (1913):
// entries start with a capitalised headword line after a blank line; the first paragraph holds
// pronunciation and etymology, later "Defn:" paragraphs the definitions. The whole text stays in
// memory. Immutable after construction; lookups may run concurrently.

#include "Core/Dictionaries/Engine/FolderListing.h"
#include "Core/Dictionaries/Engine/HeadwordIndex.h"
#include "Core/Dictionaries/Engine/IDictionaryReader.h"
#include "Core/Dictionaries/Engine/ScanProgress.h"

#include <vector>

namespace Lexiwand::Core::Dictionaries::Engine {

class WebsterReader final : public IDictionaryReader {
public:
    // Throws FileNotFound "No Webster text file in '{folder}'." and the file's read errors.
    WebsterReader(const FolderListing& folder, const QString& key, const ProgressCallback& progress);
    WebsterReader(const QString& folder, const QString& key, const ProgressCallback& progress)
        : WebsterReader(FolderListing(folder), key, progress) {}

    const DictionaryInfo& Info() const override { return m_info; }
    std::optional<Article> GetArticle(QStringView word) const override;
    // The format has no files: always nothing.
    std::optional<DictionaryResource> GetResource(const QString&) const override { return std::nullopt; }

    // True when `line` (untrimmed) has the shape of a headword line.
    static bool HasHeadwordShape(QStringView line);
    // The blocks of an entry body (its paragraphs).
    static void AppendBodyBlocks(QStringView body, std::vector<ArticleBlock>& blocks);

private:
    void Index(const ProgressCallback& progress);

    QString m_text;
    HeadwordIndex m_index;
    std::vector<int32_t> m_bodyStarts;   // per id, characters into m_text
    std::vector<int32_t> m_bodyLengths;  // per id, in characters
    DictionaryInfo m_info;
};

}  // namespace Lexiwand::Core::Dictionaries::Engine
