/*
 * Serves articles from a jmdict-simplified JSON file without keeping the parsed file in memory.
 * The constructor either loads an index from the cache or scans the JSON once, recording for each
 * kanji or kana form the byte range of its word object. A lookup finds the ids of the matching
 * forms, reads their ranges from the source and parses just those objects into article sections.
 * The ids tie m_index, m_offsets and m_lengths together, so the three must be filled in step. Tag
 * descriptions stay in memory to expand the short codes found in senses.
 */
#include "Core/Dictionaries/Engine/JmdictReader.h"

#include "Core/Dictionaries/Engine/ArticleHtmlStyles.h"
#include "Core/Dictionaries/Engine/FormatProbes.h"
#include "Core/Dictionaries/Engine/IndexCache.h"
#include "Core/Dictionaries/Engine/JsonReading.h"
#include "Core/Dictionaries/Engine/JsonStream.h"
#include "Platform/Exceptions.h"

#include <QFileInfo>

#include <unordered_set>

namespace Lexiwand::Core::Dictionaries::Engine {

namespace {
// Opens this reader's cache files. OpenForReading refuses a file that starts with anything else,
// and the index is then built from the source.
const QByteArray kMagic = QByteArrayLiteral("ZXJM");

using JsonReading::Join;
using JsonReading::ReadStrings;
const auto FromUtf8 = &JsonReading::Text;

// The non-empty "text" values of the objects in the array the stream stands at the start of.
void ReadTexts(JsonStream& json, std::vector<std::string>& out) { JsonReading::ReadObjectsProperty(json, "text", out); }

// Maps the listed three-letter codes to two-letter ones, ignoring case: "Ger" gives "de". A code
// outside the table, or an empty one, comes back unchanged.
QString LanguageCode(const std::string& language) {
    static const std::pair<const char*, const char*> kTable[] = {
        {"eng", "en"}, {"rus", "ru"}, {"ger", "de"}, {"dut", "nl"}, {"hun", "hu"},
        {"spa", "es"}, {"fre", "fr"}, {"slv", "sl"}, {"swe", "sv"},
    };
    const QString name = FromUtf8(language);
    for (const auto& [from, to] : kTable)
        if (name.compare(QLatin1String(from), Qt::CaseInsensitive) == 0) return QString::fromLatin1(to);
    return name;
}

// One parsed word object. It lives only while its article section is made; the index keeps byte
// ranges instead.
struct Word {
    std::vector<std::string> kanji;
    std::vector<std::string> kana;
    std::vector<JmdictReader::EntrySense> senses;
};

// Expects the stream on the object's start and leaves it on the object's end, so the caller's next
// Read gets the following array element.
JmdictReader::EntrySense ReadSense(JsonStream& json) {
    JmdictReader::EntrySense sense;
    while (json.Read() && json.Kind() == JsonTokenKind::PropertyName) {
        const JsonTokenizer& token = json.Token();
        // The property name has to be tested before Read moves on to the value. The five label
        // properties share one list, so their labels appear in file order whatever their kind.
        const bool labels = token.ValueEquals("partOfSpeech") || token.ValueEquals("field") || token.ValueEquals("misc") ||
                            token.ValueEquals("dialect") || token.ValueEquals("type");
        const bool glosses = token.ValueEquals("gloss") || token.ValueEquals("translation");
        json.Read();
        if (json.Kind() != JsonTokenKind::StartArray)
            json.Skip();
        else if (labels)
            ReadStrings(json, sense.Labels);
        else if (glosses)
            ReadTexts(json, sense.Glosses);
        else
            json.Skip();
    }
    return sense;
}

// The word object in `bytes`; a word that is not an object has nothing.
Word ReadEntry(const QByteArray& bytes) {
    Word word;
    JsonStream json(bytes);
    if (!json.Read() || json.Kind() != JsonTokenKind::StartObject) return word;
    while (json.Read() && json.Kind() == JsonTokenKind::PropertyName) {
        const JsonTokenizer& token = json.Token();
        // "translation" takes the same path as "sense", and ReadSense in turn accepts "type" and
        // "translation" inside it, so both shapes of entry end up as senses.
        const int which = token.ValueEquals("kanji") ? 1 : token.ValueEquals("kana") ? 2
                          : token.ValueEquals("sense") || token.ValueEquals("translation") ? 3 : 0;
        json.Read();
        if (which == 0 || json.Kind() != JsonTokenKind::StartArray) {
            json.Skip();
        } else if (which == 3) {
            while (json.Read() && json.Kind() != JsonTokenKind::EndArray) {
                if (json.Kind() == JsonTokenKind::StartObject)
                    word.senses.push_back(ReadSense(json));
                else
                    json.Skip();
            }
        } else {
            ReadTexts(json, which == 1 ? word.kanji : word.kana);
        }
    }
    return word;
}
}  // namespace

// Throws FileNotFound when the folder has no matching source. Otherwise the index comes from the
// cache, or from a full scan whose result is then saved for the next open.
JmdictReader::JmdictReader(const FolderListing& folder, const QString& /*key*/, const ProgressCallback& progress) {
    const QString source = FormatProbes::FindJmdict(folder);
    if (source.isEmpty())
        throw Platform::FileNotFound(QStringLiteral("No jmdict-simplified .json file in '%1'.").arg(folder.Folder()));
    // Must exist before TryLoadIndex and SaveIndex run, since both take the source length from it.
    m_data = std::make_unique<DictionaryDataFile>(source);
    const QString cachePath = CachePathFor(source);
    std::string language;
    m_fromCache = TryLoadIndex(cachePath, source);
    if (m_fromCache) {
        // TryLoadIndex passes the language back inside the tag map under this key. It is taken out
        // again so that Expand sees nothing but real tags.
        language = m_tags[" language"];
        m_tags.erase(" language");
    } else {
        TagList tags;
        BuildIndex(source, progress, tags, language);
        SaveIndex(cachePath, tags, language);
    }
    m_info.Name = QFileInfo(source).completeBaseName();
    m_info.WordCount = m_index.Count();
    m_info.LangFrom = QStringLiteral("ja");
    m_info.LangTo = LanguageCode(language);
    m_info.Format = QStringLiteral("jmdict-simplified-json");
}

// Streams the source once, in whatever order its top-level properties come. A document that is not
// an object yields an empty index. Tags and language also go to the caller, because SaveIndex
// needs them.
void JmdictReader::BuildIndex(const QString& source, const ProgressCallback& progress, TagList& tags, std::string& language) {
    JsonStream json(source);
    ScanProgress scan(progress, json.Length());
    HeadwordIndex::Builder builder;
    // Position in `tags` of each key seen so far, so that a repeated key is found without
    // searching the list.
    std::unordered_map<std::string, size_t> tagPositions;
    if (!json.Read() || json.Kind() != JsonTokenKind::StartObject) {
        json.Skip();
    } else {
        while (json.Read() && json.Kind() == JsonTokenKind::PropertyName) {
            const JsonTokenizer& token = json.Token();
            const int which = token.ValueEquals("words") ? 1 : token.ValueEquals("tags") ? 2 : token.ValueEquals("languages") ? 3 : 0;
            json.Read();
            if (which == 1 && json.Kind() == JsonTokenKind::StartArray) {
                std::vector<std::string> forms;
                // The first callback gathers a word's forms as its properties pass. The second
                // gets the word's byte range and files the gathered forms under it.
                JsonReading::ScanObjects(
                    json, scan,
                    [&](JsonStream& word) {
                        const bool isForms = word.Token().ValueEquals("kanji") || word.Token().ValueEquals("kana");
                        word.Read();
                        if (isForms && word.Kind() == JsonTokenKind::StartArray)
                            ReadTexts(word, forms);
                        else
                            word.Skip();
                    },
                    [&](int64_t start, int32_t length) {
                        // The builder numbers headwords from 0 in the order they are added, so one
                        // push to each array per Add keeps id and array position equal. A word at
                        // byte 500 with one kanji and two kana forms gets three ids, each with
                        // offset 500 and the same length.
                        for (const std::string& form : forms) {
                            builder.Add(form);
                            m_offsets.push_back(start);
                            m_lengths.push_back(length);
                        }
                        // Without this, the next word would also be indexed under these forms.
                        forms.clear();
                    });
            } else if (which == 2 && json.Kind() == JsonTokenKind::StartObject) {
                while (json.Read() && json.Kind() == JsonTokenKind::PropertyName) {
                    std::string key = json.Token().String();
                    json.Read();
                    if (json.Kind() != JsonTokenKind::String || key.empty()) {
                        json.Skip();
                        continue;
                    }
                    // try_emplace copies the key, which leaves it free to be moved into the list
                    // below. A repeated key keeps its first position but takes the later value.
                    const auto [at, added] = tagPositions.try_emplace(key, tags.size());
                    if (added)
                        tags.emplace_back(std::move(key), json.Token().String());
                    else
                        tags[at->second].second = json.Token().String();
                }
            } else if (which == 3 && json.Kind() == JsonTokenKind::StartArray) {
                // The first non-empty string becomes the target language and later ones are passed
                // over. With none, the language stays empty.
                bool found = false;
                while (json.Read() && json.Kind() != JsonTokenKind::EndArray) {
                    if (!found && json.Kind() == JsonTokenKind::String && !json.Token().RawValue().empty()) {
                        language = json.Token().String();
                        found = true;
                    }
                    json.Skip();
                }
            } else {
                json.Skip();
            }
        }
    }
    while (json.Read()) {
    }  // only whitespace may follow the document
    scan.Report(json.Length());
    m_offsets.shrink_to_fit();
    m_lengths.shrink_to_fit();
    m_index = builder.Build();
    // The list keeps file order for the cache, while the map serves the lookups in Expand.
    for (const auto& [key, value] : tags) m_tags[key] = value;
}

// Returns false for a stale, foreign or damaged cache, and the constructor then rebuilds it.
// Everything is read into locals first, because BuildIndex appends to the members and must find
// them untouched after a failed load.
bool JmdictReader::TryLoadIndex(const QString& cachePath, const QString& source) {
    if (!IndexCache::IsNotOlderThan(cachePath, source)) return false;
    const auto device = IndexCache::OpenForReading(cachePath, kMagic);
    if (!device) return false;
    try {
        const int64_t length = m_data->Length();
        // Catches what the time test cannot, such as a source replaced by a file of another length
        // that carries an older timestamp.
        if (IndexCache::ReadInt64(*device) != length) return false;
        HeadwordIndex index = HeadwordIndex::ReadFrom(*device);
        std::vector<int64_t> offsets;
        std::vector<int32_t> lengths;
        // The ranges are stored without a count, so the headword count stands in; this also
        // guarantees one range per id.
        IndexCache::ReadRanges(*device, index.Count(), length, offsets, lengths);
        // Each pair holds at least two one-byte lengths.
        const int32_t count = IndexCache::ReadCount(*device, 2);
        std::unordered_map<std::string, std::string> tags;
        tags.reserve(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            // The key needs its own statement: an assignment evaluates its right side first, so
            // reading both in one would swap key and value.
            std::string key = IndexCache::ReadString(*device);
            tags[std::move(key)] = IndexCache::ReadString(*device);
        }
        tags[" language"] = IndexCache::ReadString(*device);
        m_index = std::move(index);
        m_offsets = std::move(offsets);
        m_lengths = std::move(lengths);
        m_tags = std::move(tags);
        return true;
    } catch (const Platform::EndOfStream&) {
        return false;
    } catch (const Platform::InvalidData&) {
        return false;
    }
}

// The order of fields must match TryLoadIndex exactly. The result of Write is ignored, as a failed
// save only means another scan at the next open.
void JmdictReader::SaveIndex(const QString& cachePath, const TagList& tags, const std::string& language) const {
    IndexCache::Write(cachePath, kMagic, [&](QIODevice& device) {
        IndexCache::WriteInt64(device, m_data->Length());
        m_index.WriteTo(device);
        IndexCache::WriteRanges(device, m_offsets, m_lengths);
        IndexCache::WriteInt32(device, static_cast<int32_t>(tags.size()));
        for (const auto& [key, value] : tags) {
            IndexCache::WriteString(device, key);
            IndexCache::WriteString(device, value);
        }
        IndexCache::WriteString(device, language);
    });
}

// Find returns ids in ascending order, so sections follow the order of the words in the source.
std::optional<Article> JmdictReader::GetArticle(QStringView word) const {
    const std::vector<int32_t> ids = m_index.Find(word);
    if (ids.empty()) return std::nullopt;
    Article article;
    std::unordered_set<int64_t> handled;
    for (int32_t id : ids) {
        const int64_t offset = m_offsets[static_cast<size_t>(id)];
        // Several forms of one word can fold to the same key. If ids 4 and 5 both point to offset
        // 900, the word is shown once.
        if (!handled.insert(offset).second) continue;
        AppendEntry(article, m_data->Read(offset, m_lengths[static_cast<size_t>(id)]));
    }
    // A match can still add nothing, for example when its word has no senses; that counts as not
    // found.
    if (article.Sections.empty()) return std::nullopt;
    return article;
}

// Replaces each label with its tag description and keeps a label that has none. With "n" described
// as "noun", the labels "n" and "x" give "noun, x".
QString JmdictReader::Expand(const std::vector<std::string>& labels) const {
    QString out;
    for (size_t i = 0; i < labels.size(); ++i) {
        if (i > 0) out += QStringLiteral(", ");
        const auto found = m_tags.find(labels[i]);
        out += FromUtf8(found == m_tags.end() ? labels[i] : found->second);
    }
    return out;
}

// Adds at most one section: a headword block followed by one block per sense, or the raw text when
// the bytes cannot be parsed.
void JmdictReader::AppendEntry(Article& article, const QByteArray& bytes) const {
    if (bytes.isEmpty()) return;
    ArticleSection section;
    section.Class = QStringLiteral("jmdict_entry");
    section.Styles = &ArticleHtmlStyles::Jmdict();
    std::vector<ArticleBlock> blocks;
    Word word;
    try {
        word = ReadEntry(bytes);
    } catch (const Platform::InvalidData&) {
        // The source changed under its cache or is damaged here: show the bytes rather than nothing.
        blocks.push_back(ArticleBlock::Text(BlockRole::Sense, QString::fromUtf8(bytes)));
        section.Blocks = std::move(blocks);
        article.Sections.push_back(std::move(section));
        return;
    }
    if (word.senses.empty()) return;
    // Kanji forms lead when there are any, and the kana then follow as a transcription. A word
    // with kana alone uses them as the headword, and the test below avoids showing them twice.
    ArticleBlock headword = ArticleBlock::Text(BlockRole::Headword, Join(word.kanji.empty() ? word.kana : word.kanji, u"、"));
    if (!word.kanji.empty() && !word.kana.empty()) {
        AddInline<ArticleText>(headword.Inlines, QStringLiteral(" "));
        AddInline<ArticleText>(AddInline<ArticleSpan>(headword.Inlines, InlineRole::Transcription).Inlines, Join(word.kana, u"、"));
    }
    blocks.push_back(std::move(headword));
    for (const EntrySense& sense : word.senses) {
        ArticleBlock block(BlockRole::Sense);
        if (!sense.Labels.empty()) {
            // The inner call returns the new span, so the expanded labels land inside it. The
            // separating space goes to the block itself, outside the span's styling.
            AddInline<ArticleText>(AddInline<ArticleSpan>(block.Inlines, InlineRole::Usage).Inlines, Expand(sense.Labels));
            AddInline<ArticleText>(block.Inlines, QStringLiteral(" "));
        }
        AddInline<ArticleText>(block.Inlines, Join(sense.Glosses, u"; "));
        blocks.push_back(std::move(block));
    }
    section.Blocks = std::move(blocks);
    article.Sections.push_back(std::move(section));
}

}  // namespace Lexiwand::Core::Dictionaries::Engine
