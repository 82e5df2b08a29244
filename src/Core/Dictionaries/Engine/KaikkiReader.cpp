/*
 * Turns a JSON lines file of word entries into a dictionary that is searched by headword and
 * parsed on demand. The constructor opens the data file, takes the index from the cache or builds
 * it by a scan, and then works out the two languages, which may need the index. BuildIndex and
 * TryLoadIndex fill m_offsets and m_lengths in step with the ids of m_index, and GetArticle relies
 * on that match to read a word's lines back. Each such line goes through ReadEntry into an Entry
 * and through EntrySection into one section of the article.
 */
#include "Core/Dictionaries/Engine/KaikkiReader.h"

#include "Core/Dictionaries/Engine/ArticleHtmlStyles.h"
#include "Core/Dictionaries/Engine/FormatProbes.h"
#include "Core/Dictionaries/Engine/IndexCache.h"
#include "Core/Dictionaries/Engine/JsonReading.h"
#include "Core/Dictionaries/Engine/JsonStream.h"
#include "Core/Dictionaries/Engine/Languages.h"
#include "Core/Dictionaries/Engine/RandomAccessFile.h"
#include "Platform/Exceptions.h"

#include <QFileInfo>

#include <cstring>

namespace Lexiwand::Core::Dictionaries::Engine {

namespace {
const QByteArray kMagic = QByteArrayLiteral("ZXKI");

using JsonReading::Join;
using JsonReading::ReadStrings;
const auto FromUtf8 = &JsonReading::Text;

// The labels come from the "tags" array and the examples from the "text" of each example object.
// An array that is missing in the JSON stays empty here and leaves no trace in the article.
struct Sense {
    std::vector<std::string> glosses;
    std::vector<std::string> labels;
    std::vector<std::string> examples;
};

// Empty strings stand for absent values: EntrySection leaves out an empty pos or ipa, and gives no
// section at all without a word and a sense.
struct Entry {
    std::string word;
    std::string pos;
    std::string ipa;
    std::vector<Sense> senses;
};

bool IsString(const JsonStream& json) { return json.Kind() == JsonTokenKind::String; }

// Expects the sense's StartObject to be the current token and returns on its EndObject, so the
// caller's next Read gives the following array element.
Sense ReadSense(JsonStream& json) {
    Sense sense;
    while (json.Read() && json.Kind() == JsonTokenKind::PropertyName) {
        // The name has to be compared before the next Read, which replaces the current token with
        // the value.
        const int which = json.Token().ValueEquals("glosses") ? 1 : json.Token().ValueEquals("tags") ? 2
                          : json.Token().ValueEquals("examples")                                     ? 3
                                                                                                     : 0;
        json.Read();
        // A known name whose value is not an array is skipped like an unknown one, so an odd type
        // does not spoil the rest of the sense.
        if (which == 0 || json.Kind() != JsonTokenKind::StartArray)
            json.Skip();
        else if (which == 3)
            JsonReading::ReadObjectsProperty(json, "text", sense.examples);
        else
            ReadStrings(json, which == 1 ? sense.glosses : sense.labels);
    }
    return sense;
}

// Reads one whole line. Broken JSON throws InvalidData, which GetArticle catches for each line; a
// line that is not an object gives an empty Entry, which EntrySection turns into nothing.
Entry ReadEntry(const QByteArray& bytes) {
    Entry entry;
    JsonStream json(bytes);
    if (!json.Read() || json.Kind() != JsonTokenKind::StartObject) return entry;
    while (json.Read() && json.Kind() == JsonTokenKind::PropertyName) {
        const JsonTokenizer& token = json.Token();
        const int which = token.ValueEquals("word") ? 1 : token.ValueEquals("pos") ? 2 : token.ValueEquals("sounds") ? 3
                          : token.ValueEquals("senses")                                                           ? 4
                                                                                                                  : 0;
        json.Read();
        if ((which == 1 || which == 2) && IsString(json)) {
            (which == 1 ? entry.word : entry.pos) = json.Token().String();
        } else if (which == 3 && json.Kind() == JsonTokenKind::StartArray) {
            // Many sounds may carry an "ipa", but just the first is shown. The local list keeps an
            // array without any from clearing a value found earlier.
            std::vector<std::string> ipa;
            JsonReading::ReadObjectsProperty(json, "ipa", ipa);
            if (!ipa.empty()) entry.ipa = ipa.front();
        } else if (which == 4 && json.Kind() == JsonTokenKind::StartArray) {
            while (json.Read() && json.Kind() != JsonTokenKind::EndArray) {
                if (json.Kind() == JsonTokenKind::StartObject)
                    entry.senses.push_back(ReadSense(json));
                else
                    json.Skip();
            }
        } else {
            json.Skip();
        }
    }
    return entry;
}

// Builds the headword line first, then the pronunciation, then one block per sense with its
// examples as children. For the word "Haus" with pos "noun" the first block reads "Haus noun", the
// second part in a Grammar span.
std::optional<ArticleSection> EntrySection(const Entry& entry) {
    if (entry.word.empty() || entry.senses.empty()) return std::nullopt;
    std::vector<ArticleBlock> blocks;
    ArticleBlock headword = ArticleBlock::Text(BlockRole::Headword, FromUtf8(entry.word));
    if (!entry.pos.empty()) {
        AddInline<ArticleText>(headword.Inlines, QStringLiteral(" "));
        AddInline<ArticleText>(AddInline<ArticleSpan>(headword.Inlines, InlineRole::Grammar).Inlines, FromUtf8(entry.pos));
    }
    blocks.push_back(std::move(headword));
    if (!entry.ipa.empty()) blocks.push_back(ArticleBlock::Text(BlockRole::Pronunciation, FromUtf8(entry.ipa)));
    for (const Sense& sense : entry.senses) {
        ArticleBlock block(BlockRole::Sense);
        // Labels get their own span and a space before the glosses: labels "a" and "b" with gloss
        // "c" read "a, b c".
        if (!sense.labels.empty()) {
            AddInline<ArticleText>(AddInline<ArticleSpan>(block.Inlines, InlineRole::Usage).Inlines, Join(sense.labels, u", "));
            AddInline<ArticleText>(block.Inlines, QStringLiteral(" "));
        }
        // Several glosses of one sense share a single line, joined by a dash.
        AddInline<ArticleText>(block.Inlines, Join(sense.glosses, u" — "));
        for (const std::string& example : sense.examples) block.Children.push_back(ArticleBlock::Text(BlockRole::Example, FromUtf8(example)));
        blocks.push_back(std::move(block));
    }
    ArticleSection section;
    section.Class = QStringLiteral("kaikki_entry");
    section.Styles = &ArticleHtmlStyles::Kaikki();
    section.Blocks = std::move(blocks);
    return section;
}
}  // namespace

// The order matters: TryLoadIndex and SaveIndex ask m_data for its length, and FirstLineLanguage
// needs both m_data and a filled index.
KaikkiReader::KaikkiReader(const FolderListing& folder, const QString& key, const ProgressCallback& progress) {
    const QString source = FormatProbes::FindKaikki(folder);
    if (source.isEmpty()) throw Platform::FileNotFound(QStringLiteral("No .jsonl file in '%1'.").arg(folder.Folder()));
    m_data = std::make_unique<DictionaryDataFile>(source);
    const QString cachePath = CachePathFor(source);
    m_fromCache = TryLoadIndex(cachePath, source);
    if (!m_fromCache) {
        BuildIndex(source, progress);
        SaveIndex(cachePath);
    }
    const QString name = QFileInfo(source).completeBaseName();
    auto [from, to] = Languages::FromNames({name, key});
    // One missing language is enough to consult the file itself. Both values may then be replaced,
    // but each only when something was found, so a language known from the names is not lost to an
    // empty result.
    if (from.isEmpty() || to.isEmpty()) {
        const QString first = FirstLineLanguage();
        const QString edition = EditionLanguage(name);
        if (!first.isEmpty()) from = first;
        if (!edition.isEmpty()) to = edition;
    }
    m_info.Name = name;
    m_info.WordCount = m_index.Count();
    m_info.LangFrom = from;
    m_info.LangTo = to;
    m_info.Format = QStringLiteral("kaikki-jsonl");
}

// The line is given as final input, so a line cut short throws instead of asking for more, and the
// catch turns that into no word. Parsing stops at the first string "word", so damage after it goes
// unnoticed here and shows up in GetArticle.
std::optional<std::string> KaikkiReader::TryReadWord(std::span<const char> line) {
    try {
        JsonTokenizer json(line, true);
        if (!json.Read() || json.Kind() != JsonTokenKind::StartObject) return std::nullopt;
        while (json.Read() && json.Kind() == JsonTokenKind::PropertyName) {
            const bool word = json.ValueEquals("word");
            json.Read();
            if (word && json.Kind() == JsonTokenKind::String) {
                // An empty word ends the search at once; a later "word" in the same line is not
                // tried.
                if (json.RawValue().empty()) return std::nullopt;
                return json.String();
            }
            json.Skip();
        }
    } catch (const Platform::InvalidData&) {
    }
    return std::nullopt;
}

QString KaikkiReader::EditionLanguage(const QString& name) {
    const qsizetype at = name.indexOf(QLatin1String("wiktionary"), 0, Qt::CaseInsensitive);
    // A name without "wiktionary" gives -1 and is caught here too, along with one that has fewer
    // than two characters before it. This keeps both index accesses below in range.
    if (at < 2) return {};
    const auto letter = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    if (!letter(name[at - 2]) || !letter(name[at - 1])) return {};
    return name.mid(at - 2, 2).toLower();
}

// Id 0 is the first indexed line, which need not be the first line of the file, as lines without a
// usable word get no id.
QString KaikkiReader::FirstLineLanguage() const {
    if (m_index.Count() == 0) return {};
    try {
        JsonStream json(m_data->Read(m_offsets[0], m_lengths[0]));
        if (!json.Read() || json.Kind() != JsonTokenKind::StartObject) return {};
        while (json.Read() && json.Kind() == JsonTokenKind::PropertyName) {
            const bool lang = json.Token().ValueEquals("lang_code");
            json.Read();
            if (lang && IsString(json)) return FromUtf8(json.Token().String());
            json.Skip();
        }
    } catch (const Platform::InvalidData&) {
        // A line that breaks after its word says nothing about the language.
    }
    return {};
}

// Reads the file in chunks of 1 MiB and splits it at line feeds. A line inside one chunk is parsed
// in place; one that crosses a boundary is gathered in carried first.
void KaikkiReader::BuildIndex(const QString& source, const ProgressCallback& progress) {
    const RandomAccessFile file(source);
    const int64_t size = file.Size();
    ScanProgress scan(progress, size);
    HeadwordIndex::Builder builder;
    std::vector<char> chunk(static_cast<size_t>(kChunkLength));
    std::string carried;  // the start of a line that began in an earlier chunk
    bool tooLong = false;
    int64_t lineStart = 0;
    const auto addLine = [&](std::span<const char> line, int64_t length) {
        // The upper limit of 8 MiB also makes the later cast of the length to 32 bits lossless.
        if (length < 1 || length > kMaxLineLength || tooLong) return;
        if (const auto word = TryReadWord(line)) {
            // The word, offset and length must be added together, or the ids would point at the
            // wrong lines.
            builder.Add(*word);
            m_offsets.push_back(lineStart);
            m_lengths.push_back(static_cast<int32_t>(length));
        }
    };
    for (int64_t position = 0; position < size;) {
        const int64_t read = file.ReadAt(position, chunk.data(), std::min<int64_t>(kChunkLength, size - position));
        if (read <= 0) break;  // the file shrank while it was read
        scan.Report(position);
        const char* const bytes = chunk.data();
        int64_t at = 0;
        while (at < read) {
            const void* feed = std::memchr(bytes + at, '\n', static_cast<size_t>(read - at));
            const int64_t end = feed ? static_cast<const char*>(feed) - bytes : read;
            const int64_t piece = end - at;
            // Copying is needed when the line goes on into the next chunk or began in an earlier
            // one. Once tooLong is set nothing more is appended, so an endless line cannot use
            // unbounded memory.
            if (!feed || !carried.empty()) {
                if (!tooLong && static_cast<int64_t>(carried.size()) + piece <= kMaxLineLength)
                    carried.append(bytes + at, static_cast<size_t>(piece));
                else
                    tooLong = true;
            }
            if (!feed) break;
            // The length comes from file positions, not from carried. A line starting at 1048570
            // whose line feed is at index 4 of the second chunk has 1048576 + 4 - 1048570 = 10
            // bytes: 6 carried and 4 new.
            const int64_t length = position + end - lineStart;
            if (carried.empty())
                addLine(std::span<const char>(bytes + at, static_cast<size_t>(piece)), length);
            else
                addLine(carried, length);
            carried.clear();
            tooLong = false;
            lineStart = position + end + 1;
            at = end + 1;
        }
        position += read;
    }
    // A last line without a line feed is still waiting in carried. When the file ends with a line
    // feed, lineStart equals size and nothing is left to add.
    if (lineStart < size) addLine(carried, size - lineStart);
    scan.Report(size);
    m_offsets.shrink_to_fit();
    m_lengths.shrink_to_fit();
    m_index = builder.Build();
}

bool KaikkiReader::TryLoadIndex(const QString& cachePath, const QString& source) {
    // The cache is refused when it is older than the source or when the source length stored in it
    // differs from the present one. The reads below must follow the order in which SaveIndex
    // writes.
    if (!IndexCache::IsNotOlderThan(cachePath, source)) return false;
    const auto device = IndexCache::OpenForReading(cachePath, kMagic);
    if (!device) return false;
    try {
        const int64_t length = m_data->Length();
        if (IndexCache::ReadInt64(*device) != length) return false;
        HeadwordIndex index = HeadwordIndex::ReadFrom(*device);
        IndexCache::ReadRanges(*device, index.Count(), length, m_offsets, m_lengths);
        // Assigned last, so a failure while reading the ranges leaves m_index untouched.
        m_index = std::move(index);
        return true;
    } catch (const Platform::EndOfStream&) {
    } catch (const Platform::InvalidData&) {
    }
    // A failed read may have filled part of the ranges. BuildIndex appends to these vectors, so
    // leftovers would shift the range of every id.
    m_offsets.clear();
    m_lengths.clear();
    return false;
}

void KaikkiReader::SaveIndex(const QString& cachePath) const {
    IndexCache::Write(cachePath, kMagic, [&](QIODevice& device) {
        IndexCache::WriteInt64(device, m_data->Length());
        m_index.WriteTo(device);
        IndexCache::WriteRanges(device, m_offsets, m_lengths);
    });
}

// A word may match several lines, such as one per part of speech, and each usable line becomes a
// section in the order of the ids found. Nothing is returned when no line yields a section.
std::optional<Article> KaikkiReader::GetArticle(QStringView word) const {
    const std::vector<int32_t> ids = m_index.Find(word);
    Article article;
    for (int32_t id : ids) {
        const QByteArray line = m_data->Read(m_offsets[static_cast<size_t>(id)], m_lengths[static_cast<size_t>(id)]);
        if (line.isEmpty()) continue;
        try {
            if (auto section = EntrySection(ReadEntry(line))) article.Sections.push_back(std::move(*section));
        } catch (const Platform::InvalidData&) {
            // A line that breaks after its word: only that line is left out.
        }
    }
    if (article.Sections.empty()) return std::nullopt;
    return article;
}

}  // namespace Lexiwand::Core::Dictionaries::Engine
