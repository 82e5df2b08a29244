#pragma once
// The built-in default of every setting key, including the composite defaults of the two hotkey
// keys. Built once on first use; immutable and safe from any thread.

#include "Platform/SettingValue.h"

#include <QHash>
#include <QString>
#include <optional>

namespace Lexiwand::Core::Settings {

class DefaultSettings {
public:
    static const QHash<QString, Platform::SettingValue>& Values();
    // The default of `key`, or nothing for a key without one (legacy keys, unknown keys).
    static std::optional<Platform::SettingValue> TryGetValue(const QString& key);
};

}  // namespace Lexiwand::Core::Settings
