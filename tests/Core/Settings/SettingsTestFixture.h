#pragma once
// A settings store on a private file, with the events it raised and the writes it made.

#include "Core/Settings/SettingsController.h"
#include "OCR/Models/OcrLanguageHelper.h"
#include "Platform/SettingsContainer.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <memory>
#include <mutex>

namespace Lexiwand::Testing {

// Counts the settings files written.
struct CountingFileSystem : Platform::FileSystemWrapper {
    CountingFileSystem() : FileSystemWrapper(Platform::FileSystem::Default()) {}
    void Replace(const QString& from, const QString& to) override {
        ++writes;
        FileSystemWrapper::Replace(from, to);
    }
    std::atomic<int> writes = 0;
};

class SettingsTest : public ::testing::Test {
protected:
    SettingsTest() { Restart(); }

    // A new container and settings object on the same file, as after a restart of the program.
    void Restart() {
        subscription.Reset();
        settings.reset();
        TakeEvents();
        container = std::make_unique<Platform::SettingsContainer>(path, fileSystem);
        settings = std::make_unique<Core::Settings::SettingsController>(
            *container, OCR::Models::OcrLanguageHelper::GetAllAvailableOcrLanguages());
        subscription = settings->PropertyChanged().Subscribe([this](const QString& name) {
            std::lock_guard lock(eventsMutex);
            events << name;
        });
    }
    // Stores a value as an earlier run of the program left it, then restarts.
    void Seed(const QString& key, const Platform::SettingValue& value) {
        container->SetValue(key, value);
        Restart();
    }
    std::optional<Platform::SettingValue> Stored(const QString& key) const {
        return Platform::SettingsContainer(path).TryGetValue(key);
    }
    QStringList TakeEvents() {
        std::lock_guard lock(eventsMutex);
        return std::exchange(events, {});
    }

    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("Settings/ApplicationSettings.json"));
    CountingFileSystem fileSystem;
    std::unique_ptr<Platform::SettingsContainer> container;
    std::unique_ptr<Core::Settings::SettingsController> settings;
    Platform::Event<QString>::Subscription subscription;
    std::mutex eventsMutex;
    QStringList events;
};

inline Platform::CompositePtr Composite(std::initializer_list<std::pair<const QString, Platform::SettingScalar>> members) {
    return std::make_shared<const Platform::CompositeValue>(members);
}

}  // namespace Lexiwand::Testing
