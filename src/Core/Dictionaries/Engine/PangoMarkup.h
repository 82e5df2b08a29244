#pragma once
// Converts the text of a StarDict 'g' field, written in Pango's small markup language, into
// lines of the TextLines style set with formatted spans, so that a reader sees formatted text
// instead of tags. Known elements: b, big, i, s, small, sub, sup, tt, u, markup, and span with
// foreground (fgcolor, color), background (bgcolor), weight, style, size, underline and
// strikethrough; other attributes are ignored. Elements Pango does not know are shown as the text
// they are. Character references are decoded.
//
// Like the plain text of other fields, the text is split into one Line block per line, its
// leading spaces giving the indent; spans open across a line end continue on the next line.
// Nesting deeper than ArticleLimits::kMaxNesting is flattened. Pure; thread-safe.

#include "Core/Dictionaries/Engine/ArticleBlock.h"

#include <QString>

#include <optional>
#include <vector>

namespace Lexiwand::Core::Dictionaries::Engine::PangoMarkup {

// The Line blocks of the text, or nothing when its markup is malformed (a tag without its end,
// closing tags that do not match, an element left open, a bad attribute): callers then show the
// text as it stands.
std::optional<std::vector<ArticleBlock>> Convert(QStringView text);

}  // namespace Lexiwand::Core::Dictionaries::Engine::PangoMarkup
