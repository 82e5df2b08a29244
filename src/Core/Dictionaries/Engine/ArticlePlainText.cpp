/*
 * Turns article trees and ready HTML into plain text. Trees are walked with an explicit stack of
 * steps, pushed in reverse so that they pop in reading order, while TextWriter collects the output
 * and tracks line starts. HTML takes a separate single pass that drops tags and then decodes
 * references. Render joins the sections and tidies the result; OfBlocks, OfInlines and FromHtml
 * return untidied text.
 */
#include "Core/Dictionaries/Engine/ArticlePlainText.h"

#include "Core/Dictionaries/Engine/HtmlEntities.h"

#include <QRegularExpression>

namespace Lexiwand::Core::Dictionaries::Engine::ArticlePlainText {

namespace {
// One step of the walk: a block to open, the end of a block, or an inline node.
struct Step {
    // At most one of block and node is set; an end-of-block step has neither, so Walk must test
    // endOfBlock first.
    const ArticleBlock* block = nullptr;
    const ArticleInline* node = nullptr;
    bool endOfBlock = false;
    qsizetype start = 0;  // end of block: where its text began
};

class TextWriter {
public:
    void Walk(std::vector<Step> stack) {
        while (!stack.empty()) {
            // Copied because the pop and later pushes invalidate references into the stack.
            const Step step = stack.back();
            stack.pop_back();
            if (step.endOfBlock) {
                // A block without text still takes its line, as its element does when rendered.
                if (m_out.size() == step.start)
                    m_out += u'\n';
                else
                    EndLine();
            } else if (step.block) {
                EndLine();
                m_indent = std::max(step.block->Indent, 0);
                // Pushed before the block's content, so it pops after all of it. Inlines are
                // pushed last and so come out before the child blocks. Blocks "a", empty, "b" give
                // "a\n\nb\n".
                stack.push_back({nullptr, nullptr, true, m_out.size()});
                for (auto it = step.block->Children.rbegin(); it != step.block->Children.rend(); ++it)
                    stack.push_back({&*it});
                for (auto it = step.block->Inlines.rbegin(); it != step.block->Inlines.rend(); ++it)
                    stack.push_back({nullptr, it->get()});
            } else {
                Node(*step.node, stack);
            }
        }
    }

    void Append(QStringView text) {
        if (text.isEmpty()) return;
        // Indents only at the start of a line; empty text returns earlier, so it cannot make a
        // block count as non-empty.
        if (m_out.isEmpty() || m_out.endsWith(u'\n')) m_out += QString(m_indent, u' ');
        m_out += text;
    }
    // Does nothing at a line start, whereas LineBreak always adds a newline.
    void EndLine() {
        if (!m_out.isEmpty() && !m_out.endsWith(u'\n')) m_out += u'\n';
    }
    void LineBreak() { m_out += u'\n'; }
    QString Take() { return std::move(m_out); }

private:
    void Node(const ArticleInline& node, std::vector<Step>& stack) {
        switch (node.NodeKind()) {
            case InlineKind::Text: Append(static_cast<const ArticleText&>(node).Text); return;
            case InlineKind::LineBreak: LineBreak(); return;
            case InlineKind::ParagraphBreak:
                // Closes the current line, then adds an empty one: "a", break, "b" gives "a\n\nb".
                EndLine();
                LineBreak();
                return;
            case InlineKind::Expander: return;
            case InlineKind::Image: Append(QStringLiteral("[picture: %1]").arg(static_cast<const ArticleImage&>(node).Source)); return;
            case InlineKind::Link: {
                const auto& link = static_cast<const ArticleLink&>(node);
                // A link with content is shown as that content; only an empty media link needs a
                // placeholder.
                if (link.Inlines.empty() && (link.Kind == LinkKind::Audio || link.Kind == LinkKind::Video)) {
                    Append(link.Kind == LinkKind::Audio ? u"[sound]" : u"[video]");
                    return;
                }
                break;
            }
            default: break;
        }
        // Valid because each leaf kind has returned above; a new leaf kind needs its own case. Raw
        // markup before and after the children is not written.
        const auto& container = static_cast<const ArticleContainer&>(node);
        for (auto it = container.Inlines.rbegin(); it != container.Inlines.rend(); ++it) stack.push_back({nullptr, it->get()});
    }

