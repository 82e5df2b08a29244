/*
 * Indexes a DSL file once and afterwards reads single entries back from it by byte offset. Scan
 * detects the encoding, collects the headers, and records for each entry its headword ids and the
 * extent of its body. GetArticle goes from a word to headword ids, from those through m_entryOf to
 * entries, and has DslArticle render each decoded body. The index is complete after construction;
 * the converter and the render counter still change and are guarded by m_renderLock. GetResource
 * serves media from the archive or, failing that, from the folder.
 */
#include "Core/Dictionaries/Engine/DslReader.h"

#include "Core/Dictionaries/Engine/ArticleLimits.h"
#include "Core/Dictionaries/Engine/DslMediaArchive.h"
#include "Core/Dictionaries/Engine/RandomAccessFile.h"
#include "Core/Dictionaries/Engine/FormatProbes.h"
#include "Core/Dictionaries/Engine/Languages.h"
#include "Core/Dictionaries/Engine/MimeTypes.h"
#include "Core/Dictionaries/Engine/PathGuard.h"
#include "Platform/Exceptions.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <limits>

namespace Lexiwand::Core::Dictionaries::Engine {

namespace {
// Counted in bytes for UTF-8 and in 16-bit units for UTF-16, so 60 two-byte letters in UTF-8 are
// already over the limit. A longer unindented line is body text inside an entry and is skipped
// outside one.
constexpr qsizetype kMaxHeadwordUnits = 100;

// Line access on raw DSL bytes in one of the three encodings; positions are byte offsets.
class RawLines {
public:
    // For UTF-16 an odd last byte is cut off, 7 bytes becoming 6, so UnitAt does not read half a
    // unit at the end.
    RawLines(QByteArrayView bytes, DslReader::Encoding encoding)
        : m_bytes(bytes), m_width(encoding == DslReader::Encoding::Utf8 ? 1 : 2),
          m_bigEndian(encoding == DslReader::Encoding::Utf16BE),
          m_end(m_width == 2 ? bytes.size() & ~qsizetype{1} : bytes.size()) {}

    struct Line {
        qsizetype start, end, next;  // text [start, end), following line at next
        qsizetype Units(int width) const { return (end - start) / width; }
    };

    qsizetype End() const { return m_end; }

    // For UTF-8 this gives a byte, not a character, which is enough because the callers compare it
    // with ASCII characters. The bytes 23 00 in little-endian order and 00 23 in big-endian order
    // both give "#".
    char16_t UnitAt(qsizetype at) const {
        const auto byte = [&](qsizetype i) { return static_cast<uint8_t>(m_bytes[i]); };
        if (m_width == 1) return byte(at);
        return m_bigEndian ? char16_t(byte(at) << 8 | byte(at + 1)) : char16_t(byte(at + 1) << 8 | byte(at));
    }

    // Reads "ab\r\nc" from 0 as start 0, end 2, next 4. A last line without a line feed has next
    // at End, which stops the callers' loops.
    Line Read(qsizetype start) const {
        qsizetype at = start;
        if (m_width == 1) {
            // A plain byte search works for UTF-8, where 0A does not occur inside a longer
            // character. In UTF-16 it does, as in U+0A05, so the other branch steps by whole
            // units.
            const void* found = std::memchr(m_bytes.data() + start, '\n', static_cast<size_t>(m_end - start));
            at = found ? static_cast<const char*>(found) - m_bytes.data() : m_end;
        } else {
            while (at < m_end && UnitAt(at) != u'\n') at += 2;
        }
        const qsizetype next = at < m_end ? at + m_width : m_end;
        qsizetype end = at;
        if (end > start && UnitAt(end - m_width) == u'\r') end -= m_width;
        return {start, end, next};
    }

