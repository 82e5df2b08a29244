/*
 * Builds the texts that own their characters: the string sits behind a shared_ptr, so every copy
 * of such a SqlText views the same unchanging buffer.
 */
#include "Sql/SqlText.h"

#include <charconv>

namespace Lexiwand::Sql {

// m_owned is declared before m_view and so is set first; the view needs the string in place.
SqlText::SqlText(std::string text, Owned)
    : m_owned(std::make_shared<const std::string>(std::move(text))), m_view(*m_owned) {}

SqlText SqlText::FromIntegerList(SqlLiteral prefix, std::span<const int> values, SqlLiteral suffix) {
    std::string text;
    // Twelve bytes fit the longest int, -2147483648 (11 characters), and a comma.
    text.reserve(prefix.Length() + suffix.Length() + values.size() * 12);
    text.append(prefix.Text());
    char digits[16];
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0) text.push_back(',');
        const auto end = std::to_chars(digits, digits + sizeof digits, values[i]).ptr;
        text.append(digits, end);
    }
    text.append(suffix.Text());
    return SqlText(std::move(text), Owned{});
}

SqlText SqlText::FromShippedScript(const QString& script) { return SqlText(script.toStdString(), Owned{}); }

}  // namespace Lexiwand::Sql
