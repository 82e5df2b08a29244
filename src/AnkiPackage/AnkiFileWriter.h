#pragma once
// Writes an AnkiCollection as an Anki package (".apkg"): a ZIP archive holding the collection
// database "collection.anki21", the media files as entries "0", "1", ... in the order they were
// added, and the "media" map from entry names to the file names the notes use.
//
// The work runs on the thread pool; the awaiting coroutine continues in its own context. The
// collection is only read and must not change until the task completes. Media files are streamed
// one at a time: memory does not depend on their size. Several writes may run at once on
// different collections and targets.

#include "AnkiPackage/AnkiCollection.h"
#include "Platform/CancellationToken.h"
#include "Platform/FileSystem.h"
#include "Platform/Tasks.h"

#include <QString>

#include <functional>

class QIODevice;

namespace Lexiwand::AnkiPackage {

// Receives the running count of media files (1 for the first, n for the last), each just before
// that file is added. Called on a pool thread.
using PackageProgress = std::function<void(int)>;

class AnkiFileWriter {
public:
    // Writes the package to path, replacing an existing file only once the package is complete
    // (it is built in the sibling "<path>.part"). When the write fails or the token is cancelled,
    // nothing is left behind (no package, no ".part", no temporary file) and the task ends with
    // the failure, or with OperationCanceled. A media file that does not exist fails with
    // FileNotFound; a collection without note types, or a note without field values, with
    // InvalidOperation. With `ownerOnly` the file is created readable and writable by its owner
    // alone (0600), whatever the umask.
    static Platform::Task<void> WriteToFileAsync(QString path, const AnkiCollection& collection,
                                                 Platform::CancellationToken cancellation = {},
                                                 PackageProgress progress = {},
                                                 Platform::FileSystem& fileSystem = Platform::FileSystem::Default(),
                                                 bool ownerOnly = false);

    // Writes the package to stream, which must be writable and stays open (the caller owns it and
    // must not use it until the task completes). Fails as WriteToFileAsync does; after a failure or
    // cancellation the stream holds an unfinished archive that no ZIP reader accepts, which the
    // caller discards.
    static Platform::Task<void> WriteToStreamAsync(QIODevice& stream, const AnkiCollection& collection,
                                                   Platform::CancellationToken cancellation = {},
                                                   PackageProgress progress = {});

    // The media map: a compact JSON object from each record's Id to its FileName, in the records'
    // order ("{}" without media).
    static QByteArray ConvertToJson(const InsertionOrderedMap<QString, MediaResource>& media);

private:
    // The blocking write behind both entry points.
    static void WriteToStream(QIODevice& stream, const AnkiCollection& collection,
                              const Platform::CancellationToken& cancellation, const PackageProgress& progress);
};

}  // namespace Lexiwand::AnkiPackage
