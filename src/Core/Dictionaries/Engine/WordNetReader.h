#pragma once
// Reader of a wordnet in the WN-LMF layout: one XML file whose LexicalResource holds LexicalEntry
// (lemma, forms, pronunciations, senses) and Synset (definitions, examples, members, relations)
// elements. The file is never parsed whole: a byte search finds the elements and records their
// ranges in four headword indexes and six arrays, kept in "<file>.zxidx" beside the source
// (format in docs/dictionary-index-cache.md). A lookup parses only the matching entries, their
// synsets and the entries those point to, each as a small XML fragment (no DTD, no external
// entities). Immutable after construction; lookups may run on any number of threads.

#include "Core/Dictionaries/Engine/ArticleLimits.h"
#include "Core/Dictionaries/Engine/DictionaryDataFile.h"
#include "Core/Dictionaries/Engine/FolderListing.h"
#include "Core/Dictionaries/Engine/HeadwordIndex.h"
#include "Core/Dictionaries/Engine/IDictionaryReader.h"
#include "Core/Dictionaries/Engine/RandomAccessFile.h"
#include "Core/Dictionaries/Engine/ScanProgress.h"

#include <QByteArray>
#include <QStringList>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace Lexiwand::Core::Dictionaries::Engine {

class WordNetReader final : public IDictionaryReader {
public:
    // The ten tables of an opened wordnet. Entry and synset numbers count from 0 in file order.
    struct Index {
        HeadwordIndex LemmaIndex;           // written forms; id → LemmaEntries
        std::vector<int32_t> LemmaEntries;
        HeadwordIndex EntryIndex;           // entry identifiers; id = entry number
        std::vector<int64_t> EntryOffsets;
        std::vector<int32_t> EntryLengths;
        HeadwordIndex SenseIndex;           // sense identifiers; id → SenseEntries
        std::vector<int32_t> SenseEntries;
        HeadwordIndex SynsetIndex;          // synset identifiers; id = synset number
        std::vector<int64_t> SynsetOffsets;
        std::vector<int32_t> SynsetLengths;
    };

    // Throws FileNotFound "No WN-LMF .xml file in '{folder}'.", InvalidData for an element of 2 GiB
    // or more, and the source's read errors. A missing, stale or damaged cache is rebuilt; a cache
    // that cannot be written is skipped.
    WordNetReader(const FolderListing& folder, const QString& key, const ProgressCallback& progress);
    WordNetReader(const QString& folder, const QString& key, const ProgressCallback& progress)
        : WordNetReader(FolderListing(folder), key, progress) {}

    // The first "*.xml" file of the folder (in name order) whose first 1,024 bytes hold
    // "<LexicalResource", or empty.
    static QString FindSource(const FolderListing& folder);

    const DictionaryInfo& Info() const override { return m_info; }
    // One section per entry that has the word as its lemma or one of its forms; none when no entry
    // matches or none is readable. A sense repeating a synset of its entry is shown once, relation
    // lists name each word once, and senses stop once the answer reaches
    // ArticleLimits::kMaxAnswerBytes.
    std::optional<Article> GetArticle(QStringView word) const override;
    // The format has no files: always nothing.
    std::optional<DictionaryResource> GetResource(const QString&) const override { return std::nullopt; }

    const Index& Tables() const { return m_index; }

    // The scan over the file's bytes through a reused buffer of `bufferSize` bytes (grown only to
    // hold a longer element); the tables do not depend on the size. Exposed for tests.
    static Index BuildIndex(const RandomAccessFile& file, qsizetype bufferSize, const ProgressCallback& progress);
    // The value of attribute `name` in an opening tag's bytes, entities decoded; none when missing.
    static std::optional<QString> Attribute(QByteArrayView tag, QByteArrayView name);
    // The word for a part-of-speech code ("n" → "noun"); an unknown code as it is.
    static QString PartOfSpeech(const QString& code);

private:
    struct Sense {
        QString SynsetId;
        QStringList Antonyms;
    };
    struct Entry {
        QString Lemma;
        QString PosCode;
        std::vector<std::pair<QString, QString>> Pronunciations;  // (variety, text)
        std::vector<Sense> Senses;
    };
    struct Synset {
        QStringList Definitions;
        QStringList Examples;
        QStringList Members;
        QStringList Hypernyms;
    };

    bool TryLoadIndex(const QString& cachePath, int64_t sourceLength);
    void SaveIndex(const QString& cachePath, int64_t sourceLength) const;
    QByteArray EntryBytes(int32_t entry) const;
    std::optional<Entry> ReadEntry(int32_t entry) const;
    // What one lookup has read and answered so far: a synset and its members' lemmas are read
    // once per lookup however many senses and relations name them, and the answer is capped.
    // Maps, not hashes: the references SynsetOf and MembersOf return stay valid as more are read.
    struct LookupState {
        ArticleLimits::AnswerBudget Budget;
        std::map<QString, std::optional<Synset>> Synsets;
        std::map<QString, QStringList> Members;  // synset identifier → its members' lemmas, each once
    };
    std::optional<Synset> ReadSynset(const QString& identifier) const;
    const std::optional<Synset>& SynsetOf(const QString& identifier, LookupState& state) const;
    const QStringList& MembersOf(const QString& identifier, LookupState& state) const;
    QString LemmaOfEntry(int32_t entry) const;
    // False once the answer is full: no more entries are added.
    bool AppendEntry(Article& article, int32_t entry, LookupState& state) const;

    QString m_source;
    std::unique_ptr<DictionaryDataFile> m_data;
    Index m_index;
    DictionaryInfo m_info;
};

}  // namespace Lexiwand::Core::Dictionaries::Engine
