#pragma once
// Turns one DSL entry (its headwords and the raw text of its body lines) into one article section:
// square-bracket tags become spans, lines, hidden parts, media and links with roles that the DSL
// style set shows; "\" escapes, "{{…}}" comments and "<<…>>" cross-references are understood.
// Malformed markup never fails: what cannot be parsed shows as text, tags left open are closed at
// the end, and nesting deeper than ArticleLimits::kMaxNesting is flattened into the innermost node.
//
// One converter per dictionary; Render keeps per-entry state, so its caller serialises the calls.

#include "Core/Dictionaries/Engine/ArticleBlock.h"
#include "Core/Dictionaries/Engine/ArticleSection.h"
#include "Core/Dictionaries/Engine/ForwardSearch.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <deque>
#include <optional>
#include <vector>

namespace Lexiwand::Core::Dictionaries::Engine {

class DslArticle {
public:
    // `abbreviations` maps an abbreviation (as written between "[p]" and "[/p]") to its
    // explanation; case matters.
    DslArticle(QString key, QHash<QString, QString> abbreviations);

    // One section: a headword block per headword, then the body's blocks. `number` makes the ids of
    // the section's hidden parts unique among the dictionary's rendered entries. Not re-entrant.
    ArticleSection Render(const QStringList& headwords, QStringView body, int32_t number);

    // The text with every "\x" replaced by "x"; a trailing lone "\" is kept.
    static QString Unescape(QStringView text);

private:
    struct OpenTag {
        QString Name;
        ArticleContainer* Node = nullptr;  // none for tags that only structure
        InlineList* Parent = nullptr;
        size_t ContentAt = 0;
        bool DropIfEmpty = false;
    };

    void AppendBody(QStringView body);
    qsizetype AppendTag(QStringView body, qsizetype at);
    qsizetype AppendReference(QStringView body, qsizetype at);
    // Media or link content up to "[/name]"; returns where to continue.
    qsizetype AppendEnclosed(QStringView body, qsizetype after, const QString& name);
    void OpenSpan(const QString& name, InlineRole role, std::optional<QString> color = {},
                  std::optional<QString> title = {});
    void Open(const QString& name, std::unique_ptr<ArticleContainer> node, bool dropIfEmpty = false);
    void CloseTag(QStringView name);
    void Close(const OpenTag& tag);
    void OpenLine(int32_t indent);
    void CloseLine();
    InlineList& Current();
    void Flush();

    QString m_key;
    QHash<QString, QString> m_abbreviations;
    std::vector<OpenTag> m_open;
    QString m_text;
    std::deque<ArticleBlock> m_blocks;  // a deque: open tags point into blocks while more are added
    ArticleBlock* m_line = nullptr;
    ArticleBlock* m_flow = nullptr;
    int32_t m_optionalParts = 0;
    ForwardSearch m_search;  // over the body being appended
};

}  // namespace Lexiwand::Core::Dictionaries::Engine
