#pragma once
// Converts an XDXF article (the XML dialect of StarDict 'x' fields: k, tr, dtrn, ex, kref…) into
// article blocks for the Xdxf style set. A forgiving tag scanner, not an XML parser: it never
// fails, keeps unknown tags visible as raw HTML, tolerates unclosed and stray closing tags, and
// keeps line breaks and leading indentation. Nesting deeper than ArticleLimits::kMaxNesting is
// flattened into the innermost allowed node, so hostile input cannot build an arbitrarily deep tree.

#include "Core/Dictionaries/Engine/ArticleBlock.h"

#include <QString>

#include <vector>

namespace Lexiwand::Core::Dictionaries::Engine {

class XdxfArticle {
public:
    // One root block of role Flow holding the converted text.
    static std::vector<ArticleBlock> Convert(QStringView text);

    // An open tag: its name as written, the node made for it, and the example credit of an "ex"
    // tag ("" otherwise).
    struct OpenTag {
        QString Name;
        ArticleContainer* Node;
        QString Credit;
        friend bool operator==(const OpenTag&, const OpenTag&) = default;
    };

    // The value of attribute `name` in `attributes`, or nothing (see the .cpp for the rule).
    static std::optional<QString> AttributeValue(QStringView attributes, QStringView name);

private:
    explicit XdxfArticle(QStringView text) : m_text(text) {}
    void Run();
    InlineList& Current();
    void Flush();
    void HandleTag(QStringView tag, qsizetype& position);
    void OpenNode(const QString& name, QStringView attributes, bool selfClosing);
    void CloseNamed(QStringView name);
    void CloseInnermost();
    void ContentTag(const QString& name, qsizetype& position);

    QStringView m_text;
    ArticleBlock m_root{BlockRole::Flow};
    std::vector<OpenTag> m_open;
    QString m_pending;
    bool m_lineStart = true;
};

}  // namespace Lexiwand::Core::Dictionaries::Engine
