/*
 * Turns the marked-up text of one entry into article blocks in a single forward pass. Read walks
 * through the text and hands each "<" to ReadMarkup, which sends opening tags to Open and closing
 * tags to Close. Text gathers in m_buffer until Flush makes it a node of the innermost open span,
 * or of the current block when no span is open, so a step that changes the tree has to flush
 * first. Blanks only set m_pendingSpace, which folds a run of them into one space.
 */
#include "Core/Dictionaries/Engine/GcideArticle.h"

#include "Core/Dictionaries/Engine/ArticleLimits.h"
#include "Core/Dictionaries/Engine/GcideText.h"

#include <QHash>

namespace Lexiwand::Core::Dictionaries::Engine {

namespace {
// Names are looked up exactly as written, including case. Open gives a name without a row the
// Plain role, so its content is kept without styling.
const QHash<QString, InlineRole>& SpanRoles() {
    static const QHash<QString, InlineRole> roles = [] {
        QHash<QString, InlineRole> table;
        const auto add = [&table](InlineRole role, std::initializer_list<const char*> names) {
            for (const char* name : names) table.insert(QString::fromLatin1(name), role);
        };
        add(InlineRole::Bold, {"b", "ct", "wf", "hwf", "col", "syn", "plw", "ecol", "adjf", "decf", "bold", "colf", "singw",
                               "conjf", "stypec", "ttitle", "coltitle", "universbold"});
        add(InlineRole::Italic, {"i", "it", "isa", "sig", "grk", "spn", "gen", "asp", "ets", "ant", "xex", "abbr", "ship",
                                 "film", "jour", "publ", "itran", "etsep", "booki", "title", "contr", "cnvto", "causes",
                                 "compof", "itrans", "altname", "causedby", "altnpluf"});
        add(InlineRole::Example, {"as", "uex", "illu", "examp"});
        add(InlineRole::ExampleMarked, {"ex", "qex"});
        add(InlineRole::ExampleSource, {"au", "qau", "qpers", "qperson"});
        add(InlineRole::Comment, {"rj", "plu", "ety", "sing", "altsp", "amorph", "nmorph", "vmorph", "source"});
        add(InlineRole::Usage, {"fld", "mark", "markp"});
        add(InlineRole::Grammar, {"pos", "epos"});
        add(InlineRole::Number, {"fr", "sd"});
        add(InlineRole::Transcription, {"pr"});
        add(InlineRole::Subscript, {"sub", "subs"});
        add(InlineRole::Superscript, {"sup", "sups", "supr"});
        return table;
    }();
    return roles;
}

bool IsNameCharacter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'?';
}

bool IsBlank(QChar c) { return c == u'\t' || c == u'\n' || c == u'\r' || c == u' '; }
}  // namespace

GcideArticle::GcideArticle(QStringList headwords, QString text) : m_headwords(std::move(headwords)), m_text(std::move(text)) {}

std::vector<ArticleBlock> GcideArticle::Read() {
    // Pushed directly and not through CloseBlock, so m_firstBlock stays untouched and the entry's
    // first text can still become the Grammar block.
    m_blocks.push_back(ArticleBlock::Text(BlockRole::Headword, m_headwords.join(QStringLiteral(", "))));
    const QStringView text(m_text);
    // The search holds a view of m_text, which must therefore stay unchanged until the pass ends.
    m_search = ForwardSearch(text);
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text[i];
        if (c == u'<') {
            i = ReadMarkup(i);
        } else if (c == u'\\' && i + 3 < text.size() && text[i + 1] == u'\'') {
            // An escape is four characters long: backslash, apostrophe and two more. If Escape
            // does not know it, only the backslash is output here and the rest is read as ordinary
            // text.
            if (auto escaped = GcideText::Escape(text.mid(i + 2, 2))) {
                AppendText(*escaped);
                i += 4;
            } else {
                AppendText(text.mid(i, 1));
                ++i;
            }
        } else if (IsBlank(c)) {
            m_pendingSpace = true;
            ++i;
        } else {
            // A run of ordinary characters goes in at once.
            qsizetype end = i + 1;
            while (end < text.size() && text[end] != u'<' && text[end] != u'\\' && !IsBlank(text[end])) ++end;
            // The run holds at least the character at i, so a backslash that starts no escape is
            // output as text and the loop still advances.
            AppendText(text.mid(i, end - i));
            i = end;
        }
    }
    Flush(false);
    CloseBlock();
    // Moves the blocks out, so an object is good for one Read.
    return std::move(m_blocks);
}

