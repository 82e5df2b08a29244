#pragma once
// Crash events waiting to be sent, one JSON file per event in a folder private to the user
// ("<ms since 1970>-<sequence>-<event id>.json", so names sort oldest first). A file appears
// complete or not at all (written to a ".tmp" sibling, then renamed). Thread-safe; several
// processes may share the folder.

#include <QString>
#include <QStringList>
#include <mutex>

namespace Lexiwand::Utils::CrashReporting {

class CrashEventQueue {
public:
    // At most `capacity` events are kept; the oldest go first.
    explicit CrashEventQueue(QString folder, int capacity = 30);

    // Stores one event. Throws IoError (naming the file) when the folder or file cannot be written.
    void Enqueue(const QString& eventId, const QByteArray& payload);
    // File names of the stored events, oldest first.
    QStringList Pending() const;
    // The payload of a stored event; empty when it is gone or unreadable.
    QByteArray Read(const QString& name) const;
    // Deletes a stored event; a missing one is no error.
    void Remove(const QString& name);

    const QString& Folder() const { return m_folder; }
    // The event id inside a stored event's file name.
    static QString EventIdOf(const QString& name);

private:
    QString m_folder;
    int m_capacity;
    std::mutex m_mutex;
};

}  // namespace Lexiwand::Utils::CrashReporting
