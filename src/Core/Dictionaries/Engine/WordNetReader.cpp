/*
 * Finds the elements of a WN-LMF file by byte search and builds articles from the few that a
 * lookup needs. The constructor picks the source and takes the tables from the cache, or has
 * BuildIndex walk the file through a ScanWindow and saves the result. GetArticle goes from a
 * written form to entry numbers; AppendEntry parses each entry, reads its synsets and turns the
 * identifiers they name into words through the other tables. A LookupState local to each
 * GetArticle call carries what was already read and the size budget across entries. Index ids
 * serve as subscripts into the parallel arrays, so both must grow in step.
 */
#include "Core/Dictionaries/Engine/WordNetReader.h"

#include "Core/Dictionaries/Engine/ArticleHtmlStyles.h"
#include "Core/Dictionaries/Engine/FormatProbes.h"
#include "Core/Dictionaries/Engine/HtmlEntities.h"
#include "Core/Dictionaries/Engine/IndexCache.h"
#include "Core/Dictionaries/Engine/RandomAccessFile.h"
#include "Platform/Exceptions.h"

#include <QSet>
#include <QXmlStreamReader>

#include <algorithm>
#include <limits>
#include <string>

namespace Lexiwand::Core::Dictionaries::Engine {

namespace {
const QByteArray kMagic = QByteArrayLiteral("ZXWN");
constexpr qsizetype kScanBuffer = 1 << 20;
// The Dublin Core namespace of the WN-LMF schema; fragments declare it so "dc:" attributes parse.
const QByteArray kFragmentStart = QByteArrayLiteral("<r xmlns:dc=\"https://globalwordnet.github.io/schemas/dc/\">");

bool IsTagSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The bytes of `element` before its first ">", or all of them when there is none, so a tag cut off
// by the end of the data can still be searched for attributes.
QByteArrayView OpeningTag(QByteArrayView element) {
    const qsizetype end = element.indexOf('>');
    return end < 0 ? element : element.first(end);
}

// The tables hold lengths as int32_t. A length above 2,147,483,647 has to throw here, because the
// cast would otherwise store a wrong value.
int32_t CheckedLength(int64_t length) {
    if (length > std::numeric_limits<int32_t>::max())
        throw Platform::InvalidData(QStringLiteral("A WN-LMF element of %1 bytes is too long.").arg(length));
    return static_cast<int32_t>(length);
}

// A window of the file in one reused buffer. Searches move it forward (or back, when the two
// element searches are far apart); reading an element grows the buffer only as far as that element
// needs. Copying through a warm buffer avoids the first-touch page faults of reading a large file
// into fresh memory.
class ScanWindow {
public:
    // At least 64 bytes, so the window can hold the longest pattern searched for, the 15 bytes of
    // "</LexicalEntry>"; a pattern longer than the buffer would never be found. The window starts
    // out empty, so the first access loads it.
    ScanWindow(const RandomAccessFile& file, qsizetype capacity)
        : m_file(file), m_size(file.Size()), m_buffer(std::max<qsizetype>(capacity, 64), Qt::Uninitialized) {}

    int64_t Size() const { return m_size; }

    // The file offset of the first `pattern` at or after `from`, or -1.
    int64_t Find(QByteArrayView pattern, int64_t from) {
        int64_t at = from;
        while (at < m_size) {
            // The other search may have left the window elsewhere, before or after `at`.
            if (!Holds(at, 1)) Load(at, 0);
            const QByteArrayView view(m_buffer.constData() + (at - m_start), m_length - (at - m_start));
            const qsizetype found = view.indexOf(pattern);
            if (found >= 0) return at + found;
            const int64_t windowEnd = m_start + m_length;
            // The window already reaches the end of the file, so the view held everything that was
            // left to search.
            if (windowEnd >= m_size) return -1;
            // Steps back by one byte less than the pattern. With a window of bytes 0 to 63 and the
            // 8 bytes of "<Synset ", the next search starts at 64 - 7 = 57: a match at 56 would
            // have fitted, one at 57 would have been cut. When `at` is already past that point, at
            // + 1 keeps the loop moving forward.
            at = std::max<int64_t>(at + 1, windowEnd - (pattern.size() - 1));  // a match may straddle the cut
            Load(at, 0);
        }
        return -1;
    }