// Returns the position where reading goes on. The comment forms are tested first, as they also
// start with "<" and would otherwise be taken for tags.
qsizetype GcideArticle::ReadMarkup(qsizetype at) {
    const QStringView text(m_text);
    if (text.mid(at).startsWith(u"<--")) {
        const qsizetype end = m_search.Find(u"-->", at + 3);
        // A comment without its end swallows the rest of the text.
        return end < 0 ? text.size() : end + 3;
    }
    if (text.mid(at).startsWith(u"<!")) {
        const qsizetype end = m_search.Find(u"!>", at + 2);
        return end < 0 ? text.size() : end + 2;
    }
    qsizetype run = at + 1;
    while (run < text.size() && IsNameCharacter(text[run])) ++run;
    // An entity is a name ended by a slash with no ">" behind it. So "<br/" gives a line break,
    // while "<br/>" fails this test, is read as a tag and is dropped below as self-closing.
    if (run > at + 1 && run < text.size() && text[run] == u'/' && !(run + 1 < text.size() && text[run + 1] == u'>')) {
        const QStringView name = text.mid(at + 1, run - at - 1);
        if (name == u"br") {
            Flush(false);
            InlineList& list = Current();
            // A break at the very start of a span or block is left out.
            if (!list.empty()) AddInline<ArticleLineBreak>(list);
            m_pendingSpace = false;
        } else {
            AppendText(GcideText::Entity(name));
        }
        return run + 1;
    }
    const qsizetype close = m_search.Find(u">", at + 1);
    if (close < 0) {
        AppendText(u"<");
        return at + 1;
    }
    const QStringView tag = text.mid(at + 1, close - at - 1).trimmed();
    if (tag.startsWith(u'/')) {
        Close(tag.mid(1).trimmed());
        return close + 1;
    }
    if (tag.endsWith(u'/')) return close + 1;
    const qsizetype space = tag.indexOf(u' ');
    return Open((space < 0 ? tag : tag.left(space)).toString(), close + 1);
}

// Returns the raw text up to the exact closing tag and the position after it. Tags inside are not
// opened by this parser. Without a closing tag the content runs to the end of the text.
std::pair<QString, qsizetype> GcideArticle::SkipContent(const QString& name, qsizetype from) {
    const QString closing = QStringLiteral("</") + name + u'>';
    const qsizetype end = m_search.Find(closing, from);
    if (end < 0) return {m_text.mid(from), m_text.size()};
    return {m_text.mid(from, end - from), end + closing.size()};
}

qsizetype GcideArticle::Open(const QString& name, qsizetype after) {
    if (name == u"p") {
        Flush(false);
        CloseBlock();
        return after;
    }
    if (name == u"ent") return SkipContent(name, after).second;
    if (name == u"hw") {
        auto [content, next] = SkipContent(name, after);
        Flush(true);
        auto& span = AddInline<ArticleSpan>(Current(), InlineRole::Headword);
        AddInline<ArticleText>(span.Inlines, GcideText::Spelling(GcideText::Decode(content)));
        return next;
    }
    if (name == u"er" || name == u"ref" || name == u"cref") {
        auto [content, next] = SkipContent(name, after);
        const QString target = GcideText::Decode(content).trimmed();
        Flush(true);
        auto& link = AddInline<ArticleLink>(Current(), LinkKind::Lookup, target);
        AddInline<ArticleText>(link.Inlines, target);
        return next;
    }
    if (name == u"sn") {
        // A new sense goes through StartBlock, which also ends the spans still open from the
        // previous one.
        if (!(m_block && m_block->Role == BlockRole::Sense && !HasContent())) StartBlock(BlockRole::Sense);
        Push(name, InlineRole::Number);
        return after;
    }
    if (name == u"def") {
        // Inside a Sense block the definition stays there, so the number and its text form one
        // block.
        if (!m_block || m_block->Role == BlockRole::Grammar || m_block->Role == BlockRole::Paragraph)
            StartBlock(BlockRole::Definition);
        Push(name, InlineRole::Plain);
        return after;
    }
    if (name == u"q") {
        // Text still in the buffer counts: a quotation after words stays inline.
        if (!HasContent()) StartBlock(BlockRole::Example);
        Push(name, InlineRole::Example);
        return after;
    }
    EnsureBlock();
    Push(name, SpanRoles().value(name, InlineRole::Plain));
    return after;
}

