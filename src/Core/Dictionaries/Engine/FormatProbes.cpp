/*
 * Decides which dictionary format a folder holds and which reader opens it. Table pairs a probe
 * with a factory for each format, and most probes just ask whether a matching Find function
 * returns a path. The tests written here go by file names alone or also by the first bytes of a
 * file; none parses a whole dictionary. Because the Find functions return the path itself, other
 * code can locate a file by the same rule as the probe.
 */
#include "Core/Dictionaries/Engine/FormatProbes.h"

#include "Core/Dictionaries/Engine/CedictReader.h"
#include "Core/Dictionaries/Engine/DslReader.h"
#include "Core/Dictionaries/Engine/GcideReader.h"
#include "Core/Dictionaries/Engine/JmdictReader.h"
#include "Core/Dictionaries/Engine/KaikkiReader.h"
#include "Core/Dictionaries/Engine/Kanjidic2Reader.h"
#include "Core/Dictionaries/Engine/RandomAccessFile.h"
#include "Core/Dictionaries/Engine/StarDictReader.h"
#include "Core/Dictionaries/Engine/MdictReader.h"
#include "Core/Dictionaries/Engine/SlobReader.h"
#include "Core/Dictionaries/Engine/WebsterReader.h"
#include "Core/Dictionaries/Engine/WordNetReader.h"
#include "Core/Dictionaries/Engine/YomitanReader.h"
#include "Platform/Exceptions.h"

#include <QFileInfo>
#include <QStringDecoder>

