#pragma once
// Reader of kanji dictionaries in the kanjidic2 JSON layout of jmdict-simplified (one "*.json" file
// with "languages" and "characters"). Each character's literal is its headword; a lookup parses
// only the matching character objects. Keeps no cache: every open scans the file (it is small).
// Immutable after construction; lookups may run concurrently.

#include "Core/Dictionaries/Engine/DictionaryDataFile.h"
#include "Core/Dictionaries/Engine/FolderListing.h"
#include "Core/Dictionaries/Engine/HeadwordIndex.h"
#include "Core/Dictionaries/Engine/IDictionaryReader.h"
#include "Core/Dictionaries/Engine/ScanProgress.h"

#include <QByteArray>

#include <memory>
#include <string>
#include <vector>

namespace Lexiwand::Core::Dictionaries::Engine {

class Kanjidic2Reader final : public IDictionaryReader {
public:
    // One character as read at lookup time; numbers are 0 when unknown.
    struct Entry {
        std::string Literal;
        std::vector<std::string> OnReadings;
        std::vector<std::string> KunReadings;
        std::vector<std::string> Nanori;
        std::vector<std::string> Meanings;
        int32_t StrokeCount = 0;
        int32_t Grade = 0;
        int32_t JlptLevel = 0;
        int32_t Frequency = 0;
    };

    // Throws FileNotFound "No kanjidic2 .json file in '{folder}'.", the file's read errors, and
    // InvalidData when the JSON is malformed or a character object is longer than 2^31 - 1 bytes.
    Kanjidic2Reader(const FolderListing& folder, const QString& key, const ProgressCallback& progress);
    Kanjidic2Reader(const QString& folder, const QString& key, const ProgressCallback& progress)
        : Kanjidic2Reader(FolderListing(folder), key, progress) {}

    const DictionaryInfo& Info() const override { return m_info; }
    std::optional<Article> GetArticle(QStringView word) const override;
    // The format has no files: always nothing.
    std::optional<DictionaryResource> GetResource(const QString&) const override { return std::nullopt; }
    const HeadwordIndex& Index() const { return m_index; }

    // The character object in `bytes`, meanings in `language` only. A "misc" number that is not a
    // 32-bit integer drops only that fact. Throws InvalidData for malformed JSON.
    static Entry ReadEntry(const QByteArray& bytes, const std::string& language);

private:
    void BuildIndex(const QString& source, const ProgressCallback& progress);

    std::unique_ptr<DictionaryDataFile> m_data;
    HeadwordIndex m_index;
    std::vector<int64_t> m_offsets;  // per id: the character object's opening brace
    std::vector<int32_t> m_lengths;  // per id: its bytes up to its closing brace
    std::string m_language = "en";   // whose meanings are shown
    DictionaryInfo m_info;
};

}  // namespace Lexiwand::Core::Dictionaries::Engine
