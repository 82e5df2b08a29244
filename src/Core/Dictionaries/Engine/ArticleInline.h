#pragma once
// The inline nodes of an article: one small family, kept together because readers and renderers
// always use them together. Nodes are plain data filled by a reader; a container owns its
// children.

#include "Core/Dictionaries/Engine/ArticleRoles.h"

#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace Lexiwand::Core::Dictionaries::Engine {

enum class InlineKind { Text, LineBreak, ParagraphBreak, Expander, Image, Span, Hidden, Link, Raw };

class ArticleInline {
public:
    virtual ~ArticleInline() = default;
    virtual InlineKind NodeKind() const = 0;
};

using InlineList = std::vector<std::unique_ptr<ArticleInline>>;

// Appends a new node to `list` and returns it for filling in.
template <typename T, typename... Args>
T& AddInline(InlineList& list, Args&&... args) {
    auto node = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *node;
    list.push_back(std::move(node));
    return ref;
}

// Plain text; escaped when written as HTML.
class ArticleText final : public ArticleInline {
public:
    explicit ArticleText(QString text = {}) : Text(std::move(text)) {}
    InlineKind NodeKind() const override { return InlineKind::Text; }
    QString Text;
};

class ArticleLineBreak final : public ArticleInline {
public:
    InlineKind NodeKind() const override { return InlineKind::LineBreak; }
};

// An empty paragraph between runs of text.
class ArticleParagraphBreak final : public ArticleInline {
public:
    InlineKind NodeKind() const override { return InlineKind::ParagraphBreak; }
};

// The button that reveals the hidden parts of its section.
class ArticleExpander final : public ArticleInline {
public:
    InlineKind NodeKind() const override { return InlineKind::Expander; }
};

// A picture among the dictionary's files; Source is its path relative to the dictionary.
class ArticleImage final : public ArticleInline {
public:
    explicit ArticleImage(QString source = {}) : Source(std::move(source)) {}
    InlineKind NodeKind() const override { return InlineKind::Image; }
    QString Source;
};

// Base of the nodes that hold other inlines. Destroys its subtree without recursion, so a tree
// of any depth can be let go of.
class ArticleContainer : public ArticleInline {
public:
    ArticleContainer() = default;
    ~ArticleContainer() override;
    ArticleContainer(const ArticleContainer&) = delete;
    ArticleContainer& operator=(const ArticleContainer&) = delete;

    InlineList Inlines;
};

// True for the kinds derived from ArticleContainer.
inline bool IsContainer(InlineKind kind) {
    return kind == InlineKind::Span || kind == InlineKind::Hidden || kind == InlineKind::Link || kind == InlineKind::Raw;
}

// A run with a role. Color is a CSS colour value, Title a tooltip, Attributes raw attribute text
// taken over from the source markup.
class ArticleSpan final : public ArticleContainer {
public:
    explicit ArticleSpan(InlineRole role = InlineRole::Plain) : Role(role) {}
    InlineKind NodeKind() const override { return InlineKind::Span; }
    InlineRole Role;
    std::optional<QString> Color;
    std::optional<QString> Title;
    std::optional<QString> Attributes;
};

// An optional part, hidden until the section's expander is used.
class ArticleHidden final : public ArticleContainer {
public:
    InlineKind NodeKind() const override { return InlineKind::Hidden; }
};

// A link whose children are its visible content. Target: for Lookup the headword (plain text), for
// Url an absolute address, for Audio and Video a path relative to the dictionary.
class ArticleLink final : public ArticleContainer {
public:
    ArticleLink(LinkKind kind = LinkKind::Lookup, QString target = {}) : Kind(kind), Target(std::move(target)) {}
    InlineKind NodeKind() const override { return InlineKind::Link; }
    LinkKind Kind;
    QString Target;
};

// Children wrapped in raw markup written before and after them.
class ArticleRaw final : public ArticleContainer {
public:
    InlineKind NodeKind() const override { return InlineKind::Raw; }
    std::optional<QString> Before;
    std::optional<QString> After;
};

}  // namespace Lexiwand::Core::Dictionaries::Engine
