#pragma once
// Turns an Article into the HTML fragment of an article page, through each section's style set.
// Text is escaped; sections that carry ready HTML are written verbatim (the page that shows them
// is locked down). Stateless; thread-safe.

#include "Core/Dictionaries/Engine/Article.h"

#include <QString>

namespace Lexiwand::Core::Dictionaries::Engine {

class ArticleHtmlRenderer {
public:
    // `key` is the dictionary key; it goes, percent-encoded, into the addresses of the article's
    // images, sounds and videos.
    static QString Render(const Article& article, const QString& key);
};

}  // namespace Lexiwand::Core::Dictionaries::Engine