    // The element that starts at `start`: up to the end of its opening tag when that ends with
    // "/>", else up to and including the first `closing` after `start`; to the end of the file when
    // either is missing. `*end` receives its end; the view lasts until the next call.
    QByteArrayView Element(int64_t start, QByteArrayView closing, int64_t* end) {
        const int64_t gt = Find(">", start);
        if (gt < 0) {
            *end = m_size;
        } else if (gt > start && ByteAt(gt - 1) == '/') {
            *end = gt + 1;
        } else {
            const int64_t close = Find(closing, start);
            *end = close < 0 ? m_size : close + closing.size();
        }
        const int32_t length = CheckedLength(*end - start);
        // The searches above may have moved the window past `start`. Loading from `start` with the
        // full length makes the element contiguous, which the returned view needs.
        if (!Holds(start, length)) Load(start, length);
        return QByteArrayView(m_buffer.constData() + (start - m_start), length);
    }

private:
    bool Holds(int64_t offset, int64_t count) const {
        return offset >= m_start && offset + count <= m_start + m_length;
    }
    // Loads when the byte lies outside the window. Element needs this when the ">" it found is the
    // first byte of a freshly loaded window, which leaves the byte before it outside.
    char ByteAt(int64_t offset) {
        if (!Holds(offset, 1)) Load(offset, 0);
        return m_buffer[static_cast<qsizetype>(offset - m_start)];
    }
    // The window from `offset`: the buffer's capacity, grown to `need` bytes, cut at the file's end.
    void Load(int64_t offset, qsizetype need) {
        if (need > m_buffer.size()) m_buffer.resize(need);
        // Near the end of the file less than a full buffer is left: offset 57 of a 100-byte file
        // with a 64-byte buffer wants min(64, 43) = 43 bytes.
        const int64_t want = std::min<int64_t>(m_buffer.size(), m_size - offset);
        int64_t got = 0;
        // One read may return fewer bytes than asked for, so reading goes on until the window is
        // full or nothing more comes.
        while (got < want) {
            const int64_t read = m_file.ReadAt(offset + got, m_buffer.data() + got, want - got);
            if (read <= 0) break;
            got += read;
        }
        // The size was taken once, at construction. Without this check the tail of the buffer
        // would still hold bytes of an earlier window and be searched as if they belonged here.
        if (got < want)
            throw Platform::IoError(QStringLiteral("'%1' became shorter while it was read.").arg(m_file.Path()));
        m_start = offset;
        m_length = want;
    }

