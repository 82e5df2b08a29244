#pragma once
// An article as plain text, the way a reader of the rendered article reads it: each block on its
// own line, indented by its indent level in spaces, line breaks kept, spans and links as their
// content, pictures as "[picture: path]", play buttons as "[sound]", ready HTML with its tags
// dropped and its character references decoded. Walks trees of any depth without recursion, so
// renderers also use it for content nested beyond ArticleLimits::kMaxNesting. Pure functions;
// thread-safe.

#include "Core/Dictionaries/Engine/Article.h"

#include <QString>

#include <vector>

namespace Lexiwand::Core::Dictionaries::Engine::ArticlePlainText {

// Every section in order, separated by line breaks; no trailing white space on a line and no run
// of more than one empty line.
QString Render(const Article& article);

// The text of a block list, one line per block.
QString OfBlocks(const std::vector<ArticleBlock>& blocks);
// The text of inline content.
QString OfInlines(const InlineList& inlines);
// HTML as text: tags dropped (line-level elements and <br> end a line, script and style content
// skipped), white space runs collapsed, character references decoded.
QString FromHtml(QStringView html);

}  // namespace Lexiwand::Core::Dictionaries::Engine::ArticlePlainText
