/*
 * Builds the package on a pool thread in one blocking routine that both coroutines share. The
 * collection is first turned into a database in a temporary file, which goes into the archive
 * ahead of the media files; the media map and the archive's closing part come last. Writing to a
 * path wraps that routine in a second stage: the archive grows in a sibling ".part" file, is
 * forced to disk and then takes the target's name. Failures and cancellation both travel as
 * exceptions, so one handler cleans up for either.
 */
#include "AnkiPackage/AnkiFileWriter.h"

#include "AnkiPackage/CollectionFile/CollectionFileHandler.h"
#include "AnkiPackage/CollectionFile/JsonColumns.h"
#include "AnkiPackage/ZipArchiveWriter.h"
#include "Helpers/PackageHelper.h"
#include "Platform/Exceptions.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <unistd.h>

namespace Lexiwand::AnkiPackage {

namespace {

// A new, empty, uniquely named file in the temporary folder, deleted with the object. The "temp_"
// prefix lets the start-up sweep remove what a crashed process left.
std::unique_ptr<QTemporaryFile> CreateTemporaryFile() {
    auto file = std::make_unique<QTemporaryFile>(
        QDir(Helpers::PackageHelper::TemporaryFolderPath()).filePath(QStringLiteral("temp_anki_XXXXXX.anki21")));
    if (!file->open())
        throw Platform::IoError(QStringLiteral("Cannot create a temporary file in '%1': %2")
                                    .arg(Helpers::PackageHelper::TemporaryFolderPath(), file->errorString()));
    // Opening is what creates the file and fixes its unique name. Closing gives up the handle but
    // leaves the file in place, so that SQLite can open it by that name.
    file->close();
    return file;
}

}  // namespace

QByteArray AnkiFileWriter::ConvertToJson(const InsertionOrderedMap<QString, MediaResource>& media) {
    nlohmann::ordered_json map = nlohmann::ordered_json::object();
    // The ordered JSON type keeps insertion order, so ids 0 and 1 give {"0":"a.mp3","1":"b.png"};
    // a sorting map would put "10" before "2".
    for (const auto& [fileName, resource] : media) map[std::to_string(resource.Id)] = fileName.toStdString();
    return QByteArray::fromStdString(CollectionFile::JsonColumns::Serialize(map));
}

void AnkiFileWriter::WriteToStream(QIODevice& stream, const AnkiCollection& collection,
                                   const Platform::CancellationToken& cancellation, const PackageProgress& progress) {
    ZipArchiveWriter archive(stream);
    {
        // The enclosing block deletes the temporary database once it has been added, before the
        // media files are read.
        const auto database = CreateTemporaryFile();
        CollectionFile::CollectionFileHandler::WriteCollectionFile(database->fileName(), collection);
        archive.AddFile(QStringLiteral("collection.anki21"), database->fileName());
    }
    int count = 0;
    for (const auto& [fileName, resource] : collection.Media()) {
        if (progress) progress(++count);
        archive.AddFile(QString::number(resource.Id), resource.FilePath, cancellation);
        // A package whose map names media it lacks fails Anki's whole import: stop without one.
        cancellation.ThrowIfCancellationRequested();
    }
    archive.AddData(QStringLiteral("media"), ConvertToJson(collection.Media()), QDateTime::currentDateTimeUtc());
    archive.Finish();
}

Platform::Task<void> AnkiFileWriter::WriteToStreamAsync(QIODevice& stream, const AnkiCollection& collection,
                                                        Platform::CancellationToken cancellation,
                                                        PackageProgress progress) {
    // Named locals: GCC 12 destroys temporaries of a co_await expression twice.
    auto work = [&stream, &collection, cancellation, progress] { WriteToStream(stream, collection, cancellation, progress); };
    // The lambda refers to the stream and the collection but holds copies of the token and the
    // callback, so the caller must keep the first two alive until the task ends.
    auto task = Platform::RunOnPool(std::move(work));
    co_await task;
}

Platform::Task<void> AnkiFileWriter::WriteToFileAsync(QString path, const AnkiCollection& collection,
                                                      Platform::CancellationToken cancellation,
                                                      PackageProgress progress, Platform::FileSystem& fileSystem,
                                                      bool ownerOnly) {
    auto work = [path, &collection, cancellation, progress, &fileSystem, ownerOnly] {
        const QString partPath = path + QStringLiteral(".part");
        QFile part(partPath);
        try {
            // A leftover of an earlier attempt would keep its own permissions.
            if (ownerOnly) fileSystem.Remove(partPath);
            const bool opened = ownerOnly ? part.open(QIODevice::WriteOnly | QIODevice::Truncate,
                                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner)
                                          : part.open(QIODevice::WriteOnly | QIODevice::Truncate);
            if (!opened)
                throw Platform::IoError(QStringLiteral("Cannot create '%1': %2").arg(partPath, part.errorString()));
            WriteToStream(part, collection, cancellation, progress);
            // flush() hands Qt's buffer to the system and fsync() forces it to disk. Both must
            // precede the rename, or a power loss could leave the final name on a truncated
            // package.
            if (!part.flush() || ::fsync(part.handle()) != 0)
                throw Platform::IoError(QStringLiteral("Cannot write '%1': %2").arg(partPath, part.errorString()));
            part.close();
            fileSystem.Replace(partPath, path);
        } catch (...) {
            // Cancellation lands here too, since it is thrown like any failure. The target has not
            // been replaced unless Replace itself got that far.
            part.close();
            try {
                fileSystem.Remove(partPath);
            } catch (...) {
                // The write's own failure is what the caller needs to see.
            }
            // The inner handler has ended by now, so this rethrows the original exception and not
            // one from the removal.
            throw;
        }
    };
    auto task = Platform::RunOnPool(std::move(work));
    co_await task;
}

}  // namespace Lexiwand::AnkiPackage