    const RandomAccessFile& m_file;
    const int64_t m_size;
    QByteArray m_buffer;
    int64_t m_start = 0;
    int64_t m_length = 0;
};

// Every "<Name " tag of the element, in order, up to its ">".
template <typename Fn>
void ForEachTag(QByteArrayView element, QByteArrayView open, Fn&& fn) {
    // The patterns passed in end with a space, so "<Sense " does not match "<SenseRelation ".
    for (qsizetype at = element.indexOf(open); at >= 0; at = element.indexOf(open, at + 1))
        fn(OpeningTag(element.sliced(at)));
}

void AddUtf8(HeadwordIndex::Builder& builder, const QString& text) {
    const std::string utf8 = text.toStdString();
    builder.Add(utf8);
}

// Checks entry numbers read from a cache before they are used as subscripts. Negative values are
// refused before the cast to an unsigned type.
bool AllBelow(const std::vector<int32_t>& values, size_t limit) {
    return std::all_of(values.begin(), values.end(), [limit](int32_t v) { return v >= 0 && static_cast<size_t>(v) < limit; });
}

// A fragment reader: the element inside a root that declares "dc"; no namespace processing, so any
// other prefix needs no declaration either.
void StartFragment(QXmlStreamReader& reader, const QByteArray& element) {
    reader.setNamespaceProcessing(false);
    reader.addData(kFragmentStart);
    reader.addData(element);
    // Closes the root so that the fragment is a complete document. Without it even an intact
    // element would end in a premature-end error, which ReadEntry treats as an unreadable entry.
    reader.addData(QByteArrayLiteral("</r>"));
}

QString Attr(const QXmlStreamReader& reader, const char* name) {
    return reader.attributes().value(QLatin1String(name)).toString();
}

// What a word in a sense costs besides its text, once rendered as a link.
constexpr qsizetype kRelationCharge = 64;

// Adds one line such as "Synonyms: cat, feline" under the sense, with each word a link that looks
// itself up. An empty list adds nothing, so no label stands alone.
void AppendRelation(ArticleBlock& sense, const QString& label, const QStringList& words) {
    if (words.isEmpty()) return;
    ArticleBlock line(BlockRole::Line);
    auto& span = AddInline<ArticleSpan>(line.Inlines, InlineRole::Usage);
    AddInline<ArticleText>(span.Inlines, label + u':');
    for (qsizetype i = 0; i < words.size(); ++i) {
        AddInline<ArticleText>(line.Inlines, i == 0 ? QStringLiteral(" ") : QStringLiteral(", "));
        auto& link = AddInline<ArticleLink>(line.Inlines, LinkKind::Lookup, words[i]);
        AddInline<ArticleText>(link.Inlines, words[i]);
    }
    sense.Children.push_back(std::move(line));
}
}  // namespace

QString WordNetReader::FindSource(const FolderListing& folder) {
    QStringList candidates = folder.Matching(u"*.xml");
    // Sorting makes the choice independent of the order in which the folder lists its files.
    std::sort(candidates.begin(), candidates.end());
    for (const QString& path : candidates) {
        // A candidate that cannot be read is passed over, so a later one may still be chosen.
        try {
            if (RandomAccessFile::ReadHead(path, 1024).contains("<LexicalResource")) return path;
        } catch (const Platform::Exception&) {
        }
    }
    return {};
}

// Works on raw bytes without an XML parser. In `<Lemma writtenForm="cat"` the name is found at 7
// and the "=" at 7 + 11 = 18; the quote is at 19, the value starts at 20 and the closing quote is
// at 23, which gives 23 - 18 - 2 = 3 bytes. A value whose closing quote is missing counts as no
// value.
std::optional<QString> WordNetReader::Attribute(QByteArrayView tag, QByteArrayView name) {
    for (qsizetype at = tag.indexOf(name); at >= 0; at = tag.indexOf(name, at + 1)) {
        // The name must follow white space. Otherwise a search for "id" would stop inside
        // "dc:identifier".
        if (at > 0 && !IsTagSpace(tag[at - 1])) continue;
        const qsizetype eq = at + name.size();
        if (eq + 1 >= tag.size() || tag[eq] != '=' || (tag[eq + 1] != '"' && tag[eq + 1] != '\'')) continue;
        const char quote = tag[eq + 1];
        const qsizetype end = tag.indexOf(quote, eq + 2);
        if (end < 0) return std::nullopt;
        return HtmlEntities::Decode(QString::fromUtf8(tag.sliced(eq + 2, end - eq - 2)));
    }
    return std::nullopt;
}

// An empty code comes back empty, and AppendEntry then leaves out the grammar label.
QString WordNetReader::PartOfSpeech(const QString& code) {
    static const std::pair<const char16_t*, const char*> kWords[] = {
        {u"n", "noun"}, {u"v", "verb"}, {u"a", "adjective"}, {u"s", "adjective"}, {u"r", "adverb"},
        {u"c", "conjunction"}, {u"p", "adposition"}, {u"x", "other"}, {u"u", "unknown"}};
    for (const auto& [key, word] : kWords)
        if (code == QStringView(key)) return QString::fromLatin1(word);
    return code;
}

// Merges two forward searches, one for entries and one for synsets, and handles whichever element
// comes first in the file. Only the search that was used moves on; the other keeps the position it
// has found, so a long run of entries does not repeat the search for the first synset.
WordNetReader::Index WordNetReader::BuildIndex(const RandomAccessFile& file, qsizetype bufferSize,
                                               const ProgressCallback& progress) {
    ScanWindow window(file, bufferSize);
    ScanProgress scan(progress, window.Size());
    HeadwordIndex::Builder lemmas, entries, senses, synsets;
    Index index;
    int64_t nextEntry = window.Find("<LexicalEntry ", 0);
    int64_t nextSynset = window.Find("<Synset ", 0);
    while (nextEntry >= 0 || nextSynset >= 0) {
        // With the next entry at 500 and the next synset at 900 the entry is taken. Once either
        // search has returned -1, the other kind is taken until it runs out too.
        const bool isEntry = nextSynset < 0 || (nextEntry >= 0 && nextEntry < nextSynset);
        const int64_t start = isEntry ? nextEntry : nextSynset;
        scan.Report(start);
        int64_t end = 0;
        const QByteArrayView element =
            window.Element(start, isEntry ? QByteArrayView("</LexicalEntry>") : QByteArrayView("</Synset>"), &end);
        if (isEntry) {
            const auto number = static_cast<int32_t>(index.EntryOffsets.size());
            index.EntryOffsets.push_back(start);
            index.EntryLengths.push_back(static_cast<int32_t>(element.size()));
            // An entry without an identifier still adds an empty one. Skipping it would shift the
            // ids of all later entries away from their places in EntryOffsets and EntryLengths.
            AddUtf8(entries, Attribute(OpeningTag(element), "id").value_or(QString()));
            const auto addForm = [&](QByteArrayView tag) {
                const QString form = Attribute(tag, "writtenForm").value_or(QString());
                // An empty form is left out of both the builder and LemmaEntries, which keeps the
                // two in step. Entry 5 with the lemma "go" and the forms "goes" and "went" adds
                // three ids, each mapped to 5.
                if (form.isEmpty()) return;
                AddUtf8(lemmas, form);
                index.LemmaEntries.push_back(number);
            };
            ForEachTag(element, "<Lemma ", addForm);
            ForEachTag(element, "<Form ", addForm);
            ForEachTag(element, "<Sense ", [&](QByteArrayView tag) {
                const QString id = Attribute(tag, "id").value_or(QString());
                if (id.isEmpty()) return;
                AddUtf8(senses, id);
                index.SenseEntries.push_back(number);
            });
            // Must come after the last use of `element`: the search may reload the buffer that the
            // view points into.
            nextEntry = window.Find("<LexicalEntry ", end);
        } else {
            index.SynsetOffsets.push_back(start);
            index.SynsetLengths.push_back(static_cast<int32_t>(element.size()));
            AddUtf8(synsets, Attribute(OpeningTag(element), "id").value_or(QString()));
            nextSynset = window.Find("<Synset ", end);
        }
    }
    index.LemmaIndex = lemmas.Build();
    index.EntryIndex = entries.Build();
    index.SenseIndex = senses.Build();
    index.SynsetIndex = synsets.Build();
    return index;
}

WordNetReader::WordNetReader(const FolderListing& folder, const QString& /*key*/, const ProgressCallback& progress) {
    const QString source = FindSource(folder);
    if (source.isEmpty()) throw Platform::FileNotFound(QStringLiteral("No WN-LMF .xml file in '%1'.").arg(folder.Folder()));
    // Has to be set before TryLoadIndex, which compares the age of the cache with this file.
    m_source = source;
    m_data = std::make_unique<DictionaryDataFile>(source);
    const QString cachePath = source + QStringLiteral(".zxidx");
    // SaveIndex writes m_index, so a rebuilt index is assigned before it is saved.
    if (!TryLoadIndex(cachePath, m_data->Length())) {
        m_index = BuildIndex(RandomAccessFile(source), kScanBuffer, progress);
        SaveIndex(cachePath, m_data->Length());
    }
    // The description comes from the first "<Lexicon " tag within the first 4,096 bytes. When none
    // starts there the defaults below stand; a missing or empty label or language falls back to
    // the same defaults.
    const QByteArray head = RandomAccessFile::ReadHead(source, 4096);
    const qsizetype at = head.indexOf("<Lexicon ");
    QString label = QStringLiteral("WordNet"), version, language = QStringLiteral("en"), url;
    if (at >= 0) {
        const QByteArrayView tag = OpeningTag(QByteArrayView(head).sliced(at));
        label = Attribute(tag, "label").value_or(QString());
        if (label.isEmpty()) label = QStringLiteral("WordNet");
        version = Attribute(tag, "version").value_or(QString());
        language = Attribute(tag, "language").value_or(QString());
        if (language.isEmpty()) language = QStringLiteral("en");
        url = Attribute(tag, "url").value_or(QString());
    }
    m_info.Name = version.isEmpty() ? label : label + u' ' + version;
    // Counts entries, not written forms: an entry with two extra forms adds 1.
    m_info.WordCount = static_cast<int32_t>(m_index.EntryOffsets.size());
    m_info.LangFrom = m_info.LangTo = language;
    m_info.Description = url;
    m_info.Format = QStringLiteral("wordnet-lmf-xml");
}

// Fills a local Index and moves it into m_index only after the last check, so a cache that fails
// halfway leaves nothing behind and the constructor rebuilds from the source. The reads must
// follow the order of the writes in SaveIndex.
bool WordNetReader::TryLoadIndex(const QString& cachePath, int64_t sourceLength) {
    if (!IndexCache::IsNotOlderThan(cachePath, m_source)) return false;
    const auto device = IndexCache::OpenForReading(cachePath, kMagic);
    if (!device) return false;
    try {
        // A cache made for a source of another length holds offsets that no longer fit, even when
        // its file time looks recent enough.
        if (IndexCache::ReadInt64(*device) != sourceLength) return false;
        Index index;
        index.LemmaIndex = HeadwordIndex::ReadFrom(*device);
        index.LemmaEntries = IndexCache::ReadInt32s(*device, index.LemmaIndex.Count());
        index.EntryIndex = HeadwordIndex::ReadFrom(*device);
        IndexCache::ReadRanges(*device, index.EntryIndex.Count(), sourceLength, index.EntryOffsets, index.EntryLengths);
        index.SenseIndex = HeadwordIndex::ReadFrom(*device);
        index.SenseEntries = IndexCache::ReadInt32s(*device, index.SenseIndex.Count());
        index.SynsetIndex = HeadwordIndex::ReadFrom(*device);
        IndexCache::ReadRanges(*device, index.SynsetIndex.Count(), sourceLength, index.SynsetOffsets, index.SynsetLengths);
        const size_t entries = index.EntryOffsets.size();
        // Lookups use these numbers as subscripts without a further check, so a single one out of
        // range rejects the whole cache.
        if (!AllBelow(index.LemmaEntries, entries) || !AllBelow(index.SenseEntries, entries)) return false;
        m_index = std::move(index);
        return true;
    } catch (const Platform::IoError&) {
        return false;
    } catch (const Platform::InvalidData&) {
        return false;
    }
}

// Each index goes before its arrays, because TryLoadIndex takes the number of array elements from
// the index's count. A change of order or content here needs the same change there.
void WordNetReader::SaveIndex(const QString& cachePath, int64_t sourceLength) const {
    IndexCache::Write(cachePath, kMagic, [&](QIODevice& device) {
        IndexCache::WriteInt64(device, sourceLength);
        m_index.LemmaIndex.WriteTo(device);
        IndexCache::WriteInt32s(device, m_index.LemmaEntries);
        m_index.EntryIndex.WriteTo(device);
        IndexCache::WriteRanges(device, m_index.EntryOffsets, m_index.EntryLengths);
        m_index.SenseIndex.WriteTo(device);
        IndexCache::WriteInt32s(device, m_index.SenseEntries);
        m_index.SynsetIndex.WriteTo(device);
        IndexCache::WriteRanges(device, m_index.SynsetOffsets, m_index.SynsetLengths);
    });
}

// `entry` must be a valid entry number; the subscripts are not checked here.
QByteArray WordNetReader::EntryBytes(int32_t entry) const {
    return m_data->Read(m_index.EntryOffsets[static_cast<size_t>(entry)], m_index.EntryLengths[static_cast<size_t>(entry)]);
}

// Parses one entry strictly: any XML error discards the whole entry, whereas ReadSynset keeps what
// it has read.
std::optional<WordNetReader::Entry> WordNetReader::ReadEntry(int32_t number) const {
    const QByteArray bytes = EntryBytes(number);
    if (bytes.isEmpty()) return std::nullopt;
    QXmlStreamReader reader;
    StartFragment(reader, bytes);
    Entry entry;
    Sense* current = nullptr;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement) continue;
        const QStringView name = reader.name();
        if (name == u"Lemma") {
            entry.Lemma = Attr(reader, "writtenForm");
            entry.PosCode = Attr(reader, "partOfSpeech");
        } else if (name == u"Pronunciation") {
            // The attribute is read first, because readElementText moves the reader on to the end
            // tag, where the attributes are gone.
            const QString variety = Attr(reader, "variety");
            entry.Pronunciations.emplace_back(variety, reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed());
        } else if (name == u"Sense") {
            entry.Senses.push_back({Attr(reader, "synset"), {}});
            // Points into the vector, which may move its elements when it grows, so it is set
            // again after each push_back. It stays null until the first Sense, and a relation
            // before that is ignored.
            current = &entry.Senses.back();
        } else if (name == u"SenseRelation" && current) {
            const QString target = Attr(reader, "target");
            if (Attr(reader, "relType") == u"antonym" && !target.isEmpty()) current->Antonyms << target;
        }
    }
    if (reader.hasError()) return std::nullopt;
    return entry;
}

