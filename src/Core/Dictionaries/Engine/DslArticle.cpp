/*
 * Converts a body in one left-to-right pass. AppendBody gathers plain characters in m_text and
 * hands markup to AppendTag and AppendReference, which return the position to continue from. Flush
 * moves the gathered text into the list that Current picks, so it has to run before anything
 * changes the open tags or adds a node. m_open is the stack of tags not yet closed; CloseLine
 * empties it at a line boundary and at the end of the body. Render clears this shared state first
 * and finally moves the finished blocks behind the headwords.
 */
#include "Core/Dictionaries/Engine/DslArticle.h"

#include "Core/Dictionaries/Engine/ArticleHtmlStyles.h"
#include "Core/Dictionaries/Engine/ArticleLimits.h"
#include "Core/Dictionaries/Engine/MimeTypes.h"

#include <algorithm>

namespace Lexiwand::Core::Dictionaries::Engine {

namespace {
// Tags that need a role and nothing else. AppendTag compares names exactly, so case matters, and
// handles tags with arguments or side effects after this table.
struct SpanTag {
    const char16_t* name;
    InlineRole role;
};
constexpr SpanTag kSpanTags[] = {
    {u"b", InlineRole::Bold},          {u"i", InlineRole::Italic},         {u"u", InlineRole::Underline},
    {u"'", InlineRole::Stress},        {u"t", InlineRole::Transcription},  {u"ex", InlineRole::Example},
    {u"com", InlineRole::Comment},     {u"trn", InlineRole::Translation},  {u"sub", InlineRole::Subscript},
    {u"sup", InlineRole::Superscript},
};

// These tags go on the stack without a node: their content lands in the enclosing node, yet their
// closing tag still closes whatever was opened inside them.
bool IsStructureOnly(QStringView name) {
    return name == u"trs" || name == u"!trs" || name == u"lang" || name == u"preview";
}
}  // namespace

DslArticle::DslArticle(QString key, QHash<QString, QString> abbreviations)
    : m_key(std::move(key)), m_abbreviations(std::move(abbreviations)) {}

QString DslArticle::Unescape(QStringView text) {
    if (!text.contains(u'\\')) return text.toString();
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Steps onto the escaped character, so that an escaped backslash is copied once and does
        // not start another escape.
        if (text[i] == u'\\' && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

ArticleSection DslArticle::Render(const QStringList& headwords, QStringView body, int32_t number) {
    m_open.clear();
    m_text.clear();
    m_blocks.clear();
    m_line = nullptr;
    m_flow = nullptr;
    m_optionalParts = 0;

    AppendBody(body);
    CloseLine();

    std::vector<ArticleBlock> blocks;
    blocks.reserve(static_cast<size_t>(headwords.size()) + m_blocks.size());
    for (const QString& headword : headwords) blocks.push_back(ArticleBlock::Text(BlockRole::Headword, headword));
    // The expander goes at the end of the last headword block, and only if a "[*]" tag was met;
    // without headwords there is no place for it.
    if (m_optionalParts > 0 && !blocks.empty()) AddInline<ArticleExpander>(blocks.back().Inlines);
    for (ArticleBlock& block : m_blocks) blocks.push_back(std::move(block));
    m_blocks.clear();

    ArticleSection section;
    section.Class = QStringLiteral("dsl_article");
    section.Styles = &ArticleHtmlStyles::Dsl();
    section.Blocks = std::move(blocks);
    // A key "abcdefghij" with number 3 gives the prefix "Oabcdefg_3".
    section.IdPrefix = QStringLiteral("O") + m_key.left(7) + QLatin1Char('_') + QString::number(number);
    return section;
}

void DslArticle::AppendBody(QStringView body) {
    // Must come before the loop: the reference and tag methods search this same body through
    // m_search.
    m_search = ForwardSearch(body);
    qsizetype i = 0;
    const qsizetype n = body.size();
    while (i < n) {
        const QChar c = body[i];
        if (c == u'\n') {
            // The text before the break has to be placed first. After "[/m]" no line is open, so
            // Current starts a flow block to hold the break.
            Flush();
            AddInline<ArticleParagraphBreak>(Current());
            ++i;
        } else if (c == u'\r') {
            // Dropped, so that a CR LF pair gives one break.
            ++i;
        } else if (c == u'\\') {
            // The escaped character goes straight into the text, so "\[" opens no tag. A backslash
            // at the very end is kept itself.
            if (i + 1 < n) ++i;
            m_text += body[i];
            ++i;
        } else if (c == u'{' && i + 1 < n && body[i + 1] == u'{') {
            // A comment does not flush: "a{{x}}b" becomes the single text "ab". One that is not
            // closed swallows the rest of the body.
            const qsizetype end = m_search.Find(u"}}", i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == u'<' && i + 1 < n && body[i + 1] == u'<') {
            i = AppendReference(body, i);
        } else if (c == u'[') {
            i = AppendTag(body, i);
        } else {
            m_text += c;
            ++i;
        }
    }
}

qsizetype DslArticle::AppendReference(QStringView body, qsizetype at) {
    const qsizetype end = m_search.Find(u">>", at + 2);
    if (end < 0) {
        // Consumes one character of the unclosed mark; the loop then looks at the second "<"
        // afresh.
        m_text += u'<';
        return at + 1;
    }
    Flush();
    // The content is not searched for tags. For "<<cat>>" at 0, end is 5, three characters from 2
    // form the target, and reading continues at 7.
    const QString target = Unescape(body.sliced(at + 2, end - at - 2));
    AddInline<ArticleText>(AddInline<ArticleLink>(Current(), LinkKind::Lookup, target).Inlines, target);
    return end + 2;
}

qsizetype DslArticle::AppendTag(QStringView body, qsizetype at) {
    const qsizetype close = m_search.Find(u"]", at + 1);
    if (close < 0) {
        m_text += u'[';
        return at + 1;
    }
    const QStringView tag = body.sliced(at + 1, close - at - 1);
    const qsizetype after = close + 1;
    // Text before the tag belongs to the node open until now, so it is placed before the tag opens
    // or closes anything.
    Flush();
    if (tag.startsWith(u'/')) {
        CloseTag(tag.sliced(1));
        return after;
    }
    const qsizetype space = tag.indexOf(u' ');
    // "c red" splits into the name "c" and the argument "red"; a tag without a space has an empty
    // argument.
    const QString name = (space < 0 ? tag : tag.first(space)).toString();
    const QStringView argument = space < 0 ? QStringView() : tag.sliced(space + 1);

    for (const SpanTag& span : kSpanTags)
        if (name == QStringView(span.name)) {
            OpenSpan(name, span.role);
            return after;
        }
    if (name == u"c") {
        OpenSpan(name, InlineRole::Plain, argument.isEmpty() ? QStringLiteral("green") : argument.toString());
    } else if (name == u"p") {
        // Looks ahead for the abbreviation without consuming it: the content is still read as
        // ordinary markup inside the span. An abbreviation that is not in the table gets a span
        // without a title.
        const qsizetype end = m_search.Find(u"[/p]", after);
        const QString abbreviation = (end < 0 ? QStringView() : body.sliced(after, end - after)).toString();
        const auto found = m_abbreviations.constFind(abbreviation);
        OpenSpan(name, InlineRole::Abbreviation, {},
                 found == m_abbreviations.constEnd() ? std::nullopt : std::optional<QString>(*found));
    } else if (name == u"*") {
        ++m_optionalParts;
        Open(name, std::make_unique<ArticleHidden>());
    } else if (name == u"m") {
        // A plain "[m]" has indent -1, which keeps it distinct from "[m0]".
        OpenLine(-1);
    } else if (name.size() == 2 && name[0] == u'm' && name[1] >= u'0' && name[1] <= u'9') {
        OpenLine(name[1].unicode() - u'0');
    } else if (name == u"br") {
        AddInline<ArticleLineBreak>(Current());
    } else if (name == u"s" || name == u"video" || name == u"ref" || name == u"url") {
        return AppendEnclosed(body, after, name);
    } else if (IsStructureOnly(name)) {
        Open(name, nullptr);
    } else if (name == u"css") {
        // The style text is skipped along with its tags, 6 being the length of "[/css]"; without a
        // closing tag the rest of the body is skipped.
        const qsizetype end = m_search.Find(u"[/css]", after);
        return end < 0 ? body.size() : end + 6;
    } else {
        // An unknown tag shows as written, with its content after it in the same span. The label
        // is added before Open records the size, so it does not count as content, and
        // "[foo][/foo]" disappears altogether.
        auto unknown = std::make_unique<ArticleSpan>(InlineRole::Unknown);
        AddInline<ArticleText>(unknown->Inlines, QLatin1Char('[') + tag.toString() + QLatin1Char(']'));
        Open(name, std::move(unknown), true);
    }
    return after;
}

qsizetype DslArticle::AppendEnclosed(QStringView body, qsizetype after, const QString& name) {
    const QString closing = QStringLiteral("[/") + name + QLatin1Char(']');
    // The content is taken as a plain target, not as markup. In "[s]a.wav[/s]" after is 3 and end
    // is 8, and reading continues at 12.
    const qsizetype end = m_search.Find(closing, after);
    if (end < 0) return after;  // the content is read as ordinary text
    const QString target = Unescape(body.sliced(after, end - after));
    InlineList& here = Current();
    if (name == u"ref" || name == u"url") {
        auto& link = AddInline<ArticleLink>(here, name == u"ref" ? LinkKind::Lookup : LinkKind::Url, target);
        AddInline<ArticleText>(link.Inlines, target);
    } else {
        // The MIME type of the target decides between sound, video and image, not whether the tag
        // was "s" or "video". What is neither audio nor video becomes an image.
        const QString mime = MimeTypes::ForPath(target);
        if (mime.startsWith(QLatin1String("audio/"))) {
            auto& span = AddInline<ArticleSpan>(here, InlineRole::Sound);
            AddInline<ArticleLink>(span.Inlines, LinkKind::Audio, target);
        } else if (mime.startsWith(QLatin1String("video/"))) {
            auto& span = AddInline<ArticleSpan>(here, InlineRole::Video);
            auto& link = AddInline<ArticleLink>(span.Inlines, LinkKind::Video, target);
            AddInline<ArticleText>(link.Inlines, target);
        } else {
            AddInline<ArticleImage>(here, target);
        }
    }
    return end + closing.size();
}

void DslArticle::OpenSpan(const QString& name, InlineRole role, std::optional<QString> color, std::optional<QString> title) {
    auto span = std::make_unique<ArticleSpan>(role);
    span->Color = std::move(color);
    span->Title = std::move(title);
    Open(name, std::move(span));
}

void DslArticle::Open(const QString& name, std::unique_ptr<ArticleContainer> node, bool dropIfEmpty) {
    // Past the nesting bound a tag is not opened: its content joins the innermost open node and
    // its closing tag finds nothing to close.
    if (m_open.size() >= static_cast<size_t>(ArticleLimits::kMaxNesting)) return;
    OpenTag tag{name, nullptr, nullptr, 0, dropIfEmpty};
    if (node) {
        // Current has to be asked before the new tag is on the stack, or it would not give the
        // enclosing list. The raw Node pointer stays good while the list grows, because the list
        // owns the node through a pointer.
        tag.Parent = &Current();
        tag.ContentAt = node->Inlines.size();
        tag.Node = node.get();
        tag.Parent->push_back(std::move(node));
    }
    m_open.push_back(std::move(tag));
}

void DslArticle::CloseTag(QStringView name) {
    // Lines are not on the stack, so "[/m]" is handled apart; it ends a line of any indent.
    if (name == u"m") {
        CloseLine();
        return;
    }
    const auto found = std::find_if(m_open.rbegin(), m_open.rend(), [&](const OpenTag& tag) { return tag.Name == name; });
    if (found == m_open.rend()) return;
    // The distance from the top tells how many inner tags close too. With b, i, u open, "[/i]" is
    // at distance 1, so keep is 3 - 1 - 1 = 1: u and i close and b stays open. Inner tags are not
    // opened again.
    const size_t keep = m_open.size() - static_cast<size_t>(found - m_open.rbegin()) - 1;
    while (m_open.size() > keep) {
        const OpenTag tag = std::move(m_open.back());
        // Innermost first, so that an empty unknown tag is removed before its parent is tested for
        // being empty.
        m_open.pop_back();
        Close(tag);
    }
}

void DslArticle::Close(const OpenTag& tag) {
    if (!tag.DropIfEmpty || !tag.Node || tag.Node->Inlines.size() != tag.ContentAt) return;
    // Everything placed after the node went inside it, so it is the last of its list.
    for (auto it = tag.Parent->rbegin(); it != tag.Parent->rend(); ++it)
        if (it->get() == tag.Node) {
            // A reverse iterator's base is one past its element, hence the step before converting.
            tag.Parent->erase(std::next(it).base());
            return;
        }
}

void DslArticle::OpenLine(int32_t indent) {
    const auto optional = std::count_if(m_open.begin(), m_open.end(), [](const OpenTag& tag) { return tag.Name == u"*"; });
    CloseLine();
    m_blocks.emplace_back(BlockRole::Line);
    m_line = &m_blocks.back();
    m_line->Indent = indent;
    for (qsizetype k = 0; k < optional; ++k) Open(QStringLiteral("*"), std::make_unique<ArticleHidden>());
}

void DslArticle::CloseLine() {
    // Text still pending belongs to the innermost open tag, so it is placed before the stack is
    // emptied.
    Flush();
    while (!m_open.empty()) {
        const OpenTag tag = std::move(m_open.back());
        m_open.pop_back();
        Close(tag);
    }
    m_line = nullptr;
    // Content after the line then starts a new flow block behind it, which keeps the blocks in
    // reading order.
    m_flow = nullptr;
}

// Picks the innermost open tag that has a node, then the open line, then a flow block. It creates
// that flow block when needed, so it should be called only when something is about to be added.
InlineList& DslArticle::Current() {
    for (auto it = m_open.rbegin(); it != m_open.rend(); ++it)
        if (it->Node) return it->Node->Inlines;
    if (m_line) return m_line->Inlines;
    if (!m_flow) m_flow = &m_blocks.emplace_back(BlockRole::Flow);
    return m_flow->Inlines;
}

void DslArticle::Flush() {
    if (m_text.isEmpty()) return;
    AddInline<ArticleText>(Current(), m_text);
    m_text.clear();
}

}  // namespace Lexiwand::Core::Dictionaries::Engine
