/*
 * Decides whether a model folder's files are the expected ones without hashing gigabytes each
 * time. Verify compares each file with its entry in the stamp, hashes it only when the entry does
 * not match, and stores a new entry once the digest is right. Record writes the same kind of entry
 * from a digest the caller already has, without reading the file's content.
 */
#include "Utils/TranslateGemma/ModelVerification.h"

#include "Helpers/AtomicFile.h"
#include "Platform/Exceptions.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <mutex>

#include <sys/stat.h>

namespace Lexiwand::Utils::TranslateGemma {

namespace {
std::mutex g_stampMutex;  // one writer at a time per process

QString StampPath(const QString& folder) { return QDir(folder).filePath(QString::fromLatin1(ModelVerification::kStampFile)); }

// A missing, unreadable or malformed stamp gives an empty object: Verify then hashes every file,
// and WriteEntry starts a new stamp.
QJsonObject ReadStamp(const QString& folder) {
    QFile file(StampPath(folder));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.read(1 << 20)).object();
}

// Size and modification time can be set back after an edit (`touch -d`); the inode and the status
// change time cannot be chosen from user space, so a file edited or replaced since its record no
// longer matches it.
QJsonObject Entry(const QFileInfo& info, const QByteArray& digest) {
    struct stat st {};
    const QByteArray path = QFile::encodeName(info.filePath());
    if (::stat(path.constData(), &st) != 0) st = {};
    // The inode is text because a double holds whole numbers exactly only up to 2^53. The
    // nanoseconds in "Changed" are not padded, so that text serves for equality, not for ordering.
    return {{QStringLiteral("Size"), static_cast<double>(info.size())},
            {QStringLiteral("Modified"), static_cast<double>(info.lastModified().toMSecsSinceEpoch())},
            {QStringLiteral("Inode"), QString::number(qulonglong(st.st_ino))},
            {QStringLiteral("Changed"), QStringLiteral("%1.%2").arg(qlonglong(st.st_ctim.tv_sec)).arg(qlonglong(st.st_ctim.tv_nsec))},
            {QStringLiteral("Sha256"), QString::fromLatin1(digest.toHex())}};
}

void WriteEntry(const QString& folder, const QString& fileName, const QJsonObject& entry) {
    // The lock spans reading, inserting and writing; otherwise two threads that read the same old
    // stamp would each write back a copy without the other's entry.
    std::lock_guard lock(g_stampMutex);
    QJsonObject stamp = ReadStamp(folder);
    stamp.insert(fileName, entry);
    Helpers::AtomicFile::WriteSynced(StampPath(folder), QJsonDocument(stamp).toJson(QJsonDocument::Compact));
}
}  // namespace

QByteArray ModelVerification::Sha256Of(const QString& path, const Platform::CancellationToken& token) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw Platform::FileNotFound(QStringLiteral("Cannot read %1").arg(path));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray block(4 << 20, Qt::Uninitialized);
    for (qint64 read; (read = file.read(block.data(), block.size())) > 0;) {
        token.ThrowIfCancellationRequested();
        hash.addData(QByteArrayView(block.constData(), read));
    }
    // read gives 0 at the end and -1 on an error, and both end the loop. Without this test a
    // failed read would return the digest of only the part read so far.
    if (file.error() != QFileDevice::NoError) throw Platform::IoError(QStringLiteral("Cannot read %1").arg(path));
    return hash.result();
}

void ModelVerification::Record(const QString& folder, const QString& fileName, const QByteArray& digest) {
    WriteEntry(folder, fileName, Entry(QFileInfo(QDir(folder).filePath(fileName)), digest));
}

void ModelVerification::Verify(const QString& folder, const TranslateGemmaManifest::Files& expected,
                               const Platform::CancellationToken& token) {
    const QJsonObject stamp = ReadStamp(folder);
    for (const auto& [name, want] : expected) {
        const QFileInfo info(QDir(folder).filePath(name));
        if (!info.isFile()) throw Platform::InvalidData(QStringLiteral("The model file %1 is missing").arg(name));
        const QJsonObject recorded = stamp.value(name).toObject();
        // The cheap size test comes before any hashing. A negative configured size switches it off
        // and leaves the digest to decide.
        if (want.Size >= 0 && info.size() != want.Size)
            throw Platform::InvalidData(QStringLiteral("The model file %1 is not the configured one (its size differs)").arg(name));
        // The configured digest is part of the compared entry, so a changed configuration misses
        // the record just as a changed file does, and leads to hashing.
        if (recorded == Entry(info, want.Sha256)) continue;
        const QByteArray digest = Sha256Of(info.filePath(), token);
        if (digest != want.Sha256)
            throw Platform::InvalidData(QStringLiteral("The model file %1 is not the configured one (its SHA-256 differs)").arg(name));
        Record(folder, name, digest);
    }
}

}  // namespace Lexiwand::Utils::TranslateGemma
