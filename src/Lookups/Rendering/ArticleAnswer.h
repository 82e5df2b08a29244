#pragma once
// What an article view draws of one dictionary answer: the offline article, or, for an answer
// without one, its text. The card's answer type converts to this.

#include "Core/Dictionaries/Engine/Article.h"

#include <QString>

#include <memory>
#include <optional>

namespace Lexiwand::Lookups::Rendering {

struct ArticleAnswer {
    // Shared and never changed: a view keeps it for redrawing while the card may drop its answer.
    std::shared_ptr<const Core::Dictionaries::Engine::Article> Article;
    std::optional<QString> Text;
};

}  // namespace Lexiwand::Lookups::Rendering
