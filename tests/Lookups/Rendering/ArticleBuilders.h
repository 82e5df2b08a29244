/*
 * Builds article trees from nested one-line calls and turns a drawn document back into one
 * comparable string. Inline nodes go through L into a list, lists go into spans, links or blocks,
 * and blocks go through Bs_ into a section or straight to a renderer. Nodes have a single owner,
 * so each step moves its input and a tree can be used once. Dump works on the finished
 * QTextDocument and needs the palette it was drawn with, because colours are named by comparing
 * them with that palette.
 */
#pragma once
// Short builders for article trees in tests, and a compact dump of a drawn section.

#include "Core/Dictionaries/Engine/Article.h"
#include "Lookups/Rendering/ArticlePalette.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextImageFormat>

#include <memory>
#include <optional>

namespace Lexiwand::Testing::Articles {

using namespace Core::Dictionaries::Engine;
using Node = std::unique_ptr<ArticleInline>;

// Appends the arguments from left to right with a fold. A braced initialiser list would not do,
// because its elements can only be copied and a unique_ptr cannot. `L()` gives an empty list.
template <typename... N>
InlineList L(N&&... nodes) {
    InlineList list;
    (list.push_back(std::forward<N>(nodes)), ...);
    return list;
}
inline Node T(const QString& text) { return std::make_unique<ArticleText>(text); }
inline Node Br() { return std::make_unique<ArticleLineBreak>(); }
inline Node Pbr() { return std::make_unique<ArticleParagraphBreak>(); }
inline Node Exp() { return std::make_unique<ArticleExpander>(); }
inline Node Img(const QString& source) { return std::make_unique<ArticleImage>(source); }
// An absent colour or title stays nullopt, which differs from an empty string. To give only a
// title, pass std::nullopt as the colour.
inline Node Span(InlineRole role, InlineList children, std::optional<QString> color = {},
                 std::optional<QString> title = {}) {
    auto span = std::make_unique<ArticleSpan>(role);
    span->Inlines = std::move(children);
    span->Color = std::move(color);
    span->Title = std::move(title);
    return span;
}
inline Node Link(LinkKind kind, const QString& target, InlineList children) {
    auto link = std::make_unique<ArticleLink>(kind, target);
    link->Inlines = std::move(children);
    return link;
}
inline Node Hidden(InlineList children) {
    auto hidden = std::make_unique<ArticleHidden>();
    hidden->Inlines = std::move(children);
    return hidden;
}
// `indent` is the block's own setting and adds to the depth that comes from nesting in `children`.
inline ArticleBlock B(BlockRole role, InlineList inlines, std::vector<ArticleBlock> children = {}, int indent = 0) {
    ArticleBlock block(role);
    block.Inlines = std::move(inlines);
    block.Children = std::move(children);
    block.Indent = indent;
    return block;
}
// Works as L does, for blocks; they hold single-owner nodes, so pass temporaries or moved values.
template <typename... Bs>
std::vector<ArticleBlock> Bs_(Bs&&... blocks) {
    std::vector<ArticleBlock> list;
    (list.push_back(std::forward<Bs>(blocks)), ...);
    return list;
}
// Leaves Html untouched; tests that need ready HTML set it on the returned section.
inline ArticleSection Section(std::vector<ArticleBlock> blocks) {
    ArticleSection section;
    section.Blocks = std::move(blocks);
    return section;
}
// With no arguments the article has no sections, a case CanDraw is tested with.
template <typename... S>
std::shared_ptr<const Article> MakeArticle(S&&... sections) {
    auto article = std::make_shared<Article>();
    (article->Sections.push_back(std::forward<S>(sections)), ...);
    return article;
}

// Four significant digits hide floating-point noise: 1.1 * 16 prints as 17.6. From 10000 upwards
// the result turns to exponent form, such as 1e+04.
inline QString Number(double value) { return QString::number(value, 'g', 4); }

// One paragraph per "¶", its non-zero margins (L, T, B), then its runs: quoted text (a line break
// shows as "⏎") with what differs from plain body text in braces: weight, italic, underline,
// colour (sec, acc, or #rrggbb), pixel size other than the paragraph's, tooltip, link. Pictures
// show as [pic path WxH], icons as [icon kind].
inline QString Dump(const QTextDocument& document, const Lookups::Rendering::ArticlePalette& palette) {
    QString out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat paragraph = block.blockFormat();
        out += u'¶';
        if (paragraph.leftMargin() != 0) out += u'L' + Number(paragraph.leftMargin());
        if (paragraph.topMargin() != 0) out += u'T' + Number(paragraph.topMargin());
        if (paragraph.bottomMargin() != 0) out += u'B' + Number(paragraph.bottomMargin());
        // The paragraph's own size is the baseline; a run prints its size only where it differs.
        const int blockSize = block.charFormat().property(QTextFormat::FontPixelSize).toInt();
        // Qt joins neighbouring text of equal format into one fragment, so two spans that look
        // alike appear as one quoted run, such as "bs" for a bold b and a stressed s.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            out += u' ';
            if (format.isImageFormat()) {
                const QTextImageFormat image = format.toImageFormat();
                // Any image without this prefix counts as an icon. Its kind is the part between
                // the first colon and the next slash: `x:volume/24` gives `volume`.
                if (image.name().startsWith(u"lexiwand-picture:"))
                    out += QStringLiteral("[pic %1 %2x%3]")
                               .arg(image.property(QTextFormat::UserProperty).toString(), Number(image.width()),
                                    Number(image.height()));
                else
                    out += QStringLiteral("[icon %1]").arg(image.name().section(u':', 1).section(u'/', 0, 0));
                // Images skip the text branch, which would otherwise print the placeholder
                // character Qt stores for an image.
                if (format.isAnchor()) out += QStringLiteral("{link}");
                continue;
            }
            out += u'"' + fragment.text().replace(QChar::LineSeparator, u'⏎') + u'"';
            QStringList attributes;
            if (format.fontWeight() != QFont::Normal) attributes << u'w' + QString::number(format.fontWeight());
            if (format.fontItalic()) attributes << QStringLiteral("i");
            if (format.fontUnderline()) attributes << QStringLiteral("u");
            const QColor colour = format.foreground().color();
            // Secondary is tested before accent, and plain text colour prints nothing. With
            // another palette than the one used for drawing, ordinary text would show up as
            // #rrggbb.
            if (colour == palette.Secondary)
                attributes << QStringLiteral("sec");
            else if (colour == palette.Accent)
                attributes << QStringLiteral("acc");
            else if (colour != palette.Text)
                attributes << colour.name();
            const int size = format.property(QTextFormat::FontPixelSize).toInt();
            if (size != blockSize) attributes << QStringLiteral("px") + QString::number(size);
            if (!format.toolTip().isEmpty()) attributes << QStringLiteral("tip=") + format.toolTip();
            if (format.isAnchor()) attributes << QStringLiteral("link");
            if (!attributes.isEmpty()) out += u'{' + attributes.join(u',') + u'}';
        }
        // An empty paragraph thus leaves "¶ " before the next mark; the space after the last one
        // is trimmed.
        out += u' ';
    }
    return out.trimmed();
}

}  // namespace Lexiwand::Testing::Articles