    QString m_out;
    int32_t m_indent = 0;
};

// The steps point into blocks, which must outlive the walk.
std::vector<Step> BlockSteps(const std::vector<ArticleBlock>& blocks) {
    std::vector<Step> stack;
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) stack.push_back({&*it});
    return stack;
}

// No trailing spaces, no more than one empty line in a row, no empty lines at either end.
QString Tidy(const QString& text) {
    // For example, "\n\na  \n\n\nb\n" becomes "a\n\nb"; leading spaces stay, since they carry the
    // indent.
    QStringList lines;
    for (QStringView line : QStringView(text).split(u'\n')) {
        while (!line.isEmpty() && line.back().isSpace()) line.chop(1);
        if (line.isEmpty() && (lines.isEmpty() || lines.back().isEmpty())) continue;
        lines.append(line.toString());
    }
    while (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    return lines.join(u'\n');
}
}  // namespace

QString OfBlocks(const std::vector<ArticleBlock>& blocks) {
    TextWriter writer;
    writer.Walk(BlockSteps(blocks));
    return writer.Take();
}

QString OfInlines(const InlineList& inlines) {
    std::vector<Step> stack;
    for (auto it = inlines.rbegin(); it != inlines.rend(); ++it) stack.push_back({nullptr, it->get()});
    TextWriter writer;
    writer.Walk(std::move(stack));
    return writer.Take();
}

QString FromHtml(QStringView html) {
    // The word boundary keeps "pre" from matching as "p"; the optional slash lets closing tags end
    // a line too.
    static const QRegularExpression lineTag(
        QStringLiteral("^/?(br|p|div|li|tr|h[1-6]|ol|ul|dl|dt|dd|table|blockquote|hr)\\b"), QRegularExpression::CaseInsensitiveOption);
    QString text;
    bool space = false;
    qsizetype i = 0;
    while (i < html.size()) {
        const QChar c = html[i];
        if (c == u'<') {
            const qsizetype end = html.indexOf(u'>', i + 1);
            // An unclosed tag drops the rest of the input.
            if (end < 0) break;
            const QStringView tag = html.mid(i + 1, end - i - 1).trimmed();
            i = end + 1;
            for (const QLatin1String skipped : {QLatin1String("script"), QLatin1String("style")})
                if (tag.startsWith(skipped, Qt::CaseInsensitive)) {
                    const qsizetype close = html.indexOf(QLatin1String("</") + skipped, i, Qt::CaseInsensitive);
                    // Stops at the closing tag, which the next pass drops like any other; without
                    // one, the rest is skipped.
                    i = close < 0 ? html.size() : close;
                }
            if (lineTag.match(tag.toString()).hasMatch()) {
                if (!text.isEmpty() && !text.endsWith(u'\n')) text += u'\n';
                space = false;
            }
            continue;
        }
        if (c.isSpace()) {
            // Held back until the next visible character, so "a <b> b" gives "a b" and no line
            // starts with a space.
            space = true;
        } else {
            if (space && !text.isEmpty() && !text.endsWith(u'\n')) text += u' ';
            space = false;
            text += c;
        }
        ++i;
    }
    // Decoding comes last so that "&lt;b&gt;" survives as text instead of being dropped as a tag.
    return HtmlEntities::Decode(text);
}

QString Render(const Article& article) {
    QString out;
    for (const ArticleSection& section : article.Sections) {
        // Ready HTML wins over blocks; blocks without Styles add no text.
        if (section.Html)
            out += FromHtml(*section.Html);
        else if (section.Blocks && section.Styles)
            out += OfBlocks(*section.Blocks);
        if (!out.endsWith(u'\n')) out += u'\n';
    }
    return Tidy(out);
}

}  // namespace Lexiwand::Core::Dictionaries::Engine::ArticlePlainText
