#pragma once
// The statement builder: SQL written as literal parts with values between them becomes a command
// text with the placeholders $1, $2, … in value order, plus one bound parameter per value. No value
// is ever pasted into the text, and the literal parts can only be literals (SqlLiteral).
//
//   SqliteInterpolatedStringHandler statement{"UPDATE Cards SET UpdatedAt = {} WHERE Id = {}", now, id};
//   // text "UPDATE Cards SET UpdatedAt = $1 WHERE Id = $2", parameters $1 = now, $2 = id
//
// The texts are cached process-wide by the statement's shape (its literal parts and where the
// values stand), so a shape's text is assembled once. A builder serves exactly one statement:
// after GetCommandText or GetCommand it throws InvalidOperation.

#include "Sql/SqlFormatString.h"
#include "Sql/SqlLiteral.h"
#include "Sql/SqlText.h"
#include "Sql/SqlValue.h"

#include <string>
#include <type_traits>
#include <vector>

namespace Lexiwand::Sql {

class SqliteCommand;
class SqliteConnection;

class SqliteInterpolatedStringHandler {
public:
    // For callers that append part by part: `literalLength` is the total length of the literal
    // parts, `valueCount` the number of values that will be appended.
    SqliteInterpolatedStringHandler(int literalLength, int valueCount);
    // A statement without values.
    explicit SqliteInterpolatedStringHandler(SqlLiteral statement);
    // A statement with one "{}" per value, in order; checked at compile time.
    template <SqlBindable First, SqlBindable... Rest>
    SqliteInterpolatedStringHandler(SqlFormatString<std::type_identity_t<First>, std::type_identity_t<Rest>...> format,
                                    const First& first, const Rest&... rest)
        : SqliteInterpolatedStringHandler(int(format.Text().size()), int(1 + sizeof...(Rest))) {
        const SqlValue values[] = {SqlValue(first), SqlValue(rest)...};
        std::size_t next = 0;
        format.ForEachPart([&](SqlLiteral part) {
            AppendLiteral(part);
            if (next < std::size(values)) AppendFormatted(values[next++]);
        });
    }

    // Appends the next literal part; an empty one changes nothing.
    void AppendLiteral(SqlLiteral literal);
    // Appends the next value as parameter "$n" and its placeholder. Throws InvalidOperation when
    // more values come than were declared.
    void AppendFormatted(SqlValue value);

    // The command text of this statement's shape.
    SqlText GetCommandText();
    // A command on `connection` (open or closed) with the text and the parameters in order.
    SqliteCommand GetCommand(SqliteConnection& connection);
    const std::vector<SqliteParameter>& Parameters() const { return m_parameters; }

    // Number of statement shapes whose text the process has cached.
    static std::size_t CachedShapeCount();

private:
    void ThrowIfConsumed() const;
    SqlText TakeCommandText();

    // The literal parts, with a NUL byte where each value stands: the statement's shape.
    std::string m_shape;
    std::vector<SqliteParameter> m_parameters;
    int m_valueCount;
    int m_textLength = 0;
    bool m_consumed = false;
};

}  // namespace Lexiwand::Sql
