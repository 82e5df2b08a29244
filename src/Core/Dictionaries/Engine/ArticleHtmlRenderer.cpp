/*
 * Turns an article into one HTML string, section by section. A section brings either finished
 * HTML, which is copied, or blocks, which a Writer walks recursively using the section's styles to
 * choose tags and classes. Text is escaped on output, and links and images get addresses on the
 * program's own hosts. The recursion is bounded by ArticleLimits::kMaxNesting; below that depth
 * the content is written as plain text.
 */
#include "Core/Dictionaries/Engine/ArticleHtmlRenderer.h"

#include "Core/Dictionaries/Engine/ArticleHosts.h"
#include "Core/Dictionaries/Engine/ArticleHtml.h"
#include "Core/Dictionaries/Engine/ArticleHtmlStyles.h"
#include "Core/Dictionaries/Engine/ArticleLimits.h"
#include "Core/Dictionaries/Engine/ArticlePlainText.h"

namespace Lexiwand::Core::Dictionaries::Engine {

namespace {
using ArticleHtml::Escape;

// Only outside addresses of these schemes become links; anything else (javascript:, data:, file:)
// is shown as its plain content.
bool IsWebAddress(const QString& target) {
    // A target without a scheme fails this test too and is shown as plain content.
    return target.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           target.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// A value placed inside a single-quoted JavaScript string inside a double-quoted attribute.
QString JsStringInAttribute(const QString& value) {
    // The order matters: a browser decodes the attribute first and reads the script afterwards, so
    // the script escaping is applied first and the HTML escaping around it. For example, a'b
    // becomes a\'b and a"b becomes a&quot;b.
    QString js;
    for (QChar c : value) {
        if (c == u'\\' || c == u'\'') js += u'\\';
        js += c;
    }
    return Escape(js);
}

// Writes the blocks of one section. It keeps references to the output, the styles and the id
// prefix, so these must outlive it; the key is encoded once and stored.
class Writer {
public:
    Writer(QString& out, const ArticleHtmlStyles& styles, const QString& key, const QString& idPrefix)
        : m_out(out), m_styles(styles), m_key(ArticleHtml::PercentEncode(key)), m_idPrefix(idPrefix) {}

    // Neighbouring blocks whose group tags are equal share one wrapper. With group tags ul, ul,
    // none, ul, the first two blocks stand in one ul, the third stands alone and the fourth opens
    // a new ul. Each recursive call tracks its own group, so a nested wrapper is closed before the
    // tag of its parent block.
    void Blocks(const std::vector<ArticleBlock>& blocks) {
        const HtmlTag* group = nullptr;
        for (const ArticleBlock& block : blocks) {
            const auto& wanted = m_styles.GroupTag(block.Role);
            const HtmlTag* next = wanted ? &*wanted : nullptr;
            if (!SameTag(group, next)) {
                if (group) Close(*group);
                if (next) Open(*next, 0);
                group = next;
            }
            const auto& tag = m_styles.BlockTag(block.Role);
            if (tag) {
                Open(*tag, block.Indent);
                // The other use of the indent, as a class suffix, is handled in Open. A role
                // without a block tag shows no indent at all.
                if (tag->Indent == IndentAs::Spaces)
                    for (int32_t i = 0; i < block.Indent; ++i) m_out += QLatin1String("&nbsp;");
            }
            Inlines(block.Inlines);
            if (!block.Children.empty()) {
                // Past the limit the nested blocks are flattened to text instead of being dropped,
                // so the reader loses formatting but not words.
                if (m_blockDepth >= ArticleLimits::kMaxNesting) {
                    PlainText(ArticlePlainText::OfBlocks(block.Children));
                } else {
                    ++m_blockDepth;
                    Blocks(block.Children);
                    --m_blockDepth;
                }
            }
            if (tag) Close(*tag);
        }
        if (group) Close(*group);
    }

private:
    static bool SameTag(const HtmlTag* a, const HtmlTag* b) {
        // Handles the case where one or both sides have no group; two missing groups count as the
        // same, so nothing is opened or closed between them.
        if (!a || !b) return a == b;
        return *a == *b;
    }

    void Open(const HtmlTag& tag, int32_t indent) {
        m_out += u'<' + tag.Tag;
        if (tag.Class) {
            m_out += QLatin1String(" class=\"") + *tag.Class;
            // Class "m" with indent 2 becomes "m2", and indent 0 gives "m0". A negative indent
            // adds no suffix.
            if (tag.Indent == IndentAs::ClassSuffix && indent >= 0) m_out += QString::number(indent);
            m_out += u'"';
        }
        m_out += u'>';
    }
    void Close(const HtmlTag& tag) { m_out += QLatin1String("</") + tag.Tag + u'>'; }

    void Inlines(const InlineList& inlines) {
        for (const auto& node : inlines) Inline(*node);
    }

    // Content nested deeper than the renderer goes, shown as escaped text.
    void PlainText(const QString& text) {
        // Escaping comes first; the other way round, the inserted <br/> would itself be escaped
        // and shown as text.
        m_out += Escape(text).replace(u'\n', QLatin1String("<br/>"));
    }

    // Only containers count towards the depth, since only they recurse. The counter is raised
    // around Node, which comes back here through Inlines for the children. Block depth is counted
    // separately.
    void Inline(const ArticleInline& node) {
        if (IsContainer(node.NodeKind())) {
            if (m_inlineDepth >= ArticleLimits::kMaxNesting) {
                PlainText(ArticlePlainText::OfInlines(static_cast<const ArticleContainer&>(node).Inlines));
                return;
            }
            ++m_inlineDepth;
            Node(node);
            --m_inlineDepth;
            return;
        }
        Node(node);
    }

    void Node(const ArticleInline& node) {
        switch (node.NodeKind()) {
            case InlineKind::Text: m_out += Escape(static_cast<const ArticleText&>(node).Text); break;
            case InlineKind::LineBreak: m_out += QLatin1String("<br/>"); break;
            case InlineKind::ParagraphBreak: m_out += QLatin1String("<p></p>"); break;
            case InlineKind::Span: Span(static_cast<const ArticleSpan&>(node)); break;
            case InlineKind::Hidden: Hidden(static_cast<const ArticleHidden&>(node)); break;
            case InlineKind::Expander: Expander(); break;
            case InlineKind::Link: Link(static_cast<const ArticleLink&>(node)); break;
            case InlineKind::Image: Image(static_cast<const ArticleImage&>(node)); break;
            // Before and After are copied as markup without escaping, so a reader must supply them
            // as finished HTML. The children in between take the normal, escaping path.
            case InlineKind::Raw: {
                const auto& raw = static_cast<const ArticleRaw&>(node);
                if (raw.Before) m_out += *raw.Before;
                Inlines(raw.Inlines);
                if (raw.After) m_out += *raw.After;
                break;
            }
        }
    }

    // A role without a style still gets a plain span, so that its title, colour and attributes
    // have an element to sit on. Attributes is copied as it stands, while title and colour are
    // escaped.
    void Span(const ArticleSpan& span) {
        const auto& tag = m_styles.InlineTag(span.Role);
        const QString element = tag ? tag->Tag : QStringLiteral("span");
        m_out += u'<' + element;
        if (span.Attributes && !span.Attributes->isEmpty()) m_out += u' ' + *span.Attributes;
        if (span.Title && !span.Title->isEmpty()) m_out += QLatin1String(" title=\"") + Escape(*span.Title) + u'"';
        if (span.Color && !span.Color->isEmpty()) m_out += QLatin1String(" style=\"color:") + Escape(*span.Color) + u'"';
        if (tag && tag->Class) m_out += QLatin1String(" class=\"") + *tag->Class + u'"';
        m_out += u'>';
        Inlines(span.Inlines);
        m_out += QLatin1String("</") + element + u'>';
    }

    // Ids are numbered from 0 within the Writer: with prefix "a1" the third hidden part is
    // "a1_opt_2". Expander emits the same prefix with "_opt_", so a change to this pattern must be
    // made in both.
    void Hidden(const ArticleHidden& hidden) {
        m_out += QLatin1String("<span class=\"") + m_styles.HiddenClass.value_or(QString()) + QLatin1String("\" id=\"") +
                 Escape(m_idPrefix) + QLatin1String("_opt_") + QString::number(m_hiddenCount++) + QLatin1String("\">");
        Inlines(hidden.Inlines);
        m_out += QLatin1String("</span>");
    }

    // Writes the button that refers to the hidden parts of this section by their shared id prefix.
    // The prefix is needed in two forms: escaped for plain attributes, and escaped for a script
    // string inside onclick.
    void Expander() {
        const QString id = Escape(m_idPrefix);
        const QString js = JsStringInAttribute(m_idPrefix);
        // The page runs none of the article's own scripts: the program's page script finds the ids
        // in the data- attributes; onclick stays for pages that do run it.
        m_out += QLatin1String(" <button class=\"hidden_expand_opt\" data-expand-id=\"") + id +
                 QLatin1String("_expand\" data-optional-prefix=\"") + id +
                 QLatin1String("_opt_\" onclick=\"expandOptionalPart('") + js + QLatin1String("_expand','") + js +
                 QLatin1String("_opt_')\"><img src=\"") +
                 ArticleHosts::Base(ArticleHosts::kAssetHost) + QLatin1String("Images/ArticleIcons/expand_opt.svg\" id=\"") +
                 id + QLatin1String("_expand\" alt=\"[+]\"/></button>");
    }

    void Link(const ArticleLink& link) {
        if (link.Kind == LinkKind::Url && !IsWebAddress(link.Target)) {
            Inlines(link.Inlines);
            return;
        }
        // An audio link without content would have nothing to click, so it gets the play icon; one
        // with content shows that content instead.
        const bool playButton = link.Kind == LinkKind::Audio && link.Inlines.empty();
        if (playButton) m_out += QLatin1String("<script type=\"text/javascript\"></script>");
        m_out += QLatin1String("<a href=\"") + Address(link) + u'"';
        if (link.Kind == LinkKind::Lookup && m_styles.LinkClass)
            m_out += QLatin1String(" class=\"") + *m_styles.LinkClass + u'"';
        m_out += u'>';
        if (playButton)
            m_out += QLatin1String("<img src=\"") + ArticleHosts::Base(ArticleHosts::kAssetHost) +
                     QLatin1String("Images/ArticleIcons/playsound.svg\" border=\"0\" align=\"absmiddle\" alt=\"Play\"/>");
        else
            Inlines(link.Inlines);
        m_out += QLatin1String("</a>");
    }

    QString Address(const ArticleLink& link) const {
        switch (link.Kind) {
            case LinkKind::Lookup: return ArticleHtml::LookupReference(link.Target);
            case LinkKind::Url: return Escape(link.Target);
            case LinkKind::Audio: return ArticleHosts::Base(ArticleHosts::kAudioHost) + m_key + u'/' + Escape(link.Target);
            case LinkKind::Video: return ArticleHosts::Base(ArticleHosts::kVideoHost) + m_key + u'/' + Escape(link.Target);
        }
        return {};
    }

    void Image(const ArticleImage& image) {
        // The escaped path also serves as the alternative text, so a missing picture still shows
        // its name.
        const QString source = Escape(image.Source);
        m_out += QLatin1String("<img src=\"") + ArticleHosts::Base(ArticleHosts::kFileHost) + m_key + u'/' + source +
                 QLatin1String("\" alt=\"") + source + u'"';
        if (m_styles.ImageClass) m_out += QLatin1String(" class=\"") + *m_styles.ImageClass + u'"';
        m_out += QLatin1String("/>");
    }

    QString& m_out;
    const ArticleHtmlStyles& m_styles;
    QString m_key;
    const QString& m_idPrefix;
    // Starts at 0 for each section because Render makes a new Writer each time; ids of different
    // sections therefore differ only through IdPrefix.
    int m_hiddenCount = 0;
    int m_inlineDepth = 0;
    int m_blockDepth = 0;
};
}  // namespace

QString ArticleHtmlRenderer::Render(const Article& article, const QString& key) {
    QString out;
    for (const ArticleSection& section : article.Sections) {
        if (section.Class) out += QLatin1String("<div class=\"") + *section.Class + QLatin1String("\">");
        // Ready-made HTML takes precedence over blocks and is copied unchanged. The key is not
        // applied to it, so its links must already be rewritten. Blocks without styles write
        // nothing, though the section's div still appears.
        if (section.Html) {
            out += *section.Html;
        } else if (section.Blocks && section.Styles) {
            Writer(out, *section.Styles, key, section.IdPrefix).Blocks(*section.Blocks);
        }
        if (section.Class) out += QLatin1String("</div>");
    }
    return out;
}

}  // namespace Lexiwand::Core::Dictionaries::Engine
