#pragma once
// One section of an article: ready HTML, or blocks rendered through a style set.

#include "Core/Dictionaries/Engine/ArticleBlock.h"

#include <optional>
#include <vector>

namespace Lexiwand::Core::Dictionaries::Engine {

class ArticleHtmlStyles;

class ArticleSection {
public:
    // CSS class of the div that wraps the section; without one no wrapper is written.
    std::optional<QString> Class;
    // Ignored when Html is present.
    std::optional<std::vector<ArticleBlock>> Blocks;
    // Ready HTML written verbatim (even when empty).
    std::optional<QString> Html;
    // One of the process-wide style sets, or null; blocks without a style set render nothing.
    const ArticleHtmlStyles* Styles = nullptr;
    // Prefix of the ids of this section's hidden parts and expander button.
    QString IdPrefix;
};

}  // namespace Lexiwand::Core::Dictionaries::Engine
