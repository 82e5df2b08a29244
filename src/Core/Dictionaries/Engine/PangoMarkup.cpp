/*
 * Converts markup to blocks in one pass over the text. Characters collect undecoded in m_pending
 * and are flushed into the innermost open span whenever a known tag or a line end changes where
 * text belongs. A stack of open elements remembers the formats of each, so that a new line can
 * rebuild the same nesting in its own block. Attribute values are filtered before they reach a
 * style attribute. Any markup error is thrown as Malformed from wherever it is found, and Convert
 * turns it into an empty result, dropping the blocks built so far.
 */
#include "Core/Dictionaries/Engine/PangoMarkup.h"

#include "Core/Dictionaries/Engine/ArticleLimits.h"
#include "Core/Dictionaries/Engine/HtmlEntities.h"
#include "Core/Dictionaries/Engine/MarkupTag.h"

#include <QRegularExpression>

#include <algorithm>

namespace Lexiwand::Core::Dictionaries::Engine::PangoMarkup {

namespace {
// One span node an element stands for; an element may need several (a span that is bold and
// italic in a colour).
struct SpanFormat {
    InlineRole role = InlineRole::Plain;
    std::optional<QString> color;
    std::optional<QString> attributes;
};

// One entry of the stack of open elements. The formats are kept because NewLine must create the
// same spans again, and `target` is valid only for the current line's block.
struct OpenElement {
    QString name;
    std::vector<SpanFormat> formats;
    InlineList* target;  // where the element's content goes on the current line
};

// Carries no detail because Convert, which catches it, reports only that the conversion failed.
struct Malformed {};

// Colours go into a style attribute: only a "#" with 3 to 12 hex digits or a colour name of
// letters passes. Checked without a regular expression: a dictionary may carry close to a million
// coloured spans.
std::optional<QString> Colour(const QString& value) {
    const auto isHex = [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); };
    const auto isLetter = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    QStringView v(value);
    // The size includes the "#", so "#fff" with 4 characters is the shortest accepted. A value
    // like "rgb(1,2,3)" is neither form and gives nothing.
    const bool hex = v.startsWith(u'#') && v.size() >= 4 && v.size() <= 13 && std::all_of(v.begin() + 1, v.end(), isHex);
    const bool name = !v.isEmpty() && v.size() <= 32 && std::all_of(v.begin(), v.end(), isLetter);
    return hex || name ? std::optional(value) : std::nullopt;
}

// Keywords and point sizes are returned as written; a bare integer is converted, so "12288"
// becomes 12288 / 1024 = "12pt" and "10500" becomes "10.25pt" with four significant digits. Other
// values give nothing and the caller leaves the size out.
std::optional<QString> FontSize(const QString& value) {
    static const QRegularExpression keyword(QStringLiteral("^(xx-small|x-small|small|medium|large|x-large|xx-large|smaller|larger)$"));
    static const QRegularExpression points(QStringLiteral("^([0-9]{1,4}(\\.[0-9]{1,3})?)pt$"));
    static const QRegularExpression pangoUnits(QStringLiteral("^[0-9]{1,9}$"));  // 1024ths of a point
    if (keyword.match(value).hasMatch() || points.match(value).hasMatch()) return value;
    if (pangoUnits.match(value).hasMatch()) return QString::number(value.toDouble() / 1024.0, 'g', 4) + QStringLiteral("pt");
    return std::nullopt;
}

bool IsBoldWeight(const QString& value) {
    bool number = false;
    const int weight = value.toInt(&number);
    // A numeric weight is decided here alone: "600" is bold, "500" is not. The names below are
    // compared case-sensitively.
    if (number) return weight >= 600;
    return value == u"bold" || value == u"semibold" || value == u"ultrabold" || value == u"heavy" ||
           value == u"ultraheavy";
}

// name="value" pairs (either quote); throws Malformed for anything else.
std::vector<std::pair<QString, QString>> ParseAttributes(QStringView text) {
    std::vector<std::pair<QString, QString>> attributes;
    qsizetype i = 0;
    const auto skipSpace = [&] {
        while (i < text.size() && text[i].isSpace()) ++i;
    };
    // Spaces are skipped before the first pair and after each one, so trailing blanks end the loop
    // instead of looking like a pair without a name.
    for (skipSpace(); i < text.size(); skipSpace()) {
        const qsizetype nameStart = i;
        while (i < text.size() && (text[i].isLetterOrNumber() || text[i] == u'_' || text[i] == u'-')) ++i;
        const QString name = text.mid(nameStart, i - nameStart).toString();
        skipSpace();
        if (name.isEmpty() || i >= text.size() || text[i] != u'=') throw Malformed{};
        ++i;
        skipSpace();
        if (i >= text.size() || (text[i] != u'"' && text[i] != u'\'')) throw Malformed{};
        const QChar quote = text[i++];
        const qsizetype end = text.indexOf(quote, i);
        if (end < 0) throw Malformed{};
        // Decoded only after the closing quote is found, so a quote written as a character
        // reference inside the value does not end it.
        attributes.emplace_back(name, HtmlEntities::Decode(text.mid(i, end - i)));
        i = end + 1;
    }
    return attributes;
}

// Builds the nested spans of one span element, outermost first: foreground="red" size="12288"
// weight="bold" gives a colour span, a span with font-size:12pt and a Bold span. Values reach the
// style string only through Colour or FontSize, or as constants; a new property needs a similar
// filter, since the string is placed between double quotes.
std::vector<SpanFormat> SpanFormats(QStringView attributeText) {
    std::optional<QString> color;
    QStringList style;
    std::vector<InlineRole> roles;
    for (const auto& [name, value] : ParseAttributes(attributeText)) {
        if (name == u"foreground" || name == u"fgcolor" || name == u"color") {
            // The last colour attribute wins, even when its value is rejected: that clears an
            // earlier colour.
            color = Colour(value);
        } else if (name == u"background" || name == u"bgcolor") {
            if (const auto c = Colour(value)) style.append(QStringLiteral("background-color:") + *c);
        } else if (name == u"size" || name == u"font_size") {
            if (const auto size = FontSize(value)) style.append(QStringLiteral("font-size:") + *size);
        } else if (name == u"strikethrough") {
            if (value == u"true") style.append(QStringLiteral("text-decoration:line-through"));
        } else if (name == u"weight") {
            if (IsBoldWeight(value)) roles.push_back(InlineRole::Bold);
        } else if (name == u"style") {
            if (value == u"italic" || value == u"oblique") roles.push_back(InlineRole::Italic);
        } else if (name == u"underline") {
            if (value != u"none") roles.push_back(InlineRole::Underline);
        }
    }
    // The colour and the other styles are separate spans, so that no element gets two style
    // attributes.
    std::vector<SpanFormat> formats;
    if (color) formats.push_back({InlineRole::Plain, color, {}});
    if (!style.isEmpty()) formats.push_back({InlineRole::Plain, {}, QStringLiteral("style=\"%1\"").arg(style.join(u';'))});
    for (InlineRole role : roles) formats.push_back({role, {}, {}});
    return formats;
}

// The spans of a known element, or nothing for an element Pango does not know.
std::optional<std::vector<SpanFormat>> ElementFormats(const QString& name, QStringView attributes) {
    const auto styled = [](const char* css) {
        return std::vector<SpanFormat>{{InlineRole::Plain, {}, QStringLiteral("style=\"%1\"").arg(QLatin1String(css))}};
    };
    if (name == u"span") return SpanFormats(attributes);
    if (!attributes.trimmed().isEmpty() && name != u"markup") throw Malformed{};
    if (name == u"b") return std::vector<SpanFormat>{{InlineRole::Bold, {}, {}}};
    if (name == u"i") return std::vector<SpanFormat>{{InlineRole::Italic, {}, {}}};
    if (name == u"u") return std::vector<SpanFormat>{{InlineRole::Underline, {}, {}}};
    if (name == u"sub") return std::vector<SpanFormat>{{InlineRole::Subscript, {}, {}}};
    if (name == u"sup") return std::vector<SpanFormat>{{InlineRole::Superscript, {}, {}}};
    if (name == u"s") return styled("text-decoration:line-through");
    if (name == u"big") return styled("font-size:larger");
    if (name == u"small") return styled("font-size:smaller");
    if (name == u"tt") return styled("font-family:monospace");
    // An empty list is not the same as nullopt: the element is known and must be closed, but it
    // adds no span.
    if (name == u"markup") return std::vector<SpanFormat>{};
    return std::nullopt;
}

// Must list the same names as ElementFormats. A name known only there would open an element whose
// end tag is shown as text, and the element left open would make the whole text malformed.
bool IsKnown(const QString& name) {
    static const QStringList known{QStringLiteral("b"),   QStringLiteral("big"), QStringLiteral("i"),
                                   QStringLiteral("s"),   QStringLiteral("small"), QStringLiteral("sub"),
                                   QStringLiteral("sup"), QStringLiteral("tt"),  QStringLiteral("u"),
                                   QStringLiteral("span"), QStringLiteral("markup")};
    return known.contains(name);
}

// Good for one Run, which moves the blocks out. It holds only a view, so the caller's text must
// outlive it.
class Converter {
public:
    explicit Converter(QStringView text) : m_text(text) {}

