/*
 * Works in two layers: the functions that take a container name open the local container of that
 * name and forward to the overloads that take a container, which do the reading and writing. No
 * value is cached here, so a load asks the container again each time.
 */
#include "Core/Settings/GlobalSettings.h"

#include "Core/Settings/DefaultSettings.h"

namespace Lexiwand::Core::Settings {

using Platform::SettingsContainer;
using Platform::SettingValue;

std::optional<SettingValue> GlobalSettings::LoadSettingFromContainerStorage(const QString& containerName,
                                                                            const QString& key) {
    // Tested before the container is opened, so an empty name never reaches
    // SettingsContainer::Local.
    if (containerName.isEmpty() || key.isEmpty()) return std::nullopt;
    return LoadSettingFromContainerStorage(SettingsContainer::Local(containerName), key);
}

void GlobalSettings::SaveSettingToContainerStorage(const QString& containerName, const QString& key,
                                                   const SettingValue& value) {
    if (containerName.isEmpty() || key.isEmpty()) return;
    SaveSettingToContainerStorage(SettingsContainer::Local(containerName), key, value);
}

void GlobalSettings::RemoveSettingFromContainerStorage(const QString& containerName, const QString& key) {
    if (containerName.isEmpty() || key.isEmpty()) return;
    RemoveSettingFromContainerStorage(SettingsContainer::Local(containerName), key);
}

std::optional<SettingValue> GlobalSettings::LoadSettingFromContainerStorage(const SettingsContainer& container,
                                                                            const QString& key) {
    if (key.isEmpty()) return std::nullopt;
    if (auto stored = container.TryGetValue(key)) return stored;
    // The default is returned but not written, so the key stays absent from the container and a
    // default changed later still takes effect for it.
    return DefaultSettings::TryGetValue(key);
}

void GlobalSettings::SaveSettingToContainerStorage(SettingsContainer& container, const QString& key,
                                                   const SettingValue& value) {
    if (key.isEmpty()) return;
    container.SetValue(key, value);
}

void GlobalSettings::RemoveSettingFromContainerStorage(SettingsContainer& container, const QString& key) {
    if (key.isEmpty()) return;
    container.Remove(key);
}

}  // namespace Lexiwand::Core::Settings
