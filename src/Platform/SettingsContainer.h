#pragma once
// A named container of local application settings, kept in one JSON file (format: docs/settings-file.md).
// Every value carries its kind, so a reader can tell an integer from a double or a string.
//
// Threads: every operation is safe from any thread. Reads come from an in-memory copy loaded on
// first use; values written by another process are seen only after this process writes.
// Writes: each one re-reads the file under an exclusive lock on "<file>.lock" (so two processes
// never lose each other's keys), applies the change and replaces the file atomically.
// Failures: I/O errors of the file are thrown (IoError, AccessDenied). A file that is not valid
// JSON is moved aside to "<file>.corrupt", reported, and the container starts empty; entries whose
// kind this program does not know are invisible but kept in the file.

#include "Platform/FileSystem.h"
#include "Platform/SettingValue.h"

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <mutex>
#include <optional>

namespace Lexiwand::Platform {

class SettingsContainer {
public:
    explicit SettingsContainer(QString filePath, FileSystem& fileSystem = FileSystem::Default());
    SettingsContainer(const SettingsContainer&) = delete;
    SettingsContainer& operator=(const SettingsContainer&) = delete;

    // The process-wide container `name`, stored as <local data>/Settings/<name>.json; created on
    // first use and alive until the process ends. Throws ArgumentError unless the name is a plain
    // file-name segment (letters, digits, '-', '_', '.'; not starting with '.').
    static SettingsContainer& Local(const QString& name);

    const QString& FilePath() const { return m_filePath; }
    // The file exists (something was stored at some time).
    bool Exists() const;

    std::optional<SettingValue> TryGetValue(const QString& key) const;
    bool Contains(const QString& key) const { return TryGetValue(key).has_value(); }
    QStringList Keys() const;

    // Stores `value` under `key`, creating the file. Writes nothing and returns false when the key
    // already holds an equal value (SameContent). A null composite removes the key.
    bool SetValue(const QString& key, const SettingValue& value);
    // Removes the key; returns false when it was not stored.
    bool Remove(const QString& key);

private:
    // Re-reads the file into m_values/m_unreadable. Caller holds m_mutex.
    void LoadLocked() const;
    void EnsureLoadedLocked() const;
    // Re-reads under the file lock, lets `change` edit the values, and writes the file when it
    // reports a change.
    template <typename Change>
    bool Update(Change&& change);
    void WriteLocked();

    QString m_filePath;
    FileSystem& m_fileSystem;
    mutable std::mutex m_mutex;
    mutable bool m_loaded = false;
    mutable QHash<QString, SettingValue> m_values;
    // Entries this program cannot read, written back as they were.
    mutable QJsonObject m_unreadable;
};

}  // namespace Lexiwand::Platform
