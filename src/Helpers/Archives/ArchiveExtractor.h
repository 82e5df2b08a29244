#pragma once
// Unpacks ZIP, 7z and RAR archives (also multi-volume sets) into a folder in one sequential pass,
// so that no archive can write outside that folder or fill the disk:
// - "\" separates folders like "/"; keys that are rooted, start with a drive letter or climb out
//   with ".." stop the extraction with the escape error naming the key;
// - symbolic links, hard links and devices are not written; they are listed in the result;
// - files are created 0644 and folders 0755; only the modification time is taken from the archive;
// - the bytes written, the number of entries and the folder depth are capped, because the sizes
//   an archive states in its headers may lie.
//
// Threads: blocking; run it on a worker. The token is checked between chunks. Progress is the share
// of the archive's bytes read so far (0..1), at most one report per 100 ms, then a final 1.

#include "Platform/CancellationToken.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace Lexiwand::Helpers::Archives {

// Caps of one extraction.
struct ExtractionLimits {
    uint64_t MaxBytes = 0;  // 0: DefaultByteCap of the volumes and the destination's free space
    uint64_t MaxEntries = 200'000;
    int MaxDepth = 64;
};

struct ExtractionResult {
    uint64_t BytesWritten = 0;
    uint64_t FilesWritten = 0;
    QStringList Skipped;  // keys of links and special files that were not written
};

class ArchiveExtractor {
public:
    using Limits = ExtractionLimits;
    using Result = ExtractionResult;

    // Unpacks `volumes` (one file, or the volumes of a set in order) into the existing folder
    // `destination`. Reader failures throw UnreadableArchiveException; the escape guard, the caps
    // and disk errors throw Platform::IoError; a cancellation throws Platform::OperationCanceled.
    // What was written before a failure stays; the caller owns the folder.
    static Result Extract(const QStringList& volumes, const QString& destination,
                          std::function<void(double)> progress = {}, Platform::CancellationToken token = {},
                          Limits limits = {});

    // The bytes an archive of `archiveBytes` may unpack to: 100 times its size (at least 256 MiB),
    // and never more than `freeBytes` less a reserve of 64 MiB.
    static uint64_t DefaultByteCap(uint64_t archiveBytes, uint64_t freeBytes);

    // The escape message of `key`.
    static QString EscapeMessage(const QString& key);
};

}  // namespace Lexiwand::Helpers::Archives
