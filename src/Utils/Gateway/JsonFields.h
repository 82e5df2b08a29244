#pragma once
// Tolerant readers of JSON fields for records the program stores or receives: a missing, null or
// mistyped field gives the caller's default instead of an error.

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>

namespace Lexiwand::Utils::Gateway::JsonFields {

std::optional<QString> OptionalString(const nlohmann::json& object, const char* key);
QString String(const nlohmann::json& object, const char* key);  // "" when absent
bool Bool(const nlohmann::json& object, const char* key);        // false when absent
double Double(const nlohmann::json& object, const char* key);    // 0 when absent
// 0 when absent; numbers outside the 32-bit range are clamped, fractions truncated.
int32_t Int32(const nlohmann::json& object, const char* key);

inline std::string Utf8(const QString& text) { return text.toStdString(); }

}  // namespace Lexiwand::Utils::Gateway::JsonFields
