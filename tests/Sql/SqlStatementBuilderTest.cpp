/*
 * Checks how SQL statements are put together from fixed text and bound values. The handler
 * replaces each {} with a numbered placeholder and keeps the value apart in its parameter list,
 * and GetCommandText then yields the text once and closes the statement. Texts are cached by shape
 * in a store shared by the whole process. The static_asserts above the tests make the build itself
 * fail if runtime strings become acceptable as SQL.
 */
#include "Platform/Exceptions.h"
#include "Sql/SqlText.h"
#include "Sql/SqliteInterpolatedStringHandler.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <string>
#include <type_traits>

using namespace Lexiwand::Sql;
using Lexiwand::Platform::FormatError;
using Lexiwand::Platform::InvalidOperation;

// Runtime text can never stand where SQL text goes, nor pass as a value.
static_assert(!std::is_constructible_v<SqlLiteral, const char*>);
static_assert(!std::is_constructible_v<SqlText, const char*>);
static_assert(!std::is_constructible_v<SqlText, std::string>);
static_assert(!std::is_constructible_v<SqlText, QString>);
// Text has to be bound as a QString, so a character pointer cannot be mistaken for a value. long
// and double are refused too, where an implicit conversion might change the number.
static_assert(!SqlBindable<const char*>);
static_assert(!SqlBindable<long>);
static_assert(!SqlBindable<double>);
static_assert(SqlBindable<int> && SqlBindable<QString> && SqlBindable<std::optional<QString>>);
static_assert(SqlBindable<DateTime> && SqlBindable<QUuid>);

namespace {
// Takes the statement by value because reading the text uses it up. Callers that also check names
// or values must do so before they move the statement in.
QString TextOf(SqliteInterpolatedStringHandler statement) { return statement.GetCommandText().ToString(); }

QStringList NamesOf(const SqliteInterpolatedStringHandler& statement) {
    QStringList names;
    for (const auto& p : statement.Parameters()) names << p.Name;
    return names;
}
}  // namespace

