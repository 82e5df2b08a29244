/*
 * Turns XDXF markup into a tree of inline nodes under a single root block, in one pass from left
 * to right. Run gathers characters in m_pending and hands each tag to HandleTag, which opens a
 * node, closes nodes by name or, for kref and rref, takes in the content up to the closing tag at
 * once. m_open is the stack of open nodes, and new content goes into the innermost one or, when
 * the stack is empty, into the root. Pending text must be flushed before the stack changes, or it
 * would end up in the wrong node.
 */
#include "Core/Dictionaries/Engine/XdxfArticle.h"

#include "Core/Dictionaries/Engine/ArticleLimits.h"
#include "Core/Dictionaries/Engine/HtmlEntities.h"
#include "Core/Dictionaries/Engine/MarkupTag.h"

namespace Lexiwand::Core::Dictionaries::Engine {

namespace {
constexpr QChar kNoBreakSpace(0x00A0);

// The span role of the tags that become plain role spans.
std::optional<InlineRole> SpanRole(QStringView name) {
    struct Entry {
        const char16_t* name;
        InlineRole role;
    };
    static constexpr Entry kRoles[] = {
        {u"k", InlineRole::Headword},       {u"opt", InlineRole::Optional},      {u"dtrn", InlineRole::Translation},
        {u"co", InlineRole::Comment},       {u"tr", InlineRole::Transcription},  {u"gr", InlineRole::Grammar},
        {u"pos", InlineRole::Grammar},      {u"tense", InlineRole::Grammar},     {u"abr", InlineRole::Abbreviation},
        {u"abbr", InlineRole::Abbreviation}, {u"nu", InlineRole::Number},        {u"num", InlineRole::Number},
        {u"ex", InlineRole::Example},       {u"mrkd", InlineRole::ExampleMarked},
    };
    for (const Entry& e : kRoles)
        if (name == QStringView(e.name)) return e.role;
    // Not an error: OpenNode then tries the tags with special handling and keeps any other as raw
    // markup.
    return std::nullopt;
}

// Gives "author, source" when both are present, the one that exists otherwise, and an empty string
// when neither does, in which case CloseInnermost adds no credit.
QString ExampleCredit(QStringView attributes) {
    const auto author = XdxfArticle::AttributeValue(attributes, u"author");
    const auto source = XdxfArticle::AttributeValue(attributes, u"source");
    if (author && source) return *author + QLatin1String(", ") + *source;
    return author ? *author : source.value_or(QString());
}
}  // namespace

// The result is one block even for empty text. The root can be moved out only after Run has closed
// the open tags, since their nodes hang below it.
std::vector<ArticleBlock> XdxfArticle::Convert(QStringView text) {
    XdxfArticle article(text);
    article.Run();
    std::vector<ArticleBlock> blocks;
    blocks.push_back(std::move(article.m_root));
    return blocks;
}

// Returns the text between the quotes as written, with entities not decoded. For `c="red"` and the
// name "c" the opening quote is at 2 and the closing one at 6, so 6 - 2 - 1 = 3 characters are
// taken from 3.
std::optional<QString> XdxfArticle::AttributeValue(QStringView attributes, QStringView name) {
    const QString needle = name.toString() + u'=';
    const qsizetype at = attributes.indexOf(needle);
    if (at < 0) return std::nullopt;
    if (at > 0 && !attributes[at - 1].isSpace()) return std::nullopt;
    const qsizetype open = at + needle.size();
    if (open >= attributes.size()) return std::nullopt;
    const QChar quote = attributes[open];
    if (quote != u'"' && quote != u'\'') return std::nullopt;
    const qsizetype close = attributes.indexOf(quote, open + 1);
    if (close < 0) return std::nullopt;
    return attributes.mid(open + 1, close - open - 1).toString();
}

void XdxfArticle::Run() {
    qsizetype i = 0;
    const qsizetype n = m_text.size();
    while (i < n) {
        const QChar c = m_text[i];
        if (c != u'<') {
            if (c == u'\n') {
                Flush();
                AddInline<ArticleLineBreak>(Current());
                m_lineStart = true;
            } else if (c == u' ' && m_lineStart) {
                // Spaces that begin a line become no-break spaces, so the indentation is not
                // collapsed when the article is shown as HTML. Any other character except a
                // carriage return ends the run, and so does a tag.
                m_pending += kNoBreakSpace;
            } else if (c != u'\r') {
                m_pending += c;
                m_lineStart = false;
            }
            ++i;
            continue;
        }
        m_lineStart = false;
        const qsizetype end = MarkupTag::End(m_text, i + 1);
        // A "<" that starts no complete tag is kept as text, and scanning goes on with the next
        // character.
        if (end < 0) {
            m_pending += c;
            ++i;
            continue;
        }
        // HandleTag may move `position` further: ContentTag sets it past the closing tag, so the
        // content is not scanned a second time.
        qsizetype position = end + 1;
        HandleTag(m_text.mid(i + 1, end - i - 1), position);
        i = position;
    }
    // Tags left open at the end are closed like the others, so an unclosed example still gets its
    // credit.
    Flush();
    while (!m_open.empty()) CloseInnermost();
}

InlineList& XdxfArticle::Current() { return m_open.empty() ? m_root.Inlines : m_open.back().Node->Inlines; }

void XdxfArticle::Flush() {
    if (m_pending.isEmpty()) return;
    // Entities are decoded only after the tags have been split off, so "&lt;b&gt;" becomes visible
    // text and not a tag.
    AddInline<ArticleText>(Current(), HtmlEntities::Decode(m_pending));
    m_pending.clear();
}

void XdxfArticle::HandleTag(QStringView tag, qsizetype& position) {
    Flush();
    if (tag.startsWith(u'/')) {
        CloseNamed(tag.mid(1).trimmed());
        return;
    }
    const bool selfClosing = tag.endsWith(u'/');
    if (selfClosing) tag.chop(1);
    qsizetype space = 0;
    while (space < tag.size() && !tag[space].isSpace()) ++space;
    const QString name = tag.left(space).toString();
    const QStringView attributes = tag.mid(space).trimmed();
    if (name == u"kref" || name == u"rref") {
        ContentTag(name, position);
        return;
    }
    OpenNode(name, attributes, selfClosing);
}

void XdxfArticle::OpenNode(const QString& name, QStringView attributes, bool selfClosing) {
    // Beyond the depth limit the tag is dropped and its content stays in the current node.
    if (m_open.size() >= static_cast<size_t>(ArticleLimits::kMaxNesting)) return;
    InlineList& parent = Current();
    ArticleContainer* node;
    if (const auto role = SpanRole(name)) {
        auto& span = AddInline<ArticleSpan>(parent, *role);
        if (!attributes.isEmpty()) span.Attributes = attributes.toString();
        node = &span;
    } else if (name == u"c") {
        auto& span = AddInline<ArticleSpan>(parent, InlineRole::Plain);
        span.Color = AttributeValue(attributes, u"c").value_or(QStringLiteral("green"));
        node = &span;
    } else if (name == u"iref") {
        node = &AddInline<ArticleLink>(parent, LinkKind::Url, AttributeValue(attributes, u"href").value_or(QString()));
    } else {
        // An unknown tag keeps its markup around its children: "<b>" is stored as "<b>" before and
        // "</b>" after.
        auto& raw = AddInline<ArticleRaw>(parent);
        raw.Before = attributes.isEmpty() ? u'<' + name + u'>' : u'<' + name + u' ' + attributes.toString() + u'>';
        raw.After = QLatin1String("</") + name + u'>';
        node = &raw;
    }
    // The credit is worked out now, while the attributes are at hand, and added on closing so that
    // it follows the example's text.
    m_open.push_back({name, node, name == u"ex" ? ExampleCredit(attributes) : QString()});
    if (selfClosing) CloseInnermost();
}

void XdxfArticle::CloseNamed(QStringView name) {
    const bool open = std::any_of(m_open.begin(), m_open.end(), [&](const OpenTag& t) { return t.Name == name; });
    // A closing tag without an open partner is ignored. The loop below relies on this check:
    // without a match it would empty the stack and then read its back element.
    if (!open) return;
    for (;;) {
        // Nodes opened inside the named one are closed with it: with k, b and i open, "</b>"
        // closes i, then b, and leaves k. The name is compared first because closing removes the
        // element.
        const bool last = m_open.back().Name == name;
        CloseInnermost();
        if (last) return;
    }
}

void XdxfArticle::CloseInnermost() {
    // Text still pending belongs to the node about to close, so it is flushed before the pop.
    Flush();
    OpenTag tag = std::move(m_open.back());
    m_open.pop_back();
    if (!tag.Credit.isEmpty()) {
        auto& source = AddInline<ArticleSpan>(tag.Node->Inlines, InlineRole::ExampleSource);
        AddInline<ArticleText>(source.Inlines, tag.Credit);
    }
}

// Takes the content as plain text, without looking for tags in it. In "<kref>cat</kref>"
// `position` arrives as 6, the closing tag is found at 9 and `position` leaves as 9 + 7 = 16.
// Without a closing tag the rest of the text is the content.
void XdxfArticle::ContentTag(const QString& name, qsizetype& position) {
    const QString closing = QLatin1String("</") + name + u'>';
    qsizetype end = m_text.indexOf(closing, position);
    const QStringView raw = end < 0 ? m_text.mid(position) : m_text.mid(position, end - position);
    position = end < 0 ? m_text.size() : end + closing.size();
    const QString content = HtmlEntities::Decode(raw.trimmed());
    if (name == u"kref") {
        auto& link = AddInline<ArticleLink>(Current(), LinkKind::Lookup, content);
        AddInline<ArticleText>(link.Inlines, content);
    } else {
        AddInline<ArticleImage>(Current(), content);
    }
}

}  // namespace Lexiwand::Core::Dictionaries::Engine
