#pragma once
// The element and CSS class a style set gives one article role.

#include "Core/Dictionaries/Engine/ArticleRoles.h"

#include <QString>

#include <optional>

namespace Lexiwand::Core::Dictionaries::Engine {

class HtmlTag {
public:
    QString Tag;
    std::optional<QString> Class;
    IndentAs Indent = IndentAs::Ignore;

    friend bool operator==(const HtmlTag&, const HtmlTag&) = default;
};

}  // namespace Lexiwand::Core::Dictionaries::Engine