TEST(SqlStatementBuilder, NumbersPlaceholdersInValueOrder) {
    SqliteInterpolatedStringHandler one{"DELETE FROM Resources WHERE CardId = {}", 7};
    EXPECT_EQ(NamesOf(one), QStringList{QStringLiteral("$1")});
    // Integer() gives a pointer that is null when the value is of another kind, so this check has
    // to come before the dereference.
    ASSERT_NE(one.Parameters()[0].Value.Integer(), nullptr);
    EXPECT_EQ(*one.Parameters()[0].Value.Integer(), 7);
    EXPECT_EQ(TextOf(std::move(one)), QStringLiteral("DELETE FROM Resources WHERE CardId = $1"));

    const DateTime at = DateTime::FromParts(2024, 1, 2, 3, 4, 5);
    EXPECT_EQ(TextOf({"UPDATE T SET A = {} WHERE B = {};", at, 3}), QStringLiteral("UPDATE T SET A = $1 WHERE B = $2;"));

    SqliteInterpolatedStringHandler ten{"VALUES ({}, {}, {}, {}, {}, {}, {}, {}, {}, {})", 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // Ten values cross from one digit to two. mid(8) leaves the last two names, $9 and $10.
    EXPECT_EQ(NamesOf(ten).mid(8), (QStringList{QStringLiteral("$9"), QStringLiteral("$10")}));
    EXPECT_EQ(TextOf(std::move(ten)), QStringLiteral("VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10)"));
}

TEST(SqlStatementBuilder, StatementWithoutValuesIsItsLiteral) {
    SqliteInterpolatedStringHandler statement(SqlLiteral("SELECT * FROM Cards"));
    EXPECT_TRUE(statement.Parameters().empty());
    EXPECT_EQ(statement.GetCommandText().ToString(), QStringLiteral("SELECT * FROM Cards"));
}

TEST(SqlStatementBuilder, CachesOneTextPerShape) {
    // Other tests in the same process fill the cache too, so only the growth from here on is
    // checked.
    const auto before = SqliteInterpolatedStringHandler::CachedShapeCount();
    SqliteInterpolatedStringHandler first{"INSERT INTO CacheProbe (A, B) VALUES ({}, {})", 1, QStringLiteral("x")};
    SqliteInterpolatedStringHandler second{"INSERT INTO CacheProbe (A, B) VALUES ({}, {})", 2, QStringLiteral("y")};
    const SqlText a = first.GetCommandText();
    const SqlText b = second.GetCommandText();
    EXPECT_EQ(SqliteInterpolatedStringHandler::CachedShapeCount(), before + 1);
    // Equal addresses prove that the buffer is shared, which equal texts would not. The values
    // stay with their own statement, as the next two checks show.
    EXPECT_EQ(a.Utf8().data(), b.Utf8().data()) << "the second statement reuses the cached text";
    EXPECT_EQ(*first.Parameters()[1].Value.Text(), QStringLiteral("x"));
    EXPECT_EQ(*second.Parameters()[1].Value.Text(), QStringLiteral("y"));

    // The same literal parts with the values at other places make another shape.
    EXPECT_EQ(TextOf({"SELECT {}{} AS ShapeProbe", 1, 2}), QStringLiteral("SELECT $1$2 AS ShapeProbe"));
    EXPECT_EQ(TextOf({"SELECT {} AS ShapeProbe{}", 1, 2}), QStringLiteral("SELECT $1 AS ShapeProbe$2"));
    EXPECT_EQ(SqliteInterpolatedStringHandler::CachedShapeCount(), before + 3);
}

TEST(SqlStatementBuilder, PartByPartBuildingMatchesTheFormatForm) {
    // The second argument is the number of values that may be added. The first may exceed the ten
    // characters of literal text appended here.
    SqliteInterpolatedStringHandler statement(30, 2);
    statement.AppendLiteral("SELECT ");
    statement.AppendFormatted(1);
    statement.AppendLiteral(" + ");
    statement.AppendFormatted(2);
    EXPECT_EQ(statement.GetCommandText().ToString(), QStringLiteral("SELECT $1 + $2"));
}

TEST(SqlStatementBuilder, RefusesMisuse) {
    // Room for one value was announced, so the second is refused when it is added and not when the
    // text is built.
    SqliteInterpolatedStringHandler tooMany(10, 1);
    tooMany.AppendFormatted(1);
    EXPECT_THROW(tooMany.AppendFormatted(2), InvalidOperation);

    SqliteInterpolatedStringHandler used{"SELECT {}", 1};
    // The first call ends the statement: it can be neither read again nor extended.
    used.GetCommandText();
    EXPECT_THROW(used.GetCommandText(), InvalidOperation);
    EXPECT_THROW(used.AppendLiteral(" x"), InvalidOperation);
}

TEST(SqlStatementBuilder, PlaceholderOfSixDigitsCannotBeFormatted) {
    constexpr int count = 100'000;
    SqliteInterpolatedStringHandler statement(0, count);
    // The last placeholder would be $100000, the first with six digits. Adding the values still
    // works; the error comes only when the text is built.
    for (int i = 0; i < count; ++i) statement.AppendFormatted(i);
    try {
        statement.GetCommandText();
        FAIL() << "expected a failure";
    } catch (const FormatError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Could not format parameter placeholder."));
    }
}

TEST(SqlText, WritesIntegerListsAsDecimalDigits) {
    // These numbers become part of the SQL text and are not bound, which an int allows because it
    // can yield only digits and a minus sign. The list covers a negative number and the largest
    // int.
    const int ids[] = {3, -1, 2147483647};
    EXPECT_EQ(SqlText::FromIntegerList("DELETE FROM Cards WHERE Id IN (", ids, ");").ToString(),
              QStringLiteral("DELETE FROM Cards WHERE Id IN (3,-1,2147483647);"));
}
