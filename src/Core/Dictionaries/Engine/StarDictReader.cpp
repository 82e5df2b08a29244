/*
 * Opens a StarDict folder and answers word lookups from it. The constructor finds the companion
 * files, then takes the index from the cache or builds it with BuildIndex and saves it. The
 * headword index, the offsets and the sizes are parallel: an id returned by a lookup subscripts
 * the other two, so they must be filled in step. GetArticle goes from word to ids, from each id to
 * a slice of the data file, and hands that slice to AppendFieldSections, which cuts it into typed
 * fields that FieldSection renders.
 */
#include "Core/Dictionaries/Engine/StarDictReader.h"

#include "Core/Dictionaries/Engine/ArticleHtml.h"
#include "Core/Dictionaries/Engine/ArticleHtmlStyles.h"
#include "Core/Dictionaries/Engine/ArticleLimits.h"
#include "Core/Dictionaries/Engine/ByteReader.h"
#include "Core/Dictionaries/Engine/Inflate.h"
#include "Core/Dictionaries/Engine/MimeTypes.h"
#include "Core/Dictionaries/Engine/PangoMarkup.h"
#include "Core/Dictionaries/Engine/PathGuard.h"
#include "Core/Dictionaries/Engine/RandomAccessFile.h"
#include "Core/Dictionaries/Engine/StarDictIfo.h"
#include "Core/Dictionaries/Engine/StarDictIndexCache.h"
#include "Core/Dictionaries/Engine/Utf8.h"
#include "Core/Dictionaries/Engine/XdxfArticle.h"
#include "Platform/Exceptions.h"

#include <QFileInfo>

