#pragma once
// A value bound to a statement parameter. Only the kinds the word database stores are accepted,
// each in its stored form: integers as INTEGER, texts as TEXT, date-times and GUIDs as their
// text forms, an absent text (std::nullopt) or nullptr as NULL. Any other type, including a
// C string, does not compile, so a caller cannot mistake SQL text for a value.

#include "Sql/DateTime.h"

#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <variant>

namespace Lexiwand::Sql {

class SqlValue {
public:
    SqlValue() = default;  // NULL
    SqlValue(std::nullptr_t) {}
    SqlValue(std::nullopt_t) {}
    SqlValue(int value) : m_value(int64_t(value)) {}
    // A 64-bit integer, spelled out so that a long never binds by accident.
    static SqlValue FromInt64(int64_t value) {
        SqlValue result;
        result.m_value = value;
        return result;
    }
    // Always TEXT, even for a null QString: absence is spelled std::optional.
    SqlValue(const QString& value) : m_value(value) {}
    SqlValue(QString&& value) : m_value(std::move(value)) {}
    SqlValue(const std::optional<QString>& value) {
        if (value) m_value = *value;
    }
    SqlValue(const DateTime& value) : m_value(value.ToSqlText()) {}
    SqlValue(const QUuid& value);
    template <typename T>
    SqlValue(const T&) = delete;

    bool IsNull() const { return std::holds_alternative<std::monostate>(m_value); }
    const int64_t* Integer() const { return std::get_if<int64_t>(&m_value); }
    const QString* Text() const { return std::get_if<QString>(&m_value); }

    friend bool operator==(const SqlValue&, const SqlValue&) = default;

private:
    std::variant<std::monostate, int64_t, QString> m_value;
};

template <typename T>
concept SqlBindable = requires(const T& value) { SqlValue(value); };

// A named parameter of a command ("$1", "$2", …).
struct SqliteParameter {
    QString Name;
    SqlValue Value;
};

}  // namespace Lexiwand::Sql
