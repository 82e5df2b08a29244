#pragma once
// Reads, writes and removes one value of a named settings container, falling back to the
// built-in defaults. Thread-safe; failures of the container (I/O) propagate to the caller.

#include "Platform/SettingValue.h"
#include "Platform/SettingsContainer.h"

#include <QString>
#include <optional>

namespace Lexiwand::Core::Settings {

class GlobalSettings {
public:
    // The container that holds every setting of the program.
    static QString ApplicationSettings() { return QStringLiteral("ApplicationSettings"); }

    // The stored value when the container holds the key; otherwise the key's default; otherwise
    // nothing. Nothing, too, for an empty container name or key.
    static std::optional<Platform::SettingValue> LoadSettingFromContainerStorage(const QString& containerName,
                                                                                 const QString& key);
    // Stores the value (creating the container) unless an equal value is already stored. Does
    // nothing for an empty name or key.
    static void SaveSettingToContainerStorage(const QString& containerName, const QString& key,
                                              const Platform::SettingValue& value);
    // Removes the key when it is stored.
    static void RemoveSettingFromContainerStorage(const QString& containerName, const QString& key);

    // The same operations on a given container (the named ones use SettingsContainer::Local).
    static std::optional<Platform::SettingValue> LoadSettingFromContainerStorage(
        const Platform::SettingsContainer& container, const QString& key);
    static void SaveSettingToContainerStorage(Platform::SettingsContainer& container, const QString& key,
                                              const Platform::SettingValue& value);
    static void RemoveSettingFromContainerStorage(Platform::SettingsContainer& container, const QString& key);
};

}  // namespace Lexiwand::Core::Settings