namespace Lexiwand::Core::Dictionaries::Engine {

namespace {
// The companion file with extension `e` (".dict", ".idx", ".syn") of the .ifo at base + ".ifo".
QString FindCompanion(const FolderListing& folder, const QString& base, const QString& e) {
    const QString stem = QFileInfo(base).fileName();
    // The .ifo's own stem is tried first, the uncompressed name ahead of the compressed ones.
    for (const QString& suffix : {QString(), QStringLiteral(".dz"), QStringLiteral(".gz")}) {
        const QStringList same = folder.Named(stem + e + suffix);
        if (!same.isEmpty()) return same.front();
    }
    // With no file of that stem, a file that shares just the extension is accepted, in the same
    // order of suffixes.
    for (const QString& suffix : {QString(), QStringLiteral(".dz"), QStringLiteral(".gz")}) {
        const QString single = folder.Single(u'*' + e + suffix);
        if (!single.isEmpty()) return single;
    }
    return {};
}

// A whole index file, inflated when it is gzip (".gz" and ".dz" alike).
QByteArray ReadIndexFile(const QString& path) {
    QByteArray bytes = RandomAccessFile::ReadWholeFile(path);
    // The content decides, not the name, so a gzip file called plain ".idx" is inflated too.
    if (Inflate::IsGzip(bytes)) bytes = Inflate::Gunzip(bytes, path);
    return bytes;
}

// Turns text into one Line block per source line. Trailing line ends are dropped first, so they
// add no empty lines, while empty lines inside the text stay. Leading spaces move from the text
// into Indent: "  foo\r" becomes "foo" with Indent 2.
ArticleSection TextLinesSection(const QString& text, char type) {
    ArticleSection section;
    section.Class = QStringLiteral("sdct_") + QChar::fromLatin1(type);
    section.Styles = &ArticleHtmlStyles::TextLines();
    std::vector<ArticleBlock> blocks;
    QStringView whole(text);
    while (whole.endsWith(u'\n') || whole.endsWith(u'\r')) whole.chop(1);
    for (QStringView line : whole.split(u'\n')) {
        int32_t indent = 0;
        while (indent < line.size() && line[indent] == u' ') ++indent;
        QStringView rest = line.mid(indent);
        while (rest.endsWith(u'\r')) rest.chop(1);
        ArticleBlock block = ArticleBlock::Text(BlockRole::Line, rest.toString());
        block.Indent = indent;
        blocks.push_back(std::move(block));
    }
    section.Blocks = std::move(blocks);
    return section;
}

// Picks the rendering by type letter. HTML is kept as markup with its links rewritten, XDXF and
// Pango markup are converted to blocks, and everything else, including Pango markup that fails to
// parse, ends as plain lines.
ArticleSection FieldSection(char type, const QString& text, const QString& key) {
    if (type == 'h') {
        ArticleSection section;
        section.Class = QStringLiteral("sdct_h");
        section.Html = ArticleHtml::LinkCrossReferences(ArticleHtml::LinkResources(text, key));
        return section;
    }
    if (type == 'x') {
        ArticleSection section;
        section.Class = QStringLiteral("sdct_x");
        section.Styles = &ArticleHtmlStyles::Xdxf();
        section.Blocks = XdxfArticle::Convert(text);
        return section;
    }
    if (type == 'g') {
        // Markup that does not parse is shown as the text it is.
        if (auto blocks = PangoMarkup::Convert(text)) {
            ArticleSection section;
            section.Class = QStringLiteral("sdct_g");
            section.Styles = &ArticleHtmlStyles::TextLines();
            section.Blocks = std::move(*blocks);
            return section;
        }
    }
    // Types without a class of their own share the one of 'm': 'w' gives "sdct_m", whereas 't'
    // gives "sdct_t". 'g' is listed for the markup that fell through from above.
    const bool ownClass = type == 'g' || type == 'l' || type == 't' || type == 'y';
    return TextLinesSection(text, ownClass ? type : 'm');
}

// Number of records (a zero-terminated word and `tail` bytes) and their word bytes.
std::pair<size_t, size_t> CountRecords(const QByteArray& bytes, size_t tail) {
    ByteReader reader(bytes);
    size_t records = 0, wordBytes = 0;
    // Stops at the first incomplete record, as the indexing loops do, so the totals cover what
    // those loops can add. "cat", its zero and 8 tail bytes count as one record with 3 word bytes.
    while (const auto word = reader.TryZeroTerminated()) {
        if (!reader.TryBytes(tail)) break;
        ++records;
        wordBytes += word->size();
    }
    return {records, wordBytes};
}

bool IsBinaryType(char type) { return type >= 'A' && type <= 'Z'; }
}  // namespace

StarDictReader::StarDictReader(const FolderListing& folder, const QString& key, const ProgressCallback& progress)
    : m_folder(folder.Folder()), m_key(key) {
    const QString ifoPath = folder.Single(QStringLiteral("*.ifo"));
    if (ifoPath.isEmpty()) throw Platform::FileNotFound(QStringLiteral("No .ifo file in '%1'.").arg(m_folder));
    // Removes the four characters of ".ifo", leaving the path that the companions are matched
    // against.
    const QString base = ifoPath.chopped(4);
    const QString dictPath = FindCompanion(folder, base, QStringLiteral(".dict"));
    if (dictPath.isEmpty()) throw Platform::FileNotFound(QStringLiteral("No .dict file next to '%1'.").arg(ifoPath));
    const QString idxPath = FindCompanion(folder, base, QStringLiteral(".idx"));
    if (idxPath.isEmpty()) throw Platform::FileNotFound(QStringLiteral("No .idx file next to '%1'.").arg(ifoPath));
    // Unlike the data and the word index, synonyms may be absent; an empty path then stands for
    // "none" from here on.
    const QString synPath = FindCompanion(folder, base, QStringLiteral(".syn"));

    const StarDictIfo ifo = StarDictIfo::Parse(QString::fromUtf8(RandomAccessFile::ReadWholeFile(ifoPath)));
    m_sameTypeSequence = ifo.SameTypeSequence();
    m_info = ifo.ToInfo(key, QFileInfo(ifoPath).fileName());
    m_data = std::make_unique<DictionaryDataFile>(dictPath);

    QStringList sources{ifoPath, idxPath, dictPath};
    // A missing synonym file is not listed, so one added later changes the description and the old
    // cache is no longer accepted.
    if (!synPath.isEmpty()) sources.append(synPath);
    // Taken before the index files are read for a build. If one of them changes its size or time
    // during the build, the cache saved below carries the older state and the next open rejects
    // it.
    const QByteArray description = StarDictIndexCache::Describe(sources, ifo.Has64BitOffsets());
    const QString cachePath = StarDictIndexCache::PathFor(idxPath);
    // On a match the three parallel members are taken over together and the index files are not
    // parsed at all.
    if (auto cached = StarDictIndexCache::Load(cachePath, description)) {
        m_index = std::move(cached->index);
        m_offsets = std::move(cached->offsets);
        m_sizes = std::move(cached->sizes);
        m_fromCache = true;
        return;
    }
    BuildIndex(idxPath, synPath, ifo.Has64BitOffsets(), progress);
    StarDictIndexCache::Save(cachePath, description, {m_index, m_offsets, m_sizes});  // shares the arrays
}

void StarDictReader::BuildIndex(const QString& idxPath, const QString& synPath, bool offsets64,
                                const ProgressCallback& progress) {
    // Both index files are counted first so that every array is allocated once, at its final size.
    const QByteArray idx = ReadIndexFile(idxPath);
    QByteArray syn = synPath.isEmpty() ? QByteArray() : ReadIndexFile(synPath);
    // After the word's zero come the offset, 4 or 8 bytes, and a 4-byte size, hence 8 or 12. A
    // synonym has a single 4-byte word number.
    const auto [words, wordBytes] = CountRecords(idx, offsets64 ? 12 : 8);
    const auto [synonyms, synonymBytes] = CountRecords(syn, 4);
    Built built;
    // An upper bound: synonyms with a bad target are counted here but not added later.
    built.builder.Reserve(words + synonyms, wordBytes + synonymBytes);
    built.offsets.reserve(words + synonyms);
    built.sizes.reserve(words + synonyms);
    // Words must go in before synonyms, because a synonym refers to a word by its position in the
    // .idx and copies that word's offset and size.
    IndexWords(idx, offsets64, built, progress);
    IndexSynonyms(syn, built);
    syn = QByteArray();
    m_index = built.builder.Build();
    m_offsets = CacheArray<uint64_t>(std::move(built.offsets));
    m_sizes = CacheArray<int32_t>(std::move(built.sizes));
}

// Adds the .idx records in file order. Each Add is paired with one offset and one size, which
// keeps the position in both arrays equal to the entry's id.
void StarDictReader::IndexWords(const QByteArray& idx, bool offsets64, Built& built, const ProgressCallback& progress) {
    ScanProgress scan(progress, idx.size());
    ByteReader reader(idx);
    const size_t recordTail = offsets64 ? 12 : 8;
    while (!reader.AtEnd()) {
        scan.Report(static_cast<int64_t>(reader.Position()));
        const size_t start = reader.Position();
        const auto word = reader.TryZeroTerminated();
        // Checking the whole tail here guarantees that the numbers read below have values. A
        // record cut off at the end of the file is dropped and the entries before it stay.
        if (!word || reader.Remaining() < recordTail) {
            reader.Seek(start);
            break;
        }
        const uint64_t offset = offsets64 ? *reader.TryU64BE() : *reader.TryU32BE();
        const auto size = static_cast<int32_t>(*reader.TryU32BE());
        built.builder.Add(*word);
        built.offsets.push_back(offset);
        built.sizes.push_back(size);
    }
}

// Adds each synonym as an entry of its own that points at its target's data, so lookups need not
// tell the two apart.
void StarDictReader::IndexSynonyms(const QByteArray& syn, Built& built) {
    // Fixed before the loop because the arrays grow inside it; a synonym can therefore refer to a
    // word but not to another synonym.
    const size_t words = built.offsets.size();
    ByteReader reader(syn);
    while (!reader.AtEnd()) {
        const auto word = reader.TryZeroTerminated();
        if (!word || reader.Remaining() < 4) break;
        const uint32_t target = *reader.TryU32BE();
        // A bad target skips just this record, while a truncated one ends the loop. With 3 words,
        // target 2 is accepted and copies the third word's location; target 3 is skipped.
        if (target >= words) continue;
        built.builder.Add(*word);
        built.offsets.push_back(built.offsets[target]);
        built.sizes.push_back(built.sizes[target]);
    }
}

// Builds one answer from all entries that match the word: for each id a headword section, then the
// sections of its data. When the budget runs out, the sections gathered so far are still returned.
std::optional<Article> StarDictReader::GetArticle(QStringView word) const {
    const std::vector<int32_t> ids = m_index.Find(word);
    if (ids.empty()) return std::nullopt;
    Article article;
    ArticleLimits::AnswerBudget budget;
    for (int32_t id : ids) {
        // Entries of one word may all name the same data: the answer stops at its cap. A size
        // above the entry cap reads nothing, so it costs nothing.
        const int32_t size = m_sizes[static_cast<size_t>(id)];
        if (!budget.Take(size <= DictionaryDataFile::kMaxEntryLength ? size : 0)) break;
        ArticleSection headword;
        headword.Styles = &ArticleHtmlStyles::StarDict();
        std::vector<ArticleBlock> blocks;
        blocks.push_back(ArticleBlock::Text(BlockRole::Headword, m_index.Word(id)));
        headword.Blocks = std::move(blocks);
        article.Sections.push_back(std::move(headword));
        const uint64_t offset = m_offsets[static_cast<size_t>(id)];
        // An offset beyond the signed 64-bit range cannot be passed to Read. It is treated as
        // empty data, which leaves the entry with its headword alone.
        const QByteArray data = offset > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
                                    ? QByteArray()
                                    : m_data->Read(static_cast<int64_t>(offset), m_sizes[static_cast<size_t>(id)]);
        AppendFieldSections(data, m_sameTypeSequence, m_key, article.Sections);
    }
    return article;
}

// Splits one entry into fields. Without a type sequence, each field is preceded by its own type
// byte and the loop runs to the end of the data; with one, the types come from the sequence and
// the data holds none. For sequence "tm", the bytes "abc", zero, "def" give a 't' field "abc" and
// an 'm' field "def".
void StarDictReader::AppendFieldSections(const QByteArray& data, const QString& sameTypeSequence, const QString& key,
                                         std::vector<ArticleSection>& sections) {
    ByteReader reader(data);
    const QByteArray sequence = sameTypeSequence.toLatin1();
    for (qsizetype i = 0; sequence.isEmpty() ? !reader.AtEnd() : i < sequence.size(); ++i) {
        char type;
        if (sequence.isEmpty()) {
            type = static_cast<char>(*reader.TryU8());
        } else {
            type = sequence[i];
        }
        const bool lastOfSequence = !sequence.isEmpty() && i == sequence.size() - 1;
        std::optional<std::span<const char>> field;
        // Binary fields produce no section; their bytes are consumed so that the next field starts
        // at the right place.
        if (IsBinaryType(type)) {
            const auto size = reader.TryU32BE();
            field = size ? reader.TryBytes(*size) : std::nullopt;
            if (!field) break;
            continue;
        }
        // The last field of a sequence has no terminator and takes whatever remains; other text
        // fields end at a zero byte.
        field = lastOfSequence ? reader.TryBytes(reader.Remaining()) : reader.TryZeroTerminated();
        // A field that cannot be read in full ends the entry, since the start of the next one is
        // unknown. Sections already added remain.
        if (!field) break;
        if (field->empty()) continue;
        sections.push_back(FieldSection(type, QString::fromUtf8(field->data(), static_cast<qsizetype>(field->size())), key));
    }
}

std::optional<DictionaryResource> StarDictReader::GetResource(const QString& relativePath) const {
    const QString path = PathGuard::ResolveResource(m_folder, {u"", u"res"}, relativePath);
    if (path.isEmpty()) return std::nullopt;
    std::optional<QByteArray> bytes = RandomAccessFile::ReadResource(path);
    if (!bytes) return std::nullopt;
    return DictionaryResource{std::move(*bytes), MimeTypes::ForPath(path)};
}

}  // namespace Lexiwand::Core::Dictionaries::Engine