namespace Lexiwand::Core::Dictionaries::Engine::FormatProbes {

namespace {
// The first file matching `pattern` whose head of `headBytes` bytes satisfies `test`.
template <typename Test>
QString FirstWithHead(const FolderListing& folder, QStringView pattern, int64_t headBytes, Test&& test) {
    // Files are tried in listing order, which is not sorted, so with several matches the file
    // system decides which one is returned.
    for (const QString& path : folder.Matching(pattern))
        if (test(RandomAccessFile::ReadHead(path, headBytes))) return path;
    return {};
}

template <typename Reader>
std::shared_ptr<IDictionaryReader> Make(const FolderListing& folder, const QString& key, const ProgressCallback& progress) {
    // Each reader in the table needs a constructor taking a FolderListing, so that opening it
    // works on the same listing as the probes.
    return std::make_shared<Reader>(folder, key, progress);
}
}  // namespace

QString StripCompression(const QString& path) {
    return path.size() >= 3 && path.endsWith(QLatin1String(".dz"), Qt::CaseInsensitive) ? path.chopped(3) : path;
}

const std::array<Entry, 12>& Table() {
    // Row order settles folders that satisfy several probes: a JSON file naming "characters",
    // "languages" and "dictDate" in its head passes both JSON probes and counts as Kanjidic2,
    // whose row comes first. The array size must change together with the rows, since a missing
    // row would compile as an entry with null pointers.
    static const std::array<Entry, 12> table{{
        {DictionaryFormat::StarDict, "StarDict", &IsStarDict, &Make<StarDictReader>},
        {DictionaryFormat::Slob, "Slob", &IsSlob, &Make<SlobReader>},
        {DictionaryFormat::MDict, "MDict", &IsMDict, &Make<MdictReader>},
        {DictionaryFormat::Dsl, "DSL", &IsDsl, &Make<DslReader>},
        {DictionaryFormat::Yomitan, "Yomitan", &IsYomitan, &Make<YomitanReader>},
        {DictionaryFormat::Kaikki, "Kaikki", &IsKaikki, &Make<KaikkiReader>},
        {DictionaryFormat::Kanjidic2, "Kanjidic2", &IsKanjidic2, &Make<Kanjidic2Reader>},
        {DictionaryFormat::Jmdict, "JMdict", &IsJmdict, &Make<JmdictReader>},
        {DictionaryFormat::Cedict, "CC-CEDICT", &IsCedict, &Make<CedictReader>},
        {DictionaryFormat::Webster, "Webster 1913", &IsWebster, &Make<WebsterReader>},
        {DictionaryFormat::Gcide, "GCIDE", &IsGcide, &Make<GcideReader>},
        {DictionaryFormat::WordNet, "WordNet", &IsWordNet, &Make<WordNetReader>},
    }};
    return table;
}

const Entry& EntryOf(DictionaryFormat format) {
    // Searches by value instead of indexing, so the rows need not follow the order of the enum.
    for (const Entry& entry : Table())
        if (entry.format == format) return entry;
    throw Platform::ArgumentError(QStringLiteral("Unknown dictionary format."));
}

QString FindJsonWithKeys(const FolderListing& folder, const char* first, const char* second) {
    // Candidates by name: the listing is unordered on Linux.
    QStringList files = folder.Matching(u"*.json");
    files.sort();
    for (const QString& path : files) {
        // A plain byte search without JSON parsing: the keys may come in either order, but both
        // must lie within the first 512 bytes.
        const QByteArray head = RandomAccessFile::ReadHead(path, 512);
        if (head.contains(first) && head.contains(second)) return path;
    }
    return {};
}

// Single gives an empty path for two or more matches, so a folder with two ".ifo" files is not
// taken as StarDict.
bool IsStarDict(const FolderListing& folder) { return !folder.Single(QStringLiteral("*.ifo")).isEmpty(); }
bool IsSlob(const FolderListing& folder) { return !folder.Single(QStringLiteral("*.slob")).isEmpty(); }
bool IsMDict(const FolderListing& folder) { return !MdictReader::FindMdx(folder).isEmpty(); }
bool IsDsl(const FolderListing& folder) { return !FindDsl(folder).isEmpty(); }

QString FindDsl(const FolderListing& folder) {
    QStringList candidates;
    for (const QString& pattern : {QStringLiteral("*.dsl"), QStringLiteral("*.dsl.dz")})
        for (const QString& path : folder.Matching(pattern)) {
            // Without its ".dz" ending a compressed abbreviation file is recognised too:
            // "x_abrv.dsl.dz" is tested as "x_abrv.dsl". The candidate keeps its real path.
            const QString plain = StripCompression(path);
            if (!plain.endsWith(QLatin1String("_abrv.dsl"), Qt::CaseInsensitive) &&
                !plain.endsWith(QLatin1String("_abbrev.dsl"), Qt::CaseInsensitive))
                candidates.append(path);
        }
    // Several candidates count as none. A folder with both "a.dsl" and "a.dsl.dz" has two, so
    // IsDsl answers false.
    return candidates.size() == 1 ? candidates.front() : QString();
}

bool IsYomitan(const FolderListing& folder) {
    // The name check comes first, so the search for banks is skipped in folders without
    // "index.json".
    return folder.Has(QStringLiteral("index.json")) && !YomitanReader::FindBanks(folder).empty();
}

bool IsKaikki(const FolderListing& folder) { return !FindKaikki(folder).isEmpty(); }
bool IsKanjidic2(const FolderListing& folder) { return !FindKanjidic2(folder).isEmpty(); }
bool IsJmdict(const FolderListing& folder) { return !FindJmdict(folder).isEmpty(); }

QString FindKaikki(const FolderListing& folder) {
    // The listing is unordered on Linux: the first by name, so the choice does not change between opens.
    QStringList files = folder.Matching(QStringLiteral("*.jsonl"));
    // The paths share one folder, so the names decide. The sort is case-sensitive: "B.jsonl" comes
    // before "a.jsonl".
    files.sort();
    return files.isEmpty() ? QString() : files.front();
}
QString FindKanjidic2(const FolderListing& folder) { return FindJsonWithKeys(folder, "\"characters\"", "\"dictDate\""); }
QString FindJmdict(const FolderListing& folder) { return FindJsonWithKeys(folder, "\"languages\"", "\"dictDate\""); }
bool IsCedict(const FolderListing& folder) { return !FindCedict(folder).isEmpty(); }
bool IsWebster(const FolderListing& folder) { return !FindWebster(folder).isEmpty(); }
bool IsGcide(const FolderListing& folder) { return folder.Has(QStringLiteral("CIDE.A")); }

bool IsWordNet(const FolderListing& folder) { return !WordNetReader::FindSource(folder).isEmpty(); }

QString FindCedict(const FolderListing& folder) {
    // A byte order mark before the opening is not accepted.
    return FirstWithHead(folder, QStringLiteral("*.u8"), 64,
                         [](const QByteArray& head) { return head.startsWith("# CC-CEDICT"); });
}

QString FindWebster(const FolderListing& folder) {
    // Reads 32768 bytes because a UTF-16 unit, as counted by left(8192) below, may take up to four
    // bytes in the file, as it does in UTF-32.
    return FirstWithHead(folder, QStringLiteral("*.txt"), 8192 * 4, [](const QByteArray& head) {
        // With no expected first character given, the encoding is recognised by a byte order mark
        // only; text without one is read as UTF-8.
        const auto encoding = QStringConverter::encodingForData(head).value_or(QStringConverter::Utf8);
        QStringDecoder decoder(encoding);
        const QString text = decoder.decode(head);
        return text.left(8192).contains(QLatin1String("*** START OF THE PROJECT GUTENBERG"));
    });
}

}  // namespace Lexiwand::Core::Dictionaries::Engine::FormatProbes
