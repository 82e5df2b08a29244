/*
 * Uses the file names in one folder as the queue's index, with no list in memory. Enqueue writes a
 * file and then trims the folder to the capacity; Read and Remove take names as Pending returns
 * them. The mutex covers Enqueue only, so a name from Pending may be gone by the time it is read.
 */
#include "Utils/CrashReporting/CrashEventQueue.h"

#include "Platform/Exceptions.h"
#include "Platform/PackageInfo.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <atomic>

namespace Lexiwand::Utils::CrashReporting {

namespace {
// Shared by all queues in the process; it orders events stored within the same millisecond.
std::atomic<uint32_t> g_sequence{0};

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // A short write counts as a failure, and the flush brings out errors of buffered data before
    // the file is renamed.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush())
        throw Platform::IoError(QStringLiteral("Cannot write the crash event '%1': %2").arg(path, file.errorString()));
    file.close();
}
}  // namespace

CrashEventQueue::CrashEventQueue(QString folder, int capacity) : m_folder(std::move(folder)), m_capacity(capacity) {}

void CrashEventQueue::Enqueue(const QString& eventId, const QByteArray& payload) {
    std::lock_guard lock(m_mutex);
    Platform::PackageInfo::EnsureFolder(m_folder, true);
    // Both numbers are padded to a fixed width, so that sorting by text matches sorting by value.
    // The sequence wraps from 999999 to 0 to stay at six digits.
    const QString name = QStringLiteral("%1-%2-%3.json")
                             .arg(QDateTime::currentMSecsSinceEpoch(), 13, 10, QLatin1Char('0'))
                             .arg(g_sequence.fetch_add(1) % 1000000, 6, 10, QLatin1Char('0'))
                             .arg(eventId);
    const QString path = m_folder + QLatin1Char('/') + name;
    const QString temporary = path + QStringLiteral(".tmp");
    try {
        WriteFile(temporary, payload);
        if (!QFile::rename(temporary, path))
            throw Platform::IoError(QStringLiteral("Cannot store the crash event '%1'.").arg(path));
    } catch (...) {
        QFile::remove(temporary);
        throw;
    }
    QStringList pending = QDir(m_folder).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    // With 32 files and a capacity of 30, indexes 0 and 1 are removed, the two oldest names.
    for (qsizetype i = 0; i + m_capacity < pending.size(); ++i) QFile::remove(m_folder + QLatin1Char('/') + pending[i]);
}

QStringList CrashEventQueue::Pending() const {
    return QDir(m_folder).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
}

QByteArray CrashEventQueue::Read(const QString& name) const {
    QFile file(m_folder + QLatin1Char('/') + name);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

void CrashEventQueue::Remove(const QString& name) { QFile::remove(m_folder + QLatin1Char('/') + name); }

QString CrashEventQueue::EventIdOf(const QString& name) {
    // Takes everything after the second hyphen, so an id with hyphens of its own stays whole:
    // "5-7-ab-c.json" gives "ab-c".
    QString id = name.section(QLatin1Char('-'), 2);
    if (id.endsWith(QLatin1String(".json"))) id.chop(5);
    return id;
}

}  // namespace Lexiwand::Utils::CrashReporting