    bool Empty(const Line& line) const { return line.end == line.start; }
    // Needs a line that is not empty; callers test Empty first.
    char16_t First(const Line& line) const { return UnitAt(line.start); }
    bool IsHeadword(const Line& line) const {
        if (Empty(line)) return false;
        const char16_t first = First(line);
        return first != u'\t' && first != u' ' && line.Units(m_width) <= kMaxHeadwordUnits;
    }
    QByteArrayView Bytes(const Line& line) const { return m_bytes.sliced(line.start, line.end - line.start); }
    int Width() const { return m_width; }

private:
    QByteArrayView m_bytes;
    int m_width;
    bool m_bigEndian;
    qsizetype m_end;
};

// The whole content of a data file, read in small pieces: the allocator reuses their memory, so
// the only fresh pages touched are those of the result (first touches dominate copying here).
QByteArray ReadWhole(const DictionaryDataFile& file, int64_t length) {
    constexpr int64_t kPiece = 1 << 20;
    QByteArray all;
    all.reserve(static_cast<qsizetype>(length));
    for (int64_t at = 0; at < length;) {
        const auto count = static_cast<int32_t>(std::min<int64_t>(length - at, kPiece));
        const QByteArray piece = file.Read(at, count);
        // A short piece would shift the offsets of what follows, so it ends the opening with an
        // error.
        if (piece.size() != count) throw Platform::EndOfStream(QStringLiteral("The DSL data ends early."));
        all.append(piece.constData(), piece.size());  // the raw form keeps the reservation
        at += count;
    }
    return all;
}

// The decoded text of a small companion file (abbreviations, annotation), or nothing when it is
// missing, unreadable or implausibly large.
std::optional<QString> ReadCompanion(const QString& path) {
    // Companion files are optional: a failure to read one is turned into nothing and does not stop
    // the dictionary from opening.
    try {
        const DictionaryDataFile file(path);
        const int64_t length = file.Length();
        if (length > DictionaryDataFile::kMaxEntryLength) return std::nullopt;
        const QByteArray bytes = length > 0 ? file.Read(0, static_cast<int32_t>(length)) : QByteArray();
        qsizetype start = 0;
        const DslReader::Encoding encoding = DslReader::DetectEncoding(bytes, start);
        return DslReader::Decode(QByteArrayView(bytes).sliced(start), encoding);
    } catch (const Platform::Exception&) {
        return std::nullopt;
    }
}

QString Without(QString text, QChar a, QChar b) {
    text.remove(a);
    text.remove(b);
    return text;
}
}  // namespace

// A byte order mark decides first, and textStart is then set past it. Without one, a zero in just
// one of the first two bytes reveals UTF-16, since an ASCII character has a zero half: 23 00 is
// little-endian. Anything else, including input under two bytes, counts as UTF-8.
DslReader::Encoding DslReader::DetectEncoding(QByteArrayView head, qsizetype& textStart) {
    const auto at = [&](qsizetype i) { return static_cast<uint8_t>(head[i]); };
    textStart = 0;
    if (head.size() >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) {
        textStart = 3;
        return Encoding::Utf8;
    }
    if (head.size() < 2) return Encoding::Utf8;
    if (at(0) == 0xFF && at(1) == 0xFE) {
        textStart = 2;
        return Encoding::Utf16LE;
    }
    if (at(0) == 0xFE && at(1) == 0xFF) {
        textStart = 2;
        return Encoding::Utf16BE;
    }
    if (at(0) != 0 && at(1) == 0) return Encoding::Utf16LE;
    if (at(0) == 0 && at(1) != 0) return Encoding::Utf16BE;
    return Encoding::Utf8;
}

QString DslReader::Decode(QByteArrayView bytes, Encoding encoding) {
    const auto kind = encoding == Encoding::Utf8      ? QStringDecoder::Utf8
                      : encoding == Encoding::Utf16LE ? QStringDecoder::Utf16LE
                                                      : QStringDecoder::Utf16BE;
    // Stateless without ConvertInitialBom: a mark inside the text is kept as written.
    QStringDecoder decoder(kind, QStringDecoder::Flag::Stateless);
    return decoder.decode(bytes);
}

// Splits at the first space or tab: #NAME "My Dict" gives "#NAME" and "My Dict". Without a
// separator the value is empty. Quotes are removed at the ends only, so those inside a value
// remain.
std::pair<QString, QString> DslReader::SplitHeader(QStringView line) {
    qsizetype split = -1;
    for (qsizetype i = 0; i < line.size(); ++i)
        if (line[i] == u' ' || line[i] == u'\t') {
            split = i;
            break;
        }
    if (split < 0) return {line.trimmed().toString(), QString()};
    QStringView value = line.sliced(split + 1).trimmed();
    if (!value.isEmpty() && (value.startsWith(u'"') || value.endsWith(u'"'))) {
        while (value.startsWith(u'"')) value = value.sliced(1);
        while (value.endsWith(u'"')) value.chop(1);
    }
    return {line.first(split).trimmed().toString(), value.toString()};
}

DslReader::DslReader(const FolderListing& folder, const QString& key, const ProgressCallback& progress)
    : m_folder(folder.Folder()) {
    m_path = FormatProbes::FindDsl(folder);
    if (m_path.isEmpty()) throw Platform::FileNotFound(QStringLiteral("No .dsl file in '%1'.").arg(folder.Folder()));
    m_data = std::make_unique<DictionaryDataFile>(m_path);
    // Each entry takes at least one byte, so under this limit entry numbers and body lengths fit
    // the 32-bit integers used for them.
    if (m_data->Length() > std::numeric_limits<int32_t>::max())
        throw Platform::NotSupported(QStringLiteral("'%1' is too large to index.").arg(QFileInfo(m_path).fileName()));
    // Comes first because it fills the headers, the encoding and the index used further down.
    Scan(progress);
    ReadAbbreviations(folder);
    ReadAnnotation(folder);

    const QString base = FormatProbes::StripCompression(m_path);
    // For a base of "x.dsl" this tries "x.dsl.files.zip" and then "x.files.zip". The first that
    // exists is used, and if it is not a readable ZIP its exception makes the whole opening fail.
    for (const QString& candidate : {base + QStringLiteral(".files.zip"),
                                     base.left(base.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".files.zip")})
        if (QFileInfo(candidate).isFile()) {
            m_archive = std::make_unique<DslMediaArchive>(candidate);
            break;
        }

    // Scan stores header names in upper case with their "#", so they are looked up in that form.
    const QString name = m_headers.value(QStringLiteral("#NAME"));
    m_info.Name = name.isEmpty() ? key : name;
    m_info.LangFrom = Languages::FromName(m_headers.value(QStringLiteral("#INDEX_LANGUAGE")));
    m_info.LangTo = Languages::FromName(m_headers.value(QStringLiteral("#CONTENTS_LANGUAGE")));
    m_info.WordCount = m_index.Count();
    m_info.Format = QStringLiteral("dsl");
    // Built last because it is given the abbreviations that were read above.
    m_converter = std::make_unique<DslArticle>(key, m_abbreviations);
}

DslReader::~DslReader() = default;

void DslReader::Scan(const ProgressCallback& progress) {
    // The whole file is held in memory for the duration of the scan; articles are later read from
    // m_data at the recorded offsets.
    const QByteArray bytes = ReadWhole(*m_data, m_data->Length());
    qsizetype start = 0;
    // Sets start past a byte order mark. Entry offsets still count from the beginning of the data,
    // while progress counts from start.
    m_encoding = DetectEncoding(bytes, start);
    const RawLines lines(bytes, m_encoding);
    ScanProgress scan(progress, lines.End() - start);
    HeadwordIndex::Builder builder;
    const auto decode = [&](const RawLines::Line& line) { return Decode(lines.Bytes(line), m_encoding); };

    qsizetype at = start;
    while (at < lines.End()) {
        scan.Report(at - start);
        const RawLines::Line line = lines.Read(at);
        if (lines.Empty(line)) {
            at = line.next;
        } else if (lines.First(line) == u'#') {
            // Headers are accepted between entries as well as at the top, and a repeated name
            // replaces the earlier value.
            auto [key, value] = SplitHeader(decode(line));
            m_headers.insert(key.toUpper(), value);
            at = line.next;
        } else if (!lines.IsHeadword(line)) {
            at = line.next;
        } else {
            // The number this entry will have once it is pushed below; its headwords are mapped to
            // it before that.
            const auto number = static_cast<int32_t>(m_entries.size());
            Entry entry{0, 0, builder.Count(), 0};
            RawLines::Line word = line;
            for (;;) {
                // Braces are removed but what they enclose stays, so "colo{u}r" is indexed as
                // "colour".
                const QByteArray utf8 = Without(DslArticle::Unescape(decode(word)), u'{', u'}').toUtf8();
                builder.Add(std::span<const char>(utf8.constData(), static_cast<size_t>(utf8.size())));
                // Must stay in step with builder.Add: the position in this list is the headword id
                // that GetArticle looks up.
                m_entryOf.push_back(number);
                at = word.next;
                if (at >= lines.End()) break;
                word = lines.Read(at);
                // Consecutive headword lines share one body. The line that ends the run is not
                // consumed: at still points to its start, where the body begins.
                if (!lines.IsHeadword(word)) break;
            }
            entry.HeadwordCount = builder.Count() - entry.FirstHeadword;
            entry.Start = at;
            // Moves on only past lines with text, so blank lines within a body are kept and those
            // after it are left out. An entry without body text gets length 0.
            qsizetype bodyEnd = at;
            while (at < lines.End()) {
                const RawLines::Line body = lines.Read(at);
                if (lines.Empty(body)) {
                    at = body.next;
                    continue;
                }
                // Leaves at on this line, so the outer loop reads it again as a header or as the
                // next entry's headword.
                if (lines.First(body) == u'#' || lines.IsHeadword(body)) break;
                at = bodyEnd = body.next;
            }
            // One entry is read back at most as far as a data file serves, on a whole unit.
            const qsizetype length = std::min<qsizetype>(bodyEnd - entry.Start, DictionaryDataFile::kMaxEntryLength);
            // With two-byte units an odd length is rounded down, 7 to 6, so that a cut body does
            // not end in half a unit.
            entry.Length = static_cast<int32_t>(length - length % lines.Width());
            m_entries.push_back(entry);
        }
    }
    scan.Report(lines.End() - start);
    m_index = builder.Build();
}

void DslReader::ReadAbbreviations(const FolderListing& folder) {
    QString path;
    // The patterns are tried in this order; the second matters only when the first matches no
    // file.
    for (const QStringView pattern : {u"*_abrv.dsl*", u"*_abbrev.dsl*"}) {
        QStringList found = folder.Matching(pattern);
        // The first by name, so the choice does not depend on the listing order.
        std::sort(found.begin(), found.end());
        if (!found.isEmpty()) {
            path = found.front();
            break;
        }
    }
    // The match can be the dictionary file itself, which must not be read as its own abbreviation
    // list.
    if (path.isEmpty() || path == m_path) return;
    const std::optional<QString> text = ReadCompanion(path);
    if (!text) return;
    // Abbreviations waiting for their explanation. "n." followed by an indented "noun" maps n. to
    // noun, and several abbreviations in a row share the next indented line. A further indented
    // line finds the list empty and is ignored; abbreviations left at the end are dropped.
    QStringList pending;
    for (QStringView line : QStringView(*text).split(u'\n')) {
        if (line.endsWith(u'\r')) line.chop(1);
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        if (line.startsWith(u'\t') || line.startsWith(u' ')) {
            const QString explanation = line.trimmed().toString();
            for (const QString& abbreviation : pending) m_abbreviations.insert(abbreviation, explanation);
            pending.clear();
        } else {
            pending << DslArticle::Unescape(line);
        }
    }
}

void DslReader::ReadAnnotation(const FolderListing& folder) {
    // For "x.dsl" the annotation is "x.ann" in the same folder. Without that file the description
    // keeps its default, and an unreadable one leaves it empty.
    const QString plain = QFileInfo(FormatProbes::StripCompression(m_path)).fileName();
    const qsizetype dot = plain.lastIndexOf(QLatin1Char('.'));
    const QString name = (dot < 0 ? plain : plain.left(dot)) + QStringLiteral(".ann");
    const QString path = folder.PathOf(name);
    if (!QFileInfo(path).isFile()) return;
    m_info.Description = ReadCompanion(path).value_or(QString());
}

std::optional<Article> DslReader::GetArticle(QStringView word) const {
    const std::vector<int32_t> ids = m_index.Find(word);
    if (ids.empty()) return std::nullopt;
    Article article;
    ArticleLimits::AnswerBudget budget;
    // Several matching headwords may belong to one entry: if ids 4 and 5 both map to entry 2, it
    // is rendered once.
    QSet<int32_t> done;
    for (const int32_t id : ids) {
        const int32_t number = m_entryOf[static_cast<size_t>(id)];
        if (done.contains(number)) continue;
        done.insert(number);
        const Entry& entry = m_entries[static_cast<size_t>(number)];
        // Charged with the stored byte length before the body is read. When the budget refuses,
        // the answer ends with the sections made so far.
        if (!budget.Take(entry.Length)) break;
        QStringList headwords;
        // Shows all headwords of the entry, not just the one asked for; their ids are consecutive
        // from FirstHeadword.
        for (int32_t k = 0; k < entry.HeadwordCount; ++k) headwords << m_index.Word(entry.FirstHeadword + k);
        const QString body = entry.Length > 0 ? Decode(m_data->Read(entry.Start, entry.Length), m_encoding) : QString();
        // Reading and decoding are done before taking the lock, which covers the converter's
        // per-entry state and the counter that gives each section its own number.
        const std::lock_guard lock(m_renderLock);
        article.Sections.push_back(m_converter->Render(headwords, body, ++m_renderedCount));
    }
    return article;
}

std::optional<DictionaryResource> DslReader::GetResource(const QString& relativePath) const {
    std::optional<QByteArray> bytes;
    // The archive is asked with the name as given. When it yields nothing, also for a damaged or
    // oversized member, the folder is tried.
    if (m_archive) bytes = m_archive->Read(relativePath);
    if (!bytes) {
        QString relative = relativePath;
        // A path written with backslashes is brought to forward slashes before it is resolved
        // inside the dictionary folder.
        relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QString path = PathGuard::ResolveResource(m_folder, {u""}, relative);
        if (path.isEmpty()) return std::nullopt;
        bytes = RandomAccessFile::ReadResource(path);
        if (!bytes) return std::nullopt;
    }
    return DictionaryResource{std::move(*bytes), MimeTypes::ForPath(relativePath)};
}

}  // namespace Lexiwand::Core::Dictionaries::Engine
