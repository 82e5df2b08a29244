/*
 * Looks a key up in a parsed JSON object and converts the value only when its type already
 * matches, so the string "5" read through Double gives 0 instead of being parsed. All readers go
 * through Field, directly or by way of OptionalString, and test its pointer before they convert
 * anything. No state is kept between calls.
 */
#include "Utils/Gateway/JsonFields.h"

#include <cmath>
#include <limits>

namespace Lexiwand::Utils::Gateway::JsonFields {

namespace {
// The result points into `object`, so it holds only while that object lives unchanged.
const nlohmann::json* Field(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}
}  // namespace

std::optional<QString> OptionalString(const nlohmann::json& object, const char* key) {
    const auto* field = Field(object, key);
    if (!field || !field->is_string()) return std::nullopt;
    return QString::fromStdString(field->get_ref<const std::string&>());
}

QString String(const nlohmann::json& object, const char* key) { return OptionalString(object, key).value_or(QString()); }

bool Bool(const nlohmann::json& object, const char* key) {
    const auto* field = Field(object, key);
    return field && field->is_boolean() && field->get<bool>();
}

double Double(const nlohmann::json& object, const char* key) {
    const auto* field = Field(object, key);
    return field && field->is_number() ? field->get<double>() : 0.0;
}

int32_t Int32(const nlohmann::json& object, const char* key) {
    const auto* field = Field(object, key);
    if (!field || !field->is_number()) return 0;
    if (field->is_number_integer()) {
        if (field->is_number_unsigned()) {
            // Compared as unsigned: read as int64_t, a value of 2^63 or more would turn negative
            // and clamp to the minimum.
            const auto value = field->get<uint64_t>();
            return value > uint64_t(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                          : int32_t(value);
        }
        const auto value = field->get<int64_t>();
        if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
        if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
        return int32_t(value);
    }
    // Truncates toward zero, so -2.9 gives -2. NaN fails both range tests below and must be caught
    // before the cast, which would be undefined for it.
    const double value = std::trunc(field->get<double>());
    if (std::isnan(value)) return 0;
    if (value >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (value <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

}  // namespace Lexiwand::Utils::Gateway::JsonFields
