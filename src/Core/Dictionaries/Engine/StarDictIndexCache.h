#pragma once
// The index cache of a StarDict dictionary, "<.idx file>.zxidx" beside it: the headword index with
// each entry's data offset and size, so that a reopen reads a few arrays instead of walking and
// sorting the ".idx" and ".syn" again. The cache names the source files with their sizes and
// modification times; any change to them makes it stale and it is rebuilt. Format:
// docs/dictionary-index-cache.md. Thread-safe (no shared state).

#include "Core/Dictionaries/Engine/HeadwordIndex.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace Lexiwand::Core::Dictionaries::Engine {

class StarDictIndexCache {
public:
    struct Entries {
        HeadwordIndex index;
        CacheArray<uint64_t> offsets;  // per id, in the ".dict" data
        CacheArray<int32_t> sizes;     // per id
    };

    static QString PathFor(const QString& idxPath) { return idxPath + QStringLiteral(".zxidx"); }

    // What ties a cache to its source: each file's name, size, modification time (nanoseconds) and inode,
    // and the offset width. A file that cannot be examined gives an empty description, which no
    // cache matches.
    static QByteArray Describe(const QStringList& sourceFiles, bool offsets64);

    // The cached entries, or nothing when the cache is missing, of another source, or damaged.
    // The arrays are views into the mapped cache file.
    static std::optional<Entries> Load(const QString& cachePath, const QByteArray& description);
    // Writes the cache; a failure (a read-only folder, a full disk) is ignored.
    static void Save(const QString& cachePath, const QByteArray& description, const Entries& entries);
};

}  // namespace Lexiwand::Core::Dictionaries::Engine
