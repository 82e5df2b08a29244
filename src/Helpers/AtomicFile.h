#pragma once
// Replaces a text file so that readers see either the old or the new content, never a half-written
// file: the text goes to "<path>.tmp", is synced to disk, then moved over the target.

#include "Platform/FileSystem.h"

#include <QString>

namespace Lexiwand::Helpers {

class AtomicFile {
public:
    // Writes `text` as UTF-8 without a byte-order mark. The move is tried up to 4 times on I/O
    // failures (waiting 25, 50, 75 ms); a move that needed more than one try is reported at
    // information level. On failure the target keeps its old content, the ".tmp" sibling is
    // removed, and the failure is thrown.
    static void WriteAllText(const QString& path, const QString& text,
                             Platform::FileSystem& fileSystem = Platform::FileSystem::Default());

    // Creates or truncates `path`, writes `bytes` and flushes them to disk before returning.
    // Throws IoError (or AccessDenied, …) naming the file.
    static void WriteSynced(const QString& path, const QByteArray& bytes);
    // Copies the file `from` to `to` the same way, in chunks.
    static void CopySynced(const QString& from, const QString& to);
};

}  // namespace Lexiwand::Helpers
