#pragma once
// Turns the text of one GCIDE entry into the blocks of an article section: the headword line, a
// grammar line, senses, definitions, quotations and paragraphs, with the format's tags as spans,
// its cross-references as lookup links, its entities and escapes decoded and white space collapsed.
// Malformed markup never fails (unclosed tags close with their block, stray closing tags are
// ignored, a "<" without ">" is text, tags nest at most ArticleLimits::kMaxNesting deep), and
// every scan is linear in the text. One converter per entry, used once: nothing is shared, so
// entries convert on any number of threads.

#include "Core/Dictionaries/Engine/ArticleBlock.h"
#include "Core/Dictionaries/Engine/ForwardSearch.h"

#include <QStringList>
#include <optional>
#include <vector>

namespace Lexiwand::Core::Dictionaries::Engine {

class ArticleSpan;

class GcideArticle {
public:
    GcideArticle(QStringList headwords, QString text);
    // Converts the whole text; call once.
    std::vector<ArticleBlock> Read();

private:
    struct OpenTag {
        QString Name;
        ArticleSpan* Node;
    };

    qsizetype ReadMarkup(qsizetype at);
    qsizetype Open(const QString& name, qsizetype after);
    void Close(QStringView name);
    // The text up to "</name>" from `from` (consumed), and where to continue.
    std::pair<QString, qsizetype> SkipContent(const QString& name, qsizetype from);
    void Push(const QString& name, InlineRole role);
    InlineList& Current();
    // Whether the current block has inlines or text is waiting in the buffer for one.
    bool HasContent() const;
    void EnsureBlock();
    void StartBlock(BlockRole role);
    void CloseBlock();
    void AppendText(QStringView text);
    void Flush(bool withSpace);

    QStringList m_headwords;
    QString m_text;
    std::vector<ArticleBlock> m_blocks;
    std::vector<OpenTag> m_open;
    QString m_buffer;
    std::optional<ArticleBlock> m_block;
    bool m_firstBlock = true;
    bool m_pendingSpace = false;
    ForwardSearch m_search;  // over m_text
};

}  // namespace Lexiwand::Core::Dictionaries::Engine
