/*
 * Tears down article trees with explicit work lists, so a deeply nested article cannot exhaust the
 * call stack, and builds simple text blocks.
 */
#include "Core/Dictionaries/Engine/ArticleBlock.h"

namespace Lexiwand::Core::Dictionaries::Engine {

ArticleContainer::~ArticleContainer() {
    // Children are taken over one level at a time, so each node dies with an empty list.
    InlineList pending = std::move(Inlines);
    while (!pending.empty()) {
        std::unique_ptr<ArticleInline> node = std::move(pending.back());
        pending.pop_back();
        if (IsContainer(node->NodeKind())) {
            auto& children = static_cast<ArticleContainer&>(*node).Inlines;
            for (auto& child : children) pending.push_back(std::move(child));
            // Needed because the moved-from pointers are null: the node's own destructor would
            // otherwise queue them and dereference null.
            children.clear();
        }
    }
}

ArticleBlock::~ArticleBlock() {
    if (Children.empty()) return;
    std::vector<ArticleBlock> pending = std::move(Children);
    while (!pending.empty()) {
        ArticleBlock block = std::move(pending.back());
        pending.pop_back();
        for (ArticleBlock& child : block.Children) pending.push_back(std::move(child));
        // With its children gone, the block's destructor returns at its first line, so the call
        // depth stays constant.
        block.Children.clear();
    }
}

ArticleBlock ArticleBlock::Text(BlockRole role, QString text) {
    ArticleBlock block(role);
    AddInline<ArticleText>(block.Inlines, std::move(text));
    return block;
}

}  // namespace Lexiwand::Core::Dictionaries::Engine
