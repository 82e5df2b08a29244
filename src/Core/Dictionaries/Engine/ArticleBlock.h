#pragma once
// One block of an article: a role, an indent level, its inline content and nested blocks (rendered
// inside it, after its inlines). Nested blocks are destroyed without recursion.

#include "Core/Dictionaries/Engine/ArticleInline.h"

#include <vector>

namespace Lexiwand::Core::Dictionaries::Engine {

class ArticleBlock {
public:
    explicit ArticleBlock(BlockRole role) : Role(role) {}
    ArticleBlock(ArticleBlock&&) noexcept = default;
    ArticleBlock& operator=(ArticleBlock&&) noexcept = default;
    ~ArticleBlock();

    // A block of `role` holding exactly one ArticleText of `text` (even when empty).
    static ArticleBlock Text(BlockRole role, QString text);

    BlockRole Role;
    int32_t Indent = 0;  // 0 means none; only styles that ask for it show it
    InlineList Inlines;
    std::vector<ArticleBlock> Children;
};

}  // namespace Lexiwand::Core::Dictionaries::Engine
