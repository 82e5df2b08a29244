#pragma once
// The structured answer of a reader for one word: sections of every entry that matched, in the
// reader's order. Built by one reader inside one lookup, then only read; it holds no reference to
// the reader or its files, so it may be kept and rendered later on any thread.

#include "Core/Dictionaries/Engine/ArticleSection.h"

#include <vector>

namespace Lexiwand::Core::Dictionaries::Engine {

class Article {
public:
    std::vector<ArticleSection> Sections;
};

}  // namespace Lexiwand::Core::Dictionaries::Engine