    // Trailing line ends are cut first, so "a" followed by a line end gives one block, not two.
    // NewLine then runs before the loop because the other methods rely on m_blocks.back(); empty
    // text therefore gives one empty block.
    std::vector<ArticleBlock> Run() {
        while (m_text.endsWith(u'\n') || m_text.endsWith(u'\r')) m_text.chop(1);
        NewLine();
        qsizetype i = 0;
        while (i < m_text.size()) {
            const QChar c = m_text[i];
            if (c == u'<') {
                i = Tag(i);
                continue;
            }
            if (c == u'\n') {
                // Flushing first matters: after NewLine the collected text would land in the next
                // line's block.
                Flush();
                NewLine();
            } else if (c == u' ' && m_lineStart) {
                // Known tags do not clear m_lineStart, so spaces after an opening tag at the start
                // of a line still count as indent. Tabs are kept as text.
                ++m_blocks.back().Indent;
            } else if (c != u'\r') {
                m_pending += c;
                m_lineStart = false;
            }
            ++i;
        }
        Flush();
        if (!m_open.empty()) throw Malformed{};
        return std::move(m_blocks);
    }

private:
    InlineList& Target() { return m_open.empty() ? m_blocks.back().Inlines : *m_open.back().target; }

    // Must run before m_open or the current block changes, since Target() decides where the text
    // goes. Decoding happens after tags have been recognised, so a decoded "<" cannot start one.
    void Flush() {
        if (m_pending.isEmpty()) return;
        AddInline<ArticleText>(Target(), HtmlEntities::Decode(m_pending));
        m_pending.clear();
    }

