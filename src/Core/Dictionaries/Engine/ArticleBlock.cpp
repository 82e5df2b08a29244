#include "Core/Dictionaries/Engine/ArticleBlock.h"

namespace Lexiwand::Core::Dictionaries::Engine {

ArticleBlock ArticleBlock::Text(BlockRole role, QString text) {
    ArticleBlock block(role);
    AddInline<ArticleText>(block.Inlines, std::move(text));
    return block;
}

}  // namespace Lexiwand::Core::Dictionaries::Engine
