#pragma once
// The values a settings container stores: 32-bit integers, doubles, booleans, UTF-16 strings and
// composites (a small string-keyed map of those scalars, stored and loaded as one unit).

#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <variant>

namespace Lexiwand::Platform {

using SettingScalar = std::variant<int32_t, double, bool, QString>;

class CompositeValue {
public:
    CompositeValue() = default;
    CompositeValue(std::initializer_list<std::pair<const QString, SettingScalar>> members) : m_members(members) {}

    void Insert(const QString& key, SettingScalar value) { m_members.insert_or_assign(key, std::move(value)); }
    bool Contains(const QString& key) const { return m_members.count(key) != 0; }
    // The member, or null when the composite does not hold the key.
    const SettingScalar* Find(const QString& key) const;
    bool IsEmpty() const { return m_members.empty(); }
    const std::map<QString, SettingScalar>& Members() const { return m_members; }

    // Member-by-member equality (kinds and values).
    bool operator==(const CompositeValue& other) const = default;

private:
    std::map<QString, SettingScalar> m_members;
};

// Composites travel as shared immutable objects: a reader may keep one while another thread stores a
// new one, and code that cares whether a composite is "the same object" compares the pointers.
using CompositePtr = std::shared_ptr<const CompositeValue>;

// One stored value. A null CompositePtr is not a value: storing it removes the key.
using SettingValue = std::variant<int32_t, double, bool, QString, CompositePtr>;

// Equality of stored content: same kind and value; composites compared member by member (an
// absent composite equals only an absent one). Doubles compare as numbers, so NaN never equals.
bool SameContent(const SettingValue& a, const SettingValue& b);

// The kind's name as written in the settings file: "Int32", "Double", "Boolean", "String",
// "Composite".
QString KindName(const SettingValue& value);

// Typed access: the value when it holds a T, otherwise nothing.
template <typename T>
std::optional<T> ValueAs(const std::optional<SettingValue>& value) {
    if (value)
        if (const T* typed = std::get_if<T>(&*value)) return *typed;
    return std::nullopt;
}
template <typename T>
std::optional<T> ScalarAs(const SettingScalar* value) {
    if (value)
        if (const T* typed = std::get_if<T>(value)) return *typed;
    return std::nullopt;
}

}  // namespace Lexiwand::Platform
