#pragma once
// Reader of CC-CEDICT in its published text form (".u8", one entry per line:
// "traditional simplified [pin1 yin1] /definition/definition/"). Both forms are headwords; a
// lookup reads the matching lines from the file. Articles use the JMdict style set. Immutable
// after construction; lookups may run concurrently.

#include "Core/Dictionaries/Engine/DictionaryDataFile.h"
#include "Core/Dictionaries/Engine/FolderListing.h"
#include "Core/Dictionaries/Engine/HeadwordIndex.h"
#include "Core/Dictionaries/Engine/IDictionaryReader.h"
#include "Core/Dictionaries/Engine/ScanProgress.h"

#include <memory>
#include <vector>

namespace Lexiwand::Core::Dictionaries::Engine {

class CedictReader final : public IDictionaryReader {
public:
    // Throws FileNotFound "No CC-CEDICT .u8 file in '{folder}'." and the file's read errors.
    CedictReader(const FolderListing& folder, const QString& key, const ProgressCallback& progress);
    CedictReader(const QString& folder, const QString& key, const ProgressCallback& progress)
        : CedictReader(FolderListing(folder), key, progress) {}

    const DictionaryInfo& Info() const override { return m_info; }
    std::optional<Article> GetArticle(QStringView word) const override;
    // The format has no files: always nothing.
    // The headword index (for measurements and tools).
    const HeadwordIndex& Index() const { return m_index; }
    std::optional<DictionaryResource> GetResource(const QString&) const override { return std::nullopt; }

    // The section of one entry line, or nothing when the line does not have the entry shape.
    static std::optional<ArticleSection> EntrySection(const QString& line);

private:
    // Indexes the file's lines; returns the release date ("" when none).
    QString Index(const QByteArray& bytes, const ProgressCallback& progress);

    std::unique_ptr<DictionaryDataFile> m_data;
    HeadwordIndex m_index;
    std::vector<int64_t> m_lineOffsets;  // per id
    std::vector<int32_t> m_lineLengths;  // per id, without the line end
    DictionaryInfo m_info;
};

}  // namespace Lexiwand::Core::Dictionaries::Engine
