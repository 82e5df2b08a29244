/*
 * Turns raw JSON rows of one lookup into the sections of an article. AppendTerm, AppendKanji and
 * AppendMetadata parse a row, read its columns by position and push finished sections onto
 * m_article, which Finish hands over. A term row goes either to Drawn, which builds blocks here,
 * or to YomitanMarkup, which writes HTML. AppendMetadata looks at the sections already gathered,
 * so it belongs after the term and kanji rows, and Finish comes last because it moves the article
 * out. Parsed elements and string views live in the thread's JSON parser, so each row is converted
 * to QString before the next one is parsed.
 */
#include "Core/Dictionaries/Engine/YomitanArticle.h"

#include "Core/Dictionaries/Engine/ArticleHosts.h"
#include "Core/Dictionaries/Engine/ArticleHtml.h"
#include "Core/Dictionaries/Engine/ArticleHtmlStyles.h"
#include "Core/Dictionaries/Engine/YomitanMarkup.h"
#include "Helpers/Numeric.h"
#include "Platform/AppHandles.h"

#include <algorithm>

namespace Lexiwand::Core::Dictionaries::Engine {

namespace {
using namespace YomitanJson;
using simdjson::SUCCESS;
using simdjson::dom::element_type;

QString Label(const char* key) { return Platform::AppHandles::ResourceLoader().GetString(QString::fromLatin1(key)); }

// The returned array, and every string view taken from it, points into the calling thread's parser
// and dies at the next ParseRow on that thread. `minimum` lets callers use at() on the columns
// below it without checking for a missing one.
std::optional<Array> ParseRow(const QByteArray& bytes, size_t minimum) {
    const auto root = Parse(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    Array row;
    if (!root || root->get(row) != SUCCESS || row.size() < minimum) return std::nullopt;
    return row;
}

// Compares plain ASCII characters, so the bytes of multi-byte UTF-8 characters, which are negative
// where char is signed, are just not blank. The ideographic space U+3000 is therefore not trimmed.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Only narrows the view, so the result shares the lifetime of `text`. Text made of blanks alone
// ends as an empty view, which is why emptiness is tested before each front() and back().
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Parts of `text` between spaces, trimmed, empty ones dropped.
void SplitAtSpaces(std::string_view text, std::vector<std::string_view>& out) {
    // "n  vs" gives "n", then an empty part between the two spaces that is dropped, then "vs".
    // Only a space separates: a tab inside a part stays there.
    while (!text.empty()) {
        const size_t space = text.find(' ');
        const std::string_view part = Trimmed(text.substr(0, space));
        if (!part.empty()) out.push_back(part);
        // Needed for the loop to end: npos + 1 wraps to 0, so remove_prefix would remove nothing
        // and the last part would be found again forever.
        if (space == std::string_view::npos) break;
        text.remove_prefix(space + 1);
    }
}

// Items that are not strings are skipped together with their separator: ["a", 1, "b"] joined with
// ", " gives "a, b". An empty string still counts as an item, hence the `first` flag instead of a
// test for an empty result.
QString JoinStrings(Array array, QStringView separator) {
    QString joined;
    bool first = true;
    for (const Element item : array) {
        std::string_view text;
        if (item.get(text) != SUCCESS) continue;
        if (!first) joined += separator;
        joined += ToQString(text);
        first = false;
    }
    return joined;
}

// Accepts two row shapes. When the column at index 5 is an array, its items are the definitions
// and later columns are left alone; otherwise that column and all after it are definitions
// themselves, so a row ending in "a", "b" from index 5 on gives both. A row of five columns gives
// none.
std::vector<Element> Glossary(Array row) {
    std::vector<Element> items;
    if (row.size() < 6) return items;
    const Element fifth = row.at(5);
    Array list;
    if (fifth.get(list) == SUCCESS) {
        for (const Element item : list) items.push_back(item);
    } else {
        size_t position = 0;
        for (const Element item : row)
            if (position++ >= 5) items.push_back(item);
    }
    return items;
}

// Leaves Html unset, which is how Finish tells block sections from markup ones. Styles keeps only
// the address of the shared style set, so that set must outlive the section.
ArticleSection BlockSection(const char* cssClass, std::vector<ArticleBlock> blocks) {
    ArticleSection section;
    section.Class = QString::fromLatin1(cssClass);
    section.Styles = &ArticleHtmlStyles::Yomitan();
    section.Blocks = std::move(blocks);
    return section;
}

void AppendText(InlineList& inlines, QString text) { AddInline<ArticleText>(inlines, std::move(text)); }

// Returns the new span so that the caller can still set its properties, as Drawn does with the
// tooltip of a tag.
ArticleSpan& AppendSpan(InlineList& inlines, InlineRole role, QString text) {
    ArticleSpan& span = AddInline<ArticleSpan>(inlines, role);
    AppendText(span.Inlines, std::move(text));
    return span;
}

// Draws an item of the form [base, [rule, ...]] as an arrow, a lookup link to the base and the
// rules: ["食べる", ["past", "negative"]] reads "→ 食べる past, negative". The rule list is optional,
// and without any rule text no trailing space is added. The caller makes sure that the array is
// not empty.
ArticleBlock Inflection(Array item) {
    ArticleBlock block(BlockRole::Line);
    const QString base = ToQString(Text(item, 0));
    AppendText(block.Inlines, QStringLiteral("\u2192 "));
    AppendText(AddInline<ArticleLink>(block.Inlines, LinkKind::Lookup, base).Inlines, base);
    Array rules;
    if (item.size() >= 2 && item.at(1).get(rules) == SUCCESS) {
        const QString joined = JoinStrings(rules, u", ");
        if (!joined.isEmpty()) {
            AppendText(block.Inlines, QStringLiteral(" "));
            AppendSpan(block.Inlines, InlineRole::Grammar, joined);
        }
    }
    return block;
}

// Splits the readings at spaces and joins them with the ideographic comma: "ニチ ジツ" under the label
// 音 reads "音 ニチ、ジツ". The text starts with a space because the label is a span of its own.
void AddReadings(std::string_view readings, const QString& label, std::vector<ArticleBlock>& blocks) {
    if (readings.empty()) return;
    std::vector<std::string_view> parts;
    SplitAtSpaces(readings, parts);
    QString text = QStringLiteral(" ");
    for (size_t i = 0; i < parts.size(); ++i) text += (i ? QStringLiteral("\u3001") : QString()) + ToQString(parts[i]);
    ArticleBlock block(BlockRole::Pronunciation);
    AppendSpan(block.Inlines, InlineRole::Usage, label);
    AppendText(block.Inlines, text);
    blocks.push_back(std::move(block));
}

// The statistic has to be a JSON string: "8" is read as 8, while the bare number 8 gives nothing.
// Stats that are not an object give nothing either.
std::optional<int32_t> Stat(Element stats, std::string_view name) {
    const auto member = Member(stats, name);
    std::string_view text;
    if (!member || member->get(text) != SUCCESS) return std::nullopt;
    return Helpers::ParseInt32(QByteArrayView(text.data(), qsizetype(text.size())));
}

// Collects the known statistics in a fixed order, whatever their order in the row. Strokes "8",
// grade "8" and jlpt "3" give "8 strokes · jōyō · former JLPT 3". When none can be read, no line
// is added.
void AddStats(Element stats, std::vector<ArticleBlock>& blocks) {
    QStringList parts;
    if (const auto n = Stat(stats, "strokes")) parts << (*n == 1 ? QStringLiteral("1 stroke") : QStringLiteral("%1 strokes").arg(*n));
    // Grades 1 to 6 are shown by number, 8 as jōyō, 9 and 10 as jinmeiyō. Any other value, such as
    // 7, adds no part.
    if (const auto n = Stat(stats, "grade")) {
        if (*n >= 1 && *n <= 6)
            parts << QStringLiteral("grade %1").arg(*n);
        else if (*n == 8)
            parts << QStringLiteral("j\u014Dy\u014D");
        else if (*n == 9 || *n == 10)
            parts << QStringLiteral("jinmeiy\u014D");
    }
    if (const auto n = Stat(stats, "jlpt")) parts << QStringLiteral("former JLPT %1").arg(*n);
    if (const auto n = Stat(stats, "freq")) parts << QStringLiteral("frequency %1").arg(*n);
    if (parts.isEmpty()) return;
    ArticleBlock block(BlockRole::Line);
    AppendSpan(block.Inlines, InlineRole::Comment, parts.join(QStringLiteral(" \u00B7 ")));
    blocks.push_back(std::move(block));
}

// Builds the common line layout of frequencies, pitch accents and IPA. Label and reading each
// bring their own trailing space, so leaving either out leaves no stray gap before the text.
void Labelled(const QString& label, std::string_view reading, const QString& text, std::vector<ArticleBlock>& lines) {
    ArticleBlock block(BlockRole::Line);
    if (!label.isEmpty()) {
        AppendSpan(block.Inlines, InlineRole::Usage, label);
        AppendText(block.Inlines, QStringLiteral(" "));
    }
    if (!reading.empty()) {
        AppendSpan(block.Inlines, InlineRole::Transcription, ToQString(reading));
        AppendText(block.Inlines, QStringLiteral(" "));
    }
    AppendText(block.Inlines, text);
    lines.push_back(std::move(block));
}
}  // namespace

// Five columns are enough for a headword; the definitions start only at index 5. Terms, tags and
// glossary items are views into the parsed row, so nothing on the way to the finished section may
// parse other JSON on this thread.
void YomitanArticle::AppendTerm(const QByteArray& bytes) {
    const auto row = ParseRow(bytes, 5);
    if (!row) return;
    const std::string_view term = Text(*row, 0);
    const std::string_view reading = Text(*row, 1);
    std::vector<std::string_view> tags;
    SplitAtSpaces(Text(*row, 2), tags);
    // Tags from index 7 are appended to the same list, so they follow those from index 2 in the
    // headword.
    if (row->size() >= 8) SplitAtSpaces(Text(*row, 7), tags);
    const std::vector<Element> glossary = Glossary(*row);
    // One structured item is enough to send the whole row to YomitanMarkup. Plain strings, images
    // and inflections beside it are then written as HTML too, which keeps the row in one section
    // and its items in order.
    const bool structured = std::any_of(glossary.begin(), glossary.end(), [](Element item) {
        return item.type() == element_type::OBJECT && Property(item, "type") == "structured-content";
    });
    if (structured)
        m_article.Sections.push_back(YomitanMarkup(m_tagNotes, m_key).Markup(term, reading, tags, glossary));
    else
        m_article.Sections.push_back(Drawn(term, reading, tags, glossary));
}

// Builds the block form of a row without structured content: the headword line first, then one
// block for each glossary item that has something to show.
ArticleSection YomitanArticle::Drawn(std::string_view term, std::string_view reading, const std::vector<std::string_view>& tags,
                                     const std::vector<Element>& glossary) const {
    std::vector<ArticleBlock> blocks;
    ArticleBlock headword = ArticleBlock::Text(BlockRole::Headword, ToQString(term));
    // A word whose reading equals its spelling, as with kana words, shows it once.
    if (!reading.empty() && reading != term) {
        AppendText(headword.Inlines, QStringLiteral(" "));
        AppendSpan(headword.Inlines, InlineRole::Transcription, ToQString(reading));
    }
    for (const std::string_view tag : tags) {
        AppendText(headword.Inlines, QStringLiteral(" "));
        ArticleSpan& span = AppendSpan(headword.Inlines, InlineRole::Usage, ToQString(tag));
        // A tag without a note is still shown, just without a tooltip. The key is copied to
        // std::string because the map's default comparison cannot look up a string view.
        if (const auto notes = m_tagNotes.find(std::string(tag)); notes != m_tagNotes.end()) span.Title = ToQString(notes->second);
    }
    blocks.push_back(std::move(headword));
    // The JSON type picks the block: a string or an object's "text" becomes a sense, an image
    // object a line of its own, a non-empty array an inflection. Numbers, booleans, null and empty
    // texts add nothing. The size test also guards Inflection, which reads the first element.
    for (const Element item : glossary) {
        std::string_view text;
        Array array;
        if (item.get(text) == SUCCESS) {
            if (!text.empty()) blocks.push_back(ArticleBlock::Text(BlockRole::Sense, ToQString(text)));
        } else if (item.type() == element_type::OBJECT) {
            if (Property(item, "type") == "image") {
                ArticleBlock line(BlockRole::Line);
                AddInline<ArticleImage>(line.Inlines, ToQString(Property(item, "path")));
                blocks.push_back(std::move(line));
            } else if (const std::string_view value = Property(item, "text"); !value.empty()) {
                blocks.push_back(ArticleBlock::Text(BlockRole::Sense, ToQString(value)));
            }
        } else if (item.get(array) == SUCCESS && array.size() > 0) {
            blocks.push_back(Inflection(array));
        }
    }
    return BlockSection("yomitan_entry", std::move(blocks));
}

// Reads the character at index 0, its readings at 1 and 2, meanings at 4 and statistics at 5. A
// row that passes ParseRow always gives a section, even if only the headword can be filled.
void YomitanArticle::AppendKanji(const QByteArray& bytes) {
    const auto row = ParseRow(bytes, 5);
    if (!row) return;
    std::vector<ArticleBlock> blocks;
    blocks.push_back(ArticleBlock::Text(BlockRole::Headword, ToQString(Text(*row, 0))));
    Array meanings;
    // Index 4 exists because ParseRow demanded five columns. Meanings that are not an array only
    // cost the definition; the readings below are still added.
    if (row->at(4).get(meanings) == SUCCESS) {
        const QString joined = JoinStrings(meanings, u"; ");
        if (!joined.isEmpty()) blocks.push_back(ArticleBlock::Text(BlockRole::Definition, joined));
    }
    AddReadings(Text(*row, 1), QStringLiteral("\u97F3"), blocks);
    AddReadings(Text(*row, 2), QStringLiteral("\u8A13"), blocks);
    if (row->size() > 5 && row->at(5).type() == element_type::OBJECT) AddStats(row->at(5), blocks);
    m_article.Sections.push_back(BlockSection("yomitan_kanji", std::move(blocks)));
}

// Call it after the term and kanji rows: it adds a headword of its own only while the article has
// no section, so an early call would put a second headword above the word's entries.
void YomitanArticle::AppendMetadata(const std::vector<QByteArray>& rows) {
    std::vector<ArticleBlock> lines;
    QString term;
    for (const QByteArray& bytes : rows) {
        const auto row = ParseRow(bytes, 3);
        if (!row) continue;
        // Overwritten by each row that parses, even one with an unknown mode, so a headword made
        // below carries the term of the last such row. The copy to QString is needed because the
        // next ParseRow invalidates the view.
        term = ToQString(Text(*row, 0));
        const std::string_view mode = Text(*row, 1);
        const Element data = row->at(2);
        if (mode == "freq")
            Frequency(data, lines);
        else if (mode == "pitch")
            Pitch(data, lines);
        else if (mode == "ipa")
            Ipa(data, lines);
    }
    // Without this an article could gain a section holding only a headword, and Finish would
    // report a result for a word with nothing to show.
    if (lines.empty()) return;
    if (m_article.Sections.empty()) lines.insert(lines.begin(), ArticleBlock::Text(BlockRole::Headword, term));
    m_article.Sections.push_back(BlockSection("yomitan_meta", std::move(lines)));
}

// Takes a bare value or an object that wraps it. {"reading": "たべる", "frequency": 120} gives that
// reading and the value 120. An object without "frequency" is passed on whole, so {"value": 120}
// reaches FrequencyText, which unwraps it.
void YomitanArticle::Frequency(Element data, std::vector<ArticleBlock>& lines) const {
    std::string_view reading;
    Element value = data;
    if (data.type() == element_type::OBJECT) {
        reading = Property(data, "reading");
        if (const auto frequency = Member(data, "frequency")) value = *frequency;
    }
    const std::string text = FrequencyText(value, m_rankBased);
    if (text.empty()) return;
    Labelled(Label("Article_Yomitan_Frequency"), reading, ToQString(text), lines);
}

// A non-empty "displayValue" is returned as written, never with "#". Otherwise the call repeats on
// "value", and the parser's nesting limit bounds that recursion. Types other than string and
// number give "", which makes Frequency skip the line.
std::string YomitanArticle::FrequencyText(Element value, bool rankBased) {
    if (value.type() == element_type::OBJECT) {
        if (const std::string_view display = Property(value, "displayValue"); !display.empty()) return std::string(display);
        const auto inner = Member(value, "value");
        return inner ? FrequencyText(*inner, rankBased) : std::string();
    }
    std::string text;
    std::string_view string;
    if (value.get(string) == SUCCESS)
        text = string;
    else if (IsNumber(value))
        text = Number(value);
    // Only pure digits count as a rank: in a rank-based dictionary 1234 and "1234" both become
    // "#1234", while "12.5" and "-5" stay as they are. The test for empty text is needed because
    // all_of is true for an empty range.
    const bool rank = rankBased && !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    return rank ? "#" + text : text;
}

// Pitch and IPA data of shapes other than the documented objects give no line.
void YomitanArticle::Pitch(Element data, std::vector<ArticleBlock>& lines) {
    const auto pitches = Member(data, "pitches");
    Array list;
    if (!pitches || pitches->get(list) != SUCCESS) return;
    QStringList parts;
    // An entry without a position is passed over, but one that is not an object, or whose position
    // has an unsupported type, drops the whole line, including parts already collected. Positions
    // 0 and 2 give "[0] [2]"; a string position is shown without brackets.
    for (const Element pitch : list) {
        if (pitch.type() != element_type::OBJECT) return;
        const auto position = Member(pitch, "position");
        if (!position) continue;
        std::string_view text;
        if (IsNumber(*position))
            parts << QLatin1Char('[') + ToQString(Number(*position)) + QLatin1Char(']');
        else if (position->get(text) == SUCCESS)
            parts << ToQString(text);
        else if (position->is_null())
            parts << QString();
        else
            return;
    }
    if (parts.isEmpty()) return;
    Labelled(Label("Article_Yomitan_PitchAccent"), Property(data, "reading"), parts.join(u' '), lines);
}

// More lenient than Pitch: a transcription without an "ipa" string is skipped and the others still
// count. The label is empty, so the line starts with the reading, if there is one.
void YomitanArticle::Ipa(Element data, std::vector<ArticleBlock>& lines) {
    const auto transcriptions = Member(data, "transcriptions");
    Array list;
    if (!transcriptions || transcriptions->get(list) != SUCCESS) return;
    QStringList parts;
    for (const Element transcription : list)
        if (const std::string_view ipa = Property(transcription, "ipa"); !ipa.empty()) parts << u'/' + ToQString(ipa) + u'/';
    if (parts.isEmpty()) return;
    Labelled(QString(), Property(data, "reading"), parts.join(u' '), lines);
}

// Call it once and last, since m_article is moved out.
std::optional<Article> YomitanArticle::Finish(const QString& stylesName) {
    if (m_article.Sections.empty()) return std::nullopt;
    // Only sections carrying Html make the dictionary's own stylesheet necessary; block sections
    // bring their Styles with them.
    const bool html = std::any_of(m_article.Sections.begin(), m_article.Sections.end(),
                                  [](const ArticleSection& section) { return section.Html.has_value(); });
    if (!stylesName.isEmpty() && html) {
        // The link is a section of its own at the very front, so the stylesheet is named before
        // the markup that relies on it. Its address starts with the same host and encoded key that
        // YomitanMarkup uses for images.
        ArticleSection link;
        link.Html = QLatin1String("<link rel=\"stylesheet\" href=\"") + ArticleHosts::Base(ArticleHosts::kFileHost) +
                    ArticleHtml::PercentEncode(m_key) + u'/' + ArticleHtml::Escape(stylesName) + QLatin1String("\">");
        m_article.Sections.insert(m_article.Sections.begin(), std::move(link));
    }
    // A data member is not moved implicitly on return, so std::move is what avoids copying all
    // sections.
    return std::move(m_article);
}

}  // namespace Lexiwand::Core::Dictionaries::Engine
