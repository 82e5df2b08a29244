#include "Core/Dictionaries/Engine/FormatProbes.h"

#include "Core/Dictionaries/Engine/FolderFiles.h"
#include "Core/Dictionaries/Engine/RandomAccessFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

namespace Lexiwand::Core::Dictionaries::Engine::FormatProbes {

namespace {
// The first file matching `pattern` whose head of `headBytes` bytes satisfies `test`.
template <typename Test>
QString FirstWithHead(const QString& folder, const QString& pattern, int64_t headBytes, Test&& test) {
    for (const QString& path : FolderFiles::Matching(folder, pattern))
        if (test(RandomAccessFile::ReadHead(path, headBytes))) return path;
    return {};
}

bool HasJsonKeys(const QString& folder, const char* first, const char* second) {
    return !FirstWithHead(folder, QStringLiteral("*.json"), 512, [&](const QByteArray& head) {
                return head.contains(first) && head.contains(second);
            }).isEmpty();
}

QString StripCompression(const QString& path) {
    return path.endsWith(QLatin1String(".dz"), Qt::CaseInsensitive) ? path.chopped(3) : path;
}

// Case-insensitive existence of a file directly in the folder.
bool HasFile(const QString& folder, const QString& name) { return !FolderFiles::Named(folder, name).isEmpty(); }
}  // namespace

const std::array<Entry, 12>& Table() {
    static const std::array<Entry, 12> table{{
        {DictionaryFormat::StarDict, "StarDict", &IsStarDict},
        {DictionaryFormat::Slob, "Slob", &IsSlob},
        {DictionaryFormat::MDict, "MDict", &IsMDict},
        {DictionaryFormat::Dsl, "DSL", &IsDsl},
        {DictionaryFormat::Yomitan, "Yomitan", &IsYomitan},
        {DictionaryFormat::Kaikki, "Kaikki", &IsKaikki},
        {DictionaryFormat::Kanjidic2, "Kanjidic2", &IsKanjidic2},
        {DictionaryFormat::Jmdict, "JMdict", &IsJmdict},
        {DictionaryFormat::Cedict, "CC-CEDICT", &IsCedict},
        {DictionaryFormat::Webster, "Webster 1913", &IsWebster},
        {DictionaryFormat::Gcide, "GCIDE", &IsGcide},
        {DictionaryFormat::WordNet, "WordNet", &IsWordNet},
    }};
    return table;
}

bool IsStarDict(const QString& folder) { return !FolderFiles::Single(folder, QStringLiteral("*.ifo")).isEmpty(); }
bool IsSlob(const QString& folder) { return !FolderFiles::Single(folder, QStringLiteral("*.slob")).isEmpty(); }
bool IsMDict(const QString& folder) { return !FolderFiles::Single(folder, QStringLiteral("*.mdx")).isEmpty(); }
bool IsDsl(const QString& folder) { return !FindDsl(folder).isEmpty(); }

QString FindDsl(const QString& folder) {
    QStringList candidates;
    for (const QString& pattern : {QStringLiteral("*.dsl"), QStringLiteral("*.dsl.dz")})
        for (const QString& path : FolderFiles::Matching(folder, pattern)) {
            const QString plain = StripCompression(path);
            if (!plain.endsWith(QLatin1String("_abrv.dsl"), Qt::CaseInsensitive) &&
                !plain.endsWith(QLatin1String("_abbrev.dsl"), Qt::CaseInsensitive))
                candidates.append(path);
        }
    return candidates.size() == 1 ? candidates.front() : QString();
}

bool IsYomitan(const QString& folder) {
    if (!HasFile(folder, QStringLiteral("index.json"))) return false;
    static const QRegularExpression bank(QStringLiteral("^(term_bank_|term_meta_bank_|kanji_bank_|kanji_meta_bank_)\\d+\\.json$"),
                                         QRegularExpression::CaseInsensitiveOption);
    for (const QString& path : FolderFiles::Matching(folder, QStringLiteral("*.json")))
        if (bank.match(QFileInfo(path).fileName()).hasMatch()) return true;
    return false;
}

bool IsKaikki(const QString& folder) { return !FolderFiles::Matching(folder, QStringLiteral("*.jsonl")).isEmpty(); }
bool IsKanjidic2(const QString& folder) { return HasJsonKeys(folder, "\"characters\"", "\"dictDate\""); }
bool IsJmdict(const QString& folder) { return HasJsonKeys(folder, "\"languages\"", "\"dictDate\""); }
bool IsCedict(const QString& folder) { return !FindCedict(folder).isEmpty(); }
bool IsWebster(const QString& folder) { return !FindWebster(folder).isEmpty(); }
bool IsGcide(const QString& folder) { return HasFile(folder, QStringLiteral("CIDE.A")); }

bool IsWordNet(const QString& folder) {
    return !FirstWithHead(folder, QStringLiteral("*.xml"), 1024, [](const QByteArray& head) {
                return head.contains("<LexicalResource");
            }).isEmpty();
}

QString FindCedict(const QString& folder) {
    // A byte order mark before the opening is not accepted.
    return FirstWithHead(folder, QStringLiteral("*.u8"), 64,
                         [](const QByteArray& head) { return head.startsWith("# CC-CEDICT"); });
}

QString FindWebster(const QString& folder) {
    return FirstWithHead(folder, QStringLiteral("*.txt"), 8192 * 4, [](const QByteArray& head) {
        const auto encoding = QStringConverter::encodingForData(head).value_or(QStringConverter::Utf8);
        QStringDecoder decoder(encoding);
        const QString text = decoder.decode(head);
        return text.left(8192).contains(QLatin1String("*** START OF THE PROJECT GUTENBERG"));
    });
}

}  // namespace Lexiwand::Core::Dictionaries::Engine::FormatProbes