std::optional<WordNetReader::Synset> WordNetReader::ReadSynset(const QString& identifier) const {
    const std::vector<int32_t> ids = m_index.SynsetIndex.Find(identifier);
    if (ids.empty()) return std::nullopt;
    // When several synsets answer to one identifier, the first id is used.
    const auto number = static_cast<size_t>(ids.front());
    const QByteArray bytes = m_data->Read(m_index.SynsetOffsets[number], m_index.SynsetLengths[number]);
    QXmlStreamReader reader;
    StartFragment(reader, bytes);
    Synset synset;
    // Used only to detect repeats; the list in `synset` keeps the order of the file.
    QSet<QString> hypernyms;
    // A synset that breaks off keeps what was read before the error.
    while (!reader.atEnd() && !reader.hasError()) {
        if (reader.readNext() != QXmlStreamReader::StartElement) continue;
        const QStringView name = reader.name();
        if (name == u"Synset") {
            synset.Members << Attr(reader, "members").split(u' ', Qt::SkipEmptyParts);
            synset.Members.removeDuplicates();
        } else if (name == u"Definition") {
            const QString text = reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
            // On an error readElementText may have stopped partway, so that text is left out while
            // the texts before it stay.
            if (!reader.hasError()) synset.Definitions << text;
        } else if (name == u"Example") {
            const QString text = reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
            if (!reader.hasError()) synset.Examples << text;
        } else if (name == u"SynsetRelation") {
            const QString target = Attr(reader, "target");
            if (Attr(reader, "relType") == u"hypernym" && !target.isEmpty() && !hypernyms.contains(target)) {
                hypernyms.insert(target);
                synset.Hypernyms << target;
            }
        }
    }
    return synset;
}

