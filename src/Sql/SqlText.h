#pragma once
// The text of a whole command. It comes from a literal, from the statement builder's cache, from
// a literal prefix and suffix around a list of integers (written as decimal digits, which cannot
// change what the SQL does), or from one of the program's own migration scripts. Nothing else
// can make one, so text from outside the program never reaches SQLite as SQL.

#include "Sql/SqlLiteral.h"

#include <QString>

#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace Lexiwand::Sql {

class SqlText {
public:
    // A literal; constant text only.
    template <std::size_t N>
    consteval SqlText(const char (&text)[N]) : m_view(SqlLiteral(text).Text()) {}
    constexpr SqlText(SqlLiteral literal) : m_view(literal.Text()) {}

    // prefix + the values in decimal joined with "," + suffix, e.g. "… IN (" 1,2,3 ");".
    static SqlText FromIntegerList(SqlLiteral prefix, std::span<const int> values, SqlLiteral suffix);
    // A migration script shipped beside the program. Never for text that came from elsewhere.
    static SqlText FromShippedScript(const QString& script);

    // UTF-8, as SQLite takes it.
    std::string_view Utf8() const { return m_view; }
    QString ToString() const { return QString::fromUtf8(m_view.data(), qsizetype(m_view.size())); }
    bool IsEmpty() const { return m_view.empty(); }

private:
    friend class SqliteInterpolatedStringHandler;
    struct Owned {};
    struct Static {};
    SqlText(std::string text, Owned);
    // Text that lives until the process ends (the statement cache's).
    SqlText(std::string_view text, Static) : m_view(text) {}

    std::shared_ptr<const std::string> m_owned;
    std::string_view m_view;
};

}  // namespace Lexiwand::Sql
