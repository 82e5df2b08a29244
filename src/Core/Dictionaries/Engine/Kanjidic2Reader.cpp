/*
 * Serves a kanji dictionary kept as one large JSON document. The constructor streams the document
 * once through BuildIndex, which records the byte range of each character object under its literal
 * and picks the language of the meanings. GetArticle later reads those ranges back, parses each
 * with ReadEntry and lays the result out as blocks. The ids of m_index are positions in m_offsets
 * and m_lengths, so the three must grow together. No index is stored on disk here, so each opening
 * scans the document again.
 */
#include "Core/Dictionaries/Engine/Kanjidic2Reader.h"

#include "Core/Dictionaries/Engine/ArticleHtmlStyles.h"
#include "Core/Dictionaries/Engine/FormatProbes.h"
#include "Core/Dictionaries/Engine/JsonReading.h"
#include "Core/Dictionaries/Engine/JsonStream.h"
#include "Platform/Exceptions.h"

#include <QFileInfo>

#include <limits>

namespace Lexiwand::Core::Dictionaries::Engine {

namespace {
using JsonReading::Join;
using JsonReading::ReadStrings;
const auto FromUtf8 = &JsonReading::Text;

bool IsString(const JsonStream& json) { return json.Kind() == JsonTokenKind::String; }

// The current number when it is a 32-bit integer.
std::optional<int32_t> Int32(const JsonStream& json) {
    // Int64 already gives nothing for fractions, exponents and values beyond 64 bits. The range
    // test adds the 32-bit limit: 2147483648 gives nothing rather than wrapping to a negative
    // number.
    const auto value = json.Token().Int64();
    if (!value || *value < std::numeric_limits<int32_t>::min() || *value > std::numeric_limits<int32_t>::max()) return std::nullopt;
    return static_cast<int32_t>(*value);
}

// Starts on the StartObject of "misc" and returns on its end. A number that does not fit becomes
// 0, which Facts treats as absent; a value of another type leaves the field as it was.
void ReadMisc(JsonStream& json, Kanjidic2Reader::Entry& entry) {
    while (json.Read() && json.Kind() == JsonTokenKind::PropertyName) {
        const JsonTokenizer& token = json.Token();
        // The target is chosen while the name is still the current token, since the next Read
        // moves on to the value.
        int32_t* target = token.ValueEquals("grade")       ? &entry.Grade
                          : token.ValueEquals("frequency") ? &entry.Frequency
                          : token.ValueEquals("jlptLevel") ? &entry.JlptLevel
                                                           : nullptr;
        const bool strokes = token.ValueEquals("strokeCounts");
        json.Read();
        if (target && json.Kind() == JsonTokenKind::Number) {
            *target = Int32(json).value_or(0);
        } else if (strokes && json.Kind() == JsonTokenKind::StartArray) {
            while (json.Read() && json.Kind() != JsonTokenKind::EndArray) {
                // Takes the first count that is not 0: [8, 9] gives 8, and [0, 5] gives 5 because
                // the 0 leaves the field open for the next number.
                if (json.Kind() == JsonTokenKind::Number && entry.StrokeCount == 0) entry.StrokeCount = Int32(json).value_or(0);
                json.Skip();
            }
        } else {
            json.Skip();
        }
    }
}

// The (selector, value) objects of a "readings" or "meanings" array.
template <typename Take>
void ReadPairs(JsonStream& json, const char* selectorName, Take&& take) {
    // Elements that are not objects are skipped whole, so that their content is not mistaken for
    // pairs.
    while (json.Read() && json.Kind() != JsonTokenKind::EndArray) {
        if (json.Kind() != JsonTokenKind::StartObject) {
            json.Skip();
            continue;
        }
        // Declared inside the loop so that one object's selector or value cannot leak into the
        // next.
        std::string selector, value;
        while (json.Read() && json.Kind() == JsonTokenKind::PropertyName) {
            std::string* target = json.Token().ValueEquals(selectorName) ? &selector : json.Token().ValueEquals("value") ? &value : nullptr;
            json.Read();
            if (target && IsString(json))
                *target = json.Token().String();
            else
                json.Skip();
        }
        // Called after the object has ended, because its two properties may come in either order.
        // A missing selector arrives as an empty string, and an object without a value is dropped.
        if (!value.empty()) take(selector, std::move(value));
    }
}

// Merges all groups into the same lists of the entry, in document order, so the division into
// groups is not kept.
void ReadGroups(JsonStream& json, Kanjidic2Reader::Entry& entry, const std::string& language) {
    while (json.Read() && json.Kind() != JsonTokenKind::EndArray) {
        if (json.Kind() != JsonTokenKind::StartObject) {
            json.Skip();
            continue;
        }
        while (json.Read() && json.Kind() == JsonTokenKind::PropertyName) {
            const bool readings = json.Token().ValueEquals("readings");
            const bool meanings = json.Token().ValueEquals("meanings");
            json.Read();
            if (json.Kind() != JsonTokenKind::StartArray) {
                json.Skip();
            } else if (readings) {
                // Types other than these two are read and dropped.
                ReadPairs(json, "type", [&](const std::string& type, std::string value) {
                    if (type == "ja_on") entry.OnReadings.push_back(std::move(value));
                    if (type == "ja_kun") entry.KunReadings.push_back(std::move(value));
                });
            } else if (meanings) {
                ReadPairs(json, "lang", [&](const std::string& lang, std::string value) {
                    // Meanings are kept on an exact match with the dictionary's language, so one
                    // without a "lang" is compared as an empty string.
                    if (lang == language) entry.Meanings.push_back(std::move(value));
                });
            } else {
                json.Skip();
            }
        }
    }
}

// Adds nothing for an empty list, so an article shows no label without readings. The label 音 with
// ニチ and ジツ reads "音 ニチ、ジツ", the label in its own span.
void AddReadings(std::vector<ArticleBlock>& blocks, const QString& label, const std::vector<std::string>& readings) {
    if (readings.empty()) return;
    ArticleBlock block(BlockRole::Pronunciation);
    AddInline<ArticleText>(AddInline<ArticleSpan>(block.Inlines, InlineRole::Usage).Inlines, label);
    AddInline<ArticleText>(block.Inlines, QStringLiteral(" ") + Join(readings, u"、"));
    blocks.push_back(std::move(block));
}

// Each fact appears only when its number is in range, so 0 adds nothing. Stroke count 4, grade 1,
// JLPT 4 and frequency 1 give "4 strokes", "grade 1", "former JLPT 4" and "frequency 1", which
// GetArticle joins with dots.
QStringList Facts(const Kanjidic2Reader::Entry& entry) {
    QStringList facts;
    if (entry.StrokeCount == 1) facts << QStringLiteral("1 stroke");
    if (entry.StrokeCount > 1) facts << QStringLiteral("%1 strokes").arg(entry.StrokeCount);
    // Grades outside 1 to 6 and 8 to 10, such as 7, add no text.
    if (entry.Grade >= 1 && entry.Grade <= 6) facts << QStringLiteral("grade %1").arg(entry.Grade);
    if (entry.Grade == 8) facts << QStringLiteral("jōyō");
    if (entry.Grade == 9 || entry.Grade == 10) facts << QStringLiteral("jinmeiyō");
    if (entry.JlptLevel > 0) facts << QStringLiteral("former JLPT %1").arg(entry.JlptLevel);
    if (entry.Frequency > 0) facts << QStringLiteral("frequency %1").arg(entry.Frequency);
    return facts;
}
}  // namespace

// The key is not used, as the source language is fixed and the target language comes from the
// document. BuildIndex has to run before m_info is filled, since it sets both the word count and
// m_language.
Kanjidic2Reader::Kanjidic2Reader(const FolderListing& folder, const QString& /*key*/, const ProgressCallback& progress) {
    const QString source = FormatProbes::FindKanjidic2(folder);
    if (source.isEmpty())
        throw Platform::FileNotFound(QStringLiteral("No kanjidic2 .json file in '%1'.").arg(folder.Folder()));
    m_data = std::make_unique<DictionaryDataFile>(source);
    BuildIndex(source, progress);
    m_info.Name = QFileInfo(source).completeBaseName();
    m_info.WordCount = m_index.Count();
    m_info.LangFrom = QStringLiteral("ja");
    m_info.LangTo = FromUtf8(m_language);
    m_info.Format = QStringLiteral("kanjidic2-json");
}

// Nothing is caught here: unlike a format with one entry per line, broken JSON anywhere in the
// document makes the constructor throw.
void Kanjidic2Reader::BuildIndex(const QString& source, const ProgressCallback& progress) {
    JsonStream json(source);
    ScanProgress scan(progress, json.Length());
    HeadwordIndex::Builder builder;
    // A root that is not an object is passed over and leaves the index empty.
    if (!json.Read() || json.Kind() != JsonTokenKind::StartObject) {
        json.Skip();
    } else {
        while (json.Read() && json.Kind() == JsonTokenKind::PropertyName) {
            const bool characters = json.Token().ValueEquals("characters");
            const bool languages = json.Token().ValueEquals("languages");
            json.Read();
            if (characters && json.Kind() == JsonTokenKind::StartArray) {
                // Shared by the two callbacks below: the first stores the literal while the
                // object's properties go by, the second uses it once the object's range is known.
                std::string literal;
                JsonReading::ScanObjects(
                    json, scan,
                    [&](JsonStream& character) {
                        // Tested before the Read that moves from the name to its value. The
                        // callback then has to use up that value, whether it takes it or skips it.
                        const bool isLiteral = character.Token().ValueEquals("literal");
                        character.Read();
                        if (isLiteral && IsString(character))
                            literal = character.Token().String();
                        else
                            character.Skip();
                    },
                    [&](int64_t start, int32_t length) {
                        // A character without a literal cannot be looked up, so its range is left
                        // out along with the word and the ids stay aligned.
                        if (!literal.empty()) {
                            builder.Add(literal);
                            m_offsets.push_back(start);
                            m_lengths.push_back(length);
                        }
                        // Without this, a following object that lacks a literal would be indexed
                        // under the previous one.
                        literal.clear();
                    });
            } else if (languages && json.Kind() == JsonTokenKind::StartArray) {
                // The last language named that is not "all".
                while (json.Read() && json.Kind() != JsonTokenKind::EndArray) {
                    // Later names overwrite earlier ones: ["all", "en"] gives "en" and ["en",
                    // "fr"] gives "fr". The list may stand after the characters in the document,
                    // since m_language is first used when an entry is read.
                    if (IsString(json) && !json.Token().RawValue().empty() && !json.Token().ValueEquals("all"))
                        m_language = json.Token().String();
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
}

// Parses the bytes of a single character object, the range recorded by BuildIndex. Unknown names
// and values of an unexpected type are skipped; broken JSON throws InvalidData, for which
// GetArticle has a fallback.
Kanjidic2Reader::Entry Kanjidic2Reader::ReadEntry(const QByteArray& bytes, const std::string& language) {
    Entry entry;
    JsonStream json(bytes);
    if (!json.Read() || json.Kind() != JsonTokenKind::StartObject) return entry;
    while (json.Read() && json.Kind() == JsonTokenKind::PropertyName) {
        const JsonTokenizer& token = json.Token();
        const int which = token.ValueEquals("literal") ? 1 : token.ValueEquals("misc") ? 2 : token.ValueEquals("readingMeaning") ? 3 : 0;
        json.Read();
        if (which == 1 && IsString(json)) {
            entry.Literal = json.Token().String();
        } else if (which == 2 && json.Kind() == JsonTokenKind::StartObject) {
            ReadMisc(json, entry);
        } else if (which == 3 && json.Kind() == JsonTokenKind::StartObject) {
            // Name readings stand beside the groups, not inside them, so they are collected at
            // this level.
            while (json.Read() && json.Kind() == JsonTokenKind::PropertyName) {
                const bool nanori = json.Token().ValueEquals("nanori");
                const bool groups = json.Token().ValueEquals("groups");
                json.Read();
                if (nanori && json.Kind() == JsonTokenKind::StartArray)
                    ReadStrings(json, entry.Nanori);
                else if (groups && json.Kind() == JsonTokenKind::StartArray)
                    ReadGroups(json, entry, language);
                else
                    json.Skip();
            }
        } else {
            json.Skip();
        }
    }
    return entry;
}

// Gives one section per matching character, or nothing when no id matches or no bytes could be
// read.
std::optional<Article> Kanjidic2Reader::GetArticle(QStringView word) const {
    const std::vector<int32_t> ids = m_index.Find(word);
    Article article;
    for (int32_t id : ids) {
        const QByteArray bytes = m_data->Read(m_offsets[static_cast<size_t>(id)], m_lengths[static_cast<size_t>(id)]);
        if (bytes.isEmpty()) continue;  // the source shrank while open
        // Declared outside the try block so that the handler can replace what was built before the
        // failure.
        std::vector<ArticleBlock> blocks;
        try {
            const Entry entry = ReadEntry(bytes, m_language);
            blocks.push_back(ArticleBlock::Text(BlockRole::Headword, FromUtf8(entry.Literal)));
            // The parts follow in a fixed order: meanings, the three kinds of readings, then the
            // facts. Each is left out when it is empty.
            if (!entry.Meanings.empty()) blocks.push_back(ArticleBlock::Text(BlockRole::Definition, Join(entry.Meanings, u"; ")));
            AddReadings(blocks, QStringLiteral("音"), entry.OnReadings);
            AddReadings(blocks, QStringLiteral("訓"), entry.KunReadings);
            AddReadings(blocks, QStringLiteral("名乗り"), entry.Nanori);
            const QStringList facts = Facts(entry);
            if (!facts.isEmpty()) {
                ArticleBlock line(BlockRole::Line);
                AddInline<ArticleText>(AddInline<ArticleSpan>(line.Inlines, InlineRole::Comment).Inlines, facts.join(QStringLiteral(" · ")));
                blocks.push_back(std::move(line));
            }
        } catch (const Platform::InvalidData&) {
            // The source changed while open: show the bytes rather than nothing.
            blocks.clear();
            blocks.push_back(ArticleBlock::Text(BlockRole::Line, QString::fromUtf8(bytes)));
        }
        // Reached after both a good parse and the fallback, so bytes that cannot be parsed still
        // produce a section with the same class and styles.
        ArticleSection section;
        section.Class = QStringLiteral("kanjidic_entry");
        section.Styles = &ArticleHtmlStyles::Kanjidic();
        section.Blocks = std::move(blocks);
        article.Sections.push_back(std::move(section));
    }
    if (article.Sections.empty()) return std::nullopt;
    return article;
}

}  // namespace Lexiwand::Core::Dictionaries::Engine
