#pragma once
// A statement written as one literal with "{}" where each value stands, checked at compile time:
// the text must be constant and hold exactly one "{}" per value. Every "{}" marks a value; other
// braces are kept as written.

#include "Sql/SqlLiteral.h"

#include <cstddef>
#include <string_view>

namespace Lexiwand::Sql {

template <typename... Args>
class SqlFormatString {
public:
    template <std::size_t N>
    consteval SqlFormatString(const char (&text)[N]) : m_text(SqlLiteral(text).Text()) {
        if (CountHoles(m_text) != sizeof...(Args)) throw "the number of {} holes differs from the number of values";
    }

    constexpr std::string_view Text() const { return m_text; }
    // The literal parts, in order: sizeof...(Args) + 1 of them, any of which may be empty.
    template <typename Fn>
    constexpr void ForEachPart(Fn&& fn) const {
        std::string_view rest = m_text;
        for (std::size_t hole; (hole = rest.find("{}")) != std::string_view::npos; rest.remove_prefix(hole + 2))
            fn(SqlLiteral(rest.substr(0, hole), SqlLiteral::FromCheckedConstant{}));
        fn(SqlLiteral(rest, SqlLiteral::FromCheckedConstant{}));
    }

private:
    static constexpr std::size_t CountHoles(std::string_view text) {
        std::size_t count = 0;
        for (std::size_t at = text.find("{}"); at != std::string_view::npos; at = text.find("{}", at + 2)) ++count;
        return count;
    }

    std::string_view m_text;
};

}  // namespace Lexiwand::Sql