    // A new Line block; the elements still open continue in it.
    void NewLine() {
        // Growing the vector may move the earlier blocks, so pointers into them must not be used
        // afterwards. The loop below replaces the target of each open element, going from the
        // outermost inwards.
        m_blocks.emplace_back(BlockRole::Line);
        m_lineStart = true;
        InlineList* target = &m_blocks.back().Inlines;
        for (OpenElement& open : m_open) {
            // A bold element open across a line end gets a new Bold span here. An element without
            // formats takes over the target of the element around it.
            for (const SpanFormat& format : open.formats) target = &AddSpan(*target, format).Inlines;
            open.target = target;
        }
    }

    static ArticleSpan& AddSpan(InlineList& list, const SpanFormat& format) {
        auto& span = AddInline<ArticleSpan>(list, format.role);
        span.Color = format.color;
        span.Attributes = format.attributes;
        return span;
    }

    // Handles the tag at `start`; returns the position after it.
    qsizetype Tag(qsizetype start) {
        // A comment is skipped without a flush, so the text on both sides joins into one run, and
        // line ends inside it start no new block. The offsets 4 and 3 are the lengths of its
        // opening and closing marks.
        if (m_text.mid(start).startsWith(u"<!--")) {
            const qsizetype end = m_text.indexOf(u"-->", start + 4);
            if (end < 0) throw Malformed{};
            return end + 3;
        }
        const qsizetype end = MarkupTag::End(m_text, start + 1);
        if (end < 0) throw Malformed{};
        // `inner` leaves out the angle brackets, while `raw` keeps them for tags that are shown as
        // text.
        const QStringView inner = m_text.mid(start + 1, end - start - 1);
        const QStringView raw = m_text.mid(start, end - start + 1);
        if (inner.startsWith(u'/')) {
            Close(inner.mid(1).trimmed().toString(), raw);
        } else {
            const bool selfClosing = inner.endsWith(u'/');
            const QStringView body = selfClosing ? inner.chopped(1) : inner;
            qsizetype nameEnd = 0;
            while (nameEnd < body.size() && !body[nameEnd].isSpace()) ++nameEnd;
            Open(body.left(nameEnd).toString(), body.mid(nameEnd), selfClosing, raw);
        }
        return end + 1;
    }

