#pragma once
// The twelve per-format style sets: which element and CSS class each article role becomes in HTML.
// They carry names only; the CSS ships with the article page. Process-wide constants built once on
// first use; immutable and safe to read from any thread.

#include "Core/Dictionaries/Engine/HtmlTag.h"

#include <array>
#include <optional>

namespace Lexiwand::Core::Dictionaries::Engine {

class ArticleHtmlStyles {
public:
    // A role without an entry has no element: blocks are written without a wrapper, spans as a
    // plain "span" without class.
    std::array<std::optional<HtmlTag>, kInlineRoleCount> Inline;
    std::array<std::optional<HtmlTag>, kBlockRoleCount> Blocks;
    // An element wrapped around each run of consecutive blocks whose roles map to equal groups.
    std::array<std::optional<HtmlTag>, kBlockRoleCount> Groups;
    std::optional<QString> LinkClass;    // class of lookup links
    std::optional<QString> ImageClass;   // class of images
    std::optional<QString> HiddenClass;  // class of hidden parts

    const std::optional<HtmlTag>& InlineTag(InlineRole role) const { return Inline[static_cast<size_t>(role)]; }
    const std::optional<HtmlTag>& BlockTag(BlockRole role) const { return Blocks[static_cast<size_t>(role)]; }
    const std::optional<HtmlTag>& GroupTag(BlockRole role) const { return Groups[static_cast<size_t>(role)]; }

    static const ArticleHtmlStyles& Slob();
    static const ArticleHtmlStyles& StarDict();   // StarDict headword sections
    static const ArticleHtmlStyles& TextLines();  // StarDict plain-text fields
    static const ArticleHtmlStyles& Webster();
    static const ArticleHtmlStyles& Gcide();
    static const ArticleHtmlStyles& WordNet();
    static const ArticleHtmlStyles& Jmdict();  // JMdict and CC-CEDICT
    static const ArticleHtmlStyles& Kanjidic();
    static const ArticleHtmlStyles& Yomitan();
    static const ArticleHtmlStyles& Kaikki();
    static const ArticleHtmlStyles& Xdxf();
    static const ArticleHtmlStyles& Dsl();
};

}  // namespace Lexiwand::Core::Dictionaries::Engine