void GcideArticle::Push(const QString& name, InlineRole role) {
    // Text read so far must land before the new span, and its space with it: "a <b>c" gives the
    // text "a " and then a span with "c".
    Flush(true);
    // Past the nesting bound a tag is not opened: its content joins the innermost open span and
    // its closing tag finds nothing to close.
    if (m_open.size() >= static_cast<size_t>(ArticleLimits::kMaxNesting)) return;
    auto& span = AddInline<ArticleSpan>(Current(), role);
    m_open.push_back({name, &span});
}

void GcideArticle::Close(QStringView name) {
    // Searches from the innermost tag outwards. In "<b><i>x</b>" the closing tag ends both spans,
    // and a later "</i>" finds nothing and is ignored.
    auto it = std::find_if(m_open.rbegin(), m_open.rend(), [&](const OpenTag& tag) { return tag.Name == name; });
    if (it == m_open.rend()) return;
    // Must run before the erase, so the text goes into the span being closed. A pending space
    // stays pending and moves outside: "<b>c </b>d" gives "c" in the span and " d" after it.
    Flush(false);
    m_open.erase(std::prev(it.base()), m_open.end());
}

// The buffer is checked too, because text can wait there before a block exists.
bool GcideArticle::HasContent() const { return !m_buffer.isEmpty() || (m_block && !m_block->Inlines.empty()); }

InlineList& GcideArticle::Current() {
    if (!m_open.empty()) return m_open.back().Node->Inlines;
    EnsureBlock();
    return m_block->Inlines;
}

void GcideArticle::EnsureBlock() {
    // Grammar is used until a first block with content has been stored, Paragraph after that.
    if (!m_block) m_block.emplace(m_firstBlock ? BlockRole::Grammar : BlockRole::Paragraph);
}

void GcideArticle::StartBlock(BlockRole role) {
    // Waiting text may have no block yet; the flush creates one, and CloseBlock stores it before
    // the new block begins.
    Flush(false);
    CloseBlock();
    m_block.emplace(role);
    m_pendingSpace = false;
}

void GcideArticle::CloseBlock() {
    Flush(false);
    // The open tags point at spans inside this block, so they are forgotten before it is moved
    // away or discarded.
    m_open.clear();
    if (m_block && !m_block->Inlines.empty()) {
        m_blocks.push_back(std::move(*m_block));
        m_firstBlock = false;
    }
    m_block.reset();
    m_pendingSpace = false;
}

void GcideArticle::AppendText(QStringView text) {
    if (m_pendingSpace) {
        // The space is decided only now, when text follows it. It is dropped at the start of the
        // innermost list and right after a line break, and a blank before a closing block never
        // shows.
        const InlineList& list = Current();
        const bool atStart = m_buffer.isEmpty() && list.empty();
        const bool afterBreak = m_buffer.isEmpty() && !list.empty() && list.back()->NodeKind() == InlineKind::LineBreak;
        if (!atStart && !afterBreak) m_buffer += u' ';
        m_pendingSpace = false;
    }
    m_buffer += text;
}

void GcideArticle::Flush(bool withSpace) {
    // With withSpace the pending blank is written out before a node that follows; otherwise it is
    // left for the next AppendText to decide.
    if (withSpace && m_pendingSpace && (!m_buffer.isEmpty() || !Current().empty())) {
        m_buffer += u' ';
        m_pendingSpace = false;
    }
    if (m_buffer.isEmpty()) return;
    AddInline<ArticleText>(Current(), m_buffer);
    m_buffer.clear();
}

}  // namespace Lexiwand::Core::Dictionaries::Engine