    void Open(const QString& name, QStringView attributes, bool selfClosing, QStringView raw) {
        auto formats = ElementFormats(name, attributes);
        if (!formats) {
            Text(raw);
            return;
        }
        // The text collected so far belongs to the enclosing element, so it is written before the
        // stack grows.
        Flush();
        if (selfClosing) return;
        // Beyond the nesting limit an element keeps its place on the stack (so its end tag
        // matches) but adds no node: its content joins the innermost node.
        if (m_depth + static_cast<int>(formats->size()) > ArticleLimits::kMaxNesting) formats->clear();
        InlineList* target = &Target();
        for (const SpanFormat& format : *formats) target = &AddSpan(*target, format).Inlines;
        // Counts spans, not elements, and must come before the formats are moved away. An element
        // whose formats were cleared adds 0 here and takes off 0 in Close, which keeps the count
        // balanced.
        m_depth += static_cast<int>(formats->size());
        m_open.push_back({name, std::move(*formats), target});
    }

    void Close(const QString& name, QStringView raw) {
        if (!IsKnown(name)) {
            Text(raw);
            return;
        }
        // End tags must match in strict order: closing b while i is still open inside it is an
        // error, not a repair.
        if (m_open.empty() || m_open.back().name != name) throw Malformed{};
        // Flushed before the pop, or the element's last text would go to its parent without the
        // formatting.
        Flush();
        m_depth -= static_cast<int>(m_open.back().formats.size());
        m_open.pop_back();
    }

    // Markup shown as text.
    void Text(QStringView raw) {
        m_pending += raw;
        // The shown tag counts as visible text, so spaces after it are kept instead of adding to
        // the indent.
        m_lineStart = false;
    }

    QStringView m_text;
    std::vector<ArticleBlock> m_blocks;
    std::vector<OpenElement> m_open;
    QString m_pending;
    bool m_lineStart = true;
    // The sum of the format counts of the elements in m_open.
    int m_depth = 0;
};
}  // namespace

std::optional<std::vector<ArticleBlock>> Convert(QStringView text) {
    try {
        return Converter(text).Run();
    } catch (const Malformed&) {
        return std::nullopt;
    }
}

}  // namespace Lexiwand::Core::Dictionaries::Engine::PangoMarkup
