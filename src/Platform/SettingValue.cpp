/*
 * Looks up composite members, compares setting values by content and names their kinds.
 */
#include "Platform/SettingValue.h"

namespace Lexiwand::Platform {

const SettingScalar* CompositeValue::Find(const QString& key) const {
    const auto it = m_members.find(key);
    return it == m_members.end() ? nullptr : &it->second;
}

bool SameContent(const SettingValue& a, const SettingValue& b) {
    if (a.index() != b.index()) return false;
    // The variant's own equality would compare pointers, so two separate composites with equal
    // members would differ.
    if (const auto* left = std::get_if<CompositePtr>(&a)) {
        const auto& right = std::get<CompositePtr>(b);
        if (!*left || !right) return !*left && !right;
        return **left == *right;
    }
    return a == b;
}

QString KindName(const SettingValue& value) {
    // Indexed by the variant's position: keep this order in step with SettingValue's alternatives.
    static const char* const kNames[] = {"Int32", "Double", "Boolean", "String", "Composite"};
    return QString::fromLatin1(kNames[value.index()]);
}

}  // namespace Lexiwand::Platform
