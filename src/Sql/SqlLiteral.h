#pragma once
// A piece of SQL text that was written into the program's source as a string literal. Its only
// public constructor is consteval, so text read or built at run time can never become SQL: values
// go through parameters instead. This is the layer's defence against SQL injection.

#include <cstddef>
#include <string_view>

namespace Lexiwand::Sql {

template <typename... Args>
class SqlFormatString;

class SqlLiteral {
public:
    // Accepts only constant text (a literal); an embedded NUL is refused at compile time.
    template <std::size_t N>
    consteval SqlLiteral(const char (&text)[N]) : m_text(text, N - 1) {
        for (char c : m_text)
            if (c == '\0') throw "SQL text must not contain NUL characters";
    }

    constexpr std::string_view Text() const { return m_text; }
    constexpr std::size_t Length() const { return m_text.size(); }

private:
    template <typename... Args>
    friend class SqlFormatString;
    // For the segments of a format string, which was itself checked to be constant.
    struct FromCheckedConstant {};
    constexpr SqlLiteral(std::string_view text, FromCheckedConstant) : m_text(text) {}

    std::string_view m_text;
};

}  // namespace Lexiwand::Sql