// A synset that was not found is stored as an empty optional, so further references to it in the
// same lookup cost no second search.
const std::optional<WordNetReader::Synset>& WordNetReader::SynsetOf(const QString& identifier, LookupState& state) const {
    auto found = state.Synsets.find(identifier);
    if (found == state.Synsets.end()) found = state.Synsets.emplace(identifier, ReadSynset(identifier)).first;
    return found->second;
}

// Goes from a synset's member identifiers through EntryIndex to entries and from there to their
// lemmas. Members without an entry or a lemma are dropped, and an unknown synset gives an empty
// list, which is remembered as well.
const QStringList& WordNetReader::MembersOf(const QString& identifier, LookupState& state) const {
    auto found = state.Members.find(identifier);
    if (found != state.Members.end()) return found->second;
    QStringList lemmas;
    if (const std::optional<Synset>& synset = SynsetOf(identifier, state)) {
        for (const QString& member : synset->Members) {
            const std::vector<int32_t> ids = m_index.EntryIndex.Find(member);
            if (ids.empty()) continue;
            const QString lemma = LemmaOfEntry(ids.front());
            if (!lemma.isEmpty()) lemmas << lemma;
        }
        lemmas.removeDuplicates();
    }
    return state.Members.emplace(identifier, std::move(lemmas)).first->second;
}

