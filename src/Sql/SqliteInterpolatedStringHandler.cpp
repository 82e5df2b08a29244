/*
 * Collects literal parts and values into a shape string and a parameter list, then exchanges the
 * shape for a command text from a process-wide cache. Appending also adds up the length of the
 * final text, which is used only when the shape is not cached yet. The cache does its own locking,
 * while a builder has none. Taking the text marks the builder as used, and the public append and
 * take calls check that mark first.
 */
#include "Sql/SqliteInterpolatedStringHandler.h"

#include "Platform/Exceptions.h"
#include "Sql/SqliteCommand.h"

#include <array>
#include <charconv>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <unordered_map>

namespace Lexiwand::Sql {

namespace {
// Literal parts must not contain this byte, because BuildCommandText turns each one into a
// placeholder.
constexpr char kHole = '\0';

// Divides by ten until one digit is left: 123 becomes 12, then 1, which gives 3. Zero counts as
// one digit.
int DecimalDigits(int value) {
    int digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

// `number` starts at 1, since it indexes the prepared names at `number - 1`. Names from "$10" on
// are formatted on each call.
QString ParameterName(int number) {
    static const std::array<QString, 9> prepared = [] {
        std::array<QString, 9> names;
        for (int i = 0; i < 9; ++i) names[i] = QStringLiteral("$%1").arg(i + 1);
        return names;
    }();
    return number <= 9 ? prepared[number - 1] : QStringLiteral("$%1").arg(number);
}

// Together with std::equal_to<>, `is_transparent` lets the map be searched with a string_view, so
// a lookup needs no temporary std::string.
struct ShapeHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view shape) const { return std::hash<std::string_view>{}(shape); }
};

// Statement shape → command text, for the life of the process. Entries are never removed or
// changed, so views into them stay valid.
class CommandTextCache {
public:
    static CommandTextCache& Instance() {
        static CommandTextCache cache;
        return cache;
    }

    // A miss is a view with a null data pointer. A stored text, even an empty one, has a non-null
    // pointer, so the two can be told apart.
    std::string_view Find(std::string_view shape) const {
        std::shared_lock lock(m_mutex);
        const auto it = m_texts.find(shape);
        return it == m_texts.end() ? std::string_view() : std::string_view(it->second);
    }
    // Two threads may build the same text; the first stored wins.
    std::string_view Add(std::string_view shape, std::string text) {
        std::unique_lock lock(m_mutex);
        // The view refers to the string inside the map node, which stays in place when the table
        // grows.
        return m_texts.try_emplace(std::string(shape), std::move(text)).first->second;
    }
    std::size_t Count() const {
        std::shared_lock lock(m_mutex);
        return m_texts.size();
    }

private:
    CommandTextCache() { m_texts.reserve(10); }
    mutable std::shared_mutex m_mutex;
    std::unordered_map<std::string, std::string, ShapeHash, std::equal_to<>> m_texts;
};

// The shape's literal parts with "$k" for the k-th hole, in one allocation of the counted length.
std::string BuildCommandText(std::string_view shape, int textLength) {
    std::string text;
    text.reserve(std::size_t(textLength));
    int number = 1;
    for (char c : shape) {
        if (c != kHole) {
            text.push_back(c);
            continue;
        }
        // Five digits reach 99999; a longer number makes to_chars report an error instead of
        // writing past the buffer.
        char digits[5];
        const auto [end, error] = std::to_chars(digits, digits + sizeof digits, number++);
        if (error != std::errc()) throw Platform::FormatError(QStringLiteral("Could not format parameter placeholder."));
        text.push_back('$');
        text.append(digits, end);
    }
    return text;
}
}  // namespace

SqliteInterpolatedStringHandler::SqliteInterpolatedStringHandler(int literalLength, int valueCount)
    : m_valueCount(valueCount) {
    m_shape.reserve(std::size_t(literalLength + valueCount));
    m_parameters.reserve(std::size_t(valueCount));
}

SqliteInterpolatedStringHandler::SqliteInterpolatedStringHandler(SqlLiteral statement)
    : SqliteInterpolatedStringHandler(int(statement.Length()), 0) {
    // The delegated constructor declared zero values, so a later AppendFormatted on this builder
    // throws.
    AppendLiteral(statement);
}

void SqliteInterpolatedStringHandler::AppendLiteral(SqlLiteral literal) {
    ThrowIfConsumed();
    m_shape.append(literal.Text());
    m_textLength += int(literal.Length());
}

void SqliteInterpolatedStringHandler::AppendFormatted(SqlValue value) {
    ThrowIfConsumed();
    const int number = int(m_parameters.size()) + 1;
    if (number > m_valueCount)
        throw Platform::InvalidOperation(
            QStringLiteral("The statement declared %1 values; value %2 is one too many.").arg(m_valueCount).arg(number));
    m_parameters.push_back({ParameterName(number), std::move(value)});
    m_shape.push_back(kHole);
    // One for the dollar sign plus the digits: value 9 adds 2, value 10 adds 3. This must match
    // what BuildCommandText writes for the hole.
    m_textLength += 1 + DecimalDigits(number);
}

SqlText SqliteInterpolatedStringHandler::GetCommandText() {
    ThrowIfConsumed();
    return TakeCommandText();
}

SqliteCommand SqliteInterpolatedStringHandler::GetCommand(SqliteConnection& connection) {
    ThrowIfConsumed();
    SqlText text = TakeCommandText();
    return SqliteCommand(connection, std::move(text), std::move(m_parameters));
}

std::size_t SqliteInterpolatedStringHandler::CachedShapeCount() { return CommandTextCache::Instance().Count(); }

void SqliteInterpolatedStringHandler::ThrowIfConsumed() const {
    if (m_consumed) throw Platform::InvalidOperation(QStringLiteral("The statement builder has already been used."));
}

SqlText SqliteInterpolatedStringHandler::TakeCommandText() {
    // Set before the lookup, so the builder counts as used even when building the text throws.
    m_consumed = true;
    auto& cache = CommandTextCache::Instance();
    std::string_view text = cache.Find(m_shape);
    if (text.data() == nullptr) text = cache.Add(m_shape, BuildCommandText(m_shape, m_textLength));
    return SqlText(text, SqlText::Static{});
}

}  // namespace Lexiwand::Sql