// Reads the first Lemma tag straight from the bytes. Related words need nothing else from their
// entry, so the XML parse that ReadEntry does is spared for each of them.
QString WordNetReader::LemmaOfEntry(int32_t entry) const {
    const QByteArray bytes = EntryBytes(entry);
    const qsizetype at = bytes.indexOf("<Lemma ");
    if (at < 0) return {};
    return Attribute(OpeningTag(QByteArrayView(bytes).sliced(at)), "writtenForm").value_or(QString());
}

bool WordNetReader::AppendEntry(Article& article, int32_t number, LookupState& state) const {
    const std::optional<Entry> entry = ReadEntry(number);
    // An unreadable entry adds no section but returns true, since false would make GetArticle drop
    // the entries after it.
    if (!entry || entry->Lemma.isEmpty()) return true;
    ArticleSection section;
    section.Class = QStringLiteral("wordnet_entry");
    section.Styles = &ArticleHtmlStyles::WordNet();
    section.Blocks.emplace();
    ArticleBlock headword = ArticleBlock::Text(BlockRole::Headword, entry->Lemma);
    if (const QString pos = PartOfSpeech(entry->PosCode); !pos.isEmpty()) {
        AddInline<ArticleText>(headword.Inlines, QStringLiteral(" "));
        auto& span = AddInline<ArticleSpan>(headword.Inlines, InlineRole::Grammar);
        AddInline<ArticleText>(span.Inlines, pos);
    }
    section.Blocks->push_back(std::move(headword));
    if (!entry->Pronunciations.empty()) {
        ArticleBlock block(BlockRole::Pronunciation);
        for (size_t i = 0; i < entry->Pronunciations.size(); ++i) {
            const auto& [variety, text] = entry->Pronunciations[i];
            if (i > 0) AddInline<ArticleText>(block.Inlines, QStringLiteral(", "));
            if (!variety.isEmpty()) {
                auto& span = AddInline<ArticleSpan>(block.Inlines, InlineRole::Usage);
                AddInline<ArticleText>(span.Inlines, variety);
                AddInline<ArticleText>(block.Inlines, QStringLiteral(" "));
            }
            AddInline<ArticleText>(block.Inlines, text);
        }
        section.Blocks->push_back(std::move(block));
    }
    bool room = true;
    QSet<QString> shown;
    for (const Sense& sense : entry->Senses) {
        // Of several senses with the same synset only the first is used, and so only its antonyms
        // appear.
        if (shown.contains(sense.SynsetId)) continue;
        shown.insert(sense.SynsetId);
        const std::optional<Synset>& synset = SynsetOf(sense.SynsetId, state);
        if (!synset) continue;
        ArticleBlock block = ArticleBlock::Text(BlockRole::Sense, synset->Definitions.join(QStringLiteral("; ")));
        for (const QString& example : synset->Examples) block.Children.push_back(ArticleBlock::Text(BlockRole::Example, example));
        QStringList antonyms;
        // An antonym names a sense, not a synset: its identifier leads through SenseIndex to an
        // id, SenseEntries gives the entry of that id, and the entry gives the word.
        for (const QString& target : sense.Antonyms) {
            const std::vector<int32_t> ids = m_index.SenseIndex.Find(target);
            if (ids.empty()) continue;
            const QString lemma = LemmaOfEntry(m_index.SenseEntries[static_cast<size_t>(ids.front())]);
            if (!lemma.isEmpty()) antonyms << lemma;
        }
        antonyms.removeDuplicates();
        QStringList hypernyms;
        for (const QString& target : synset->Hypernyms) hypernyms << MembersOf(target, state);
        hypernyms.removeDuplicates();
        // A copy, because the remembered list is shared by the whole lookup: removing this entry's
        // own lemma from it would also remove the word where another sense or entry lists it.
        QStringList synonyms = MembersOf(sense.SynsetId, state);
        synonyms.removeAll(entry->Lemma);
        // The charge covers the texts of the sense at two bytes per UTF-16 unit plus a fixed part
        // for each. A definition of 40 characters costs 64 + 80 = 144 and the synonym "feline" 64
        // + 12 = 76, together 220.
        qsizetype cost = 0;
        const std::initializer_list<const QStringList*> lists{&synset->Definitions, &synset->Examples, &antonyms,
                                                              &hypernyms, &synonyms};
        for (const QStringList* list : lists)
            for (const QString& text : *list) cost += kRelationCharge + text.size() * 2;
        // The sense that no longer fits is dropped whole. The section is still added with its
        // headword and the senses before it, and the false result ends the loop in GetArticle.
        if (!state.Budget.Take(cost)) {
            room = false;
            break;
        }
        AppendRelation(block, QStringLiteral("Synonyms"), synonyms);
        AppendRelation(block, QStringLiteral("Antonyms"), antonyms);
        AppendRelation(block, QStringLiteral("Kind of"), hypernyms);
        section.Blocks->push_back(std::move(block));
    }
    article.Sections.push_back(std::move(section));
    return room;
}

std::optional<Article> WordNetReader::GetArticle(QStringView word) const {
    const std::vector<int32_t> ids = m_index.LemmaIndex.Find(word);
    if (ids.empty()) return std::nullopt;
    Article article;
    // Lives for this call only, so the budget spans all entries of the answer and concurrent
    // lookups do not share it.
    LookupState state;
    QSet<int32_t> done;
    for (const int32_t id : ids) {
        const int32_t entry = m_index.LemmaEntries[static_cast<size_t>(id)];
        // One entry can match more than once, for example when a form is spelled like its lemma.
        if (done.contains(entry)) continue;
        done.insert(entry);
        if (!AppendEntry(article, entry, state)) break;
    }
    // Ids were found, but none of their entries could be read.
    if (article.Sections.empty()) return std::nullopt;
    return article;
}

}  // namespace Lexiwand::Core::Dictionaries::Engine
