/*
 * Opens dictionary folders below one root and keeps the resulting readers by key. Open detects the
 * format from a folder listing, builds the reader through the format's factory and registers it;
 * Get, Remove and Readers work on that register. m_lock guards only the map, and callers share
 * ownership of the readers they receive.
 */
#include "Core/Dictionaries/Engine/DictionaryEngine.h"

#include "Core/Dictionaries/Engine/PathGuard.h"
#include "Platform/Exceptions.h"

#include <QDir>
#include <QFileInfo>

namespace Lexiwand::Core::Dictionaries::Engine {

DictionaryEngine::DictionaryEngine(QString root) : m_root(std::move(root)) {}

DictionaryEngine::~DictionaryEngine() { Dispose(); }

bool DictionaryEngine::Looks(const QString& folder) { return Detect(folder).has_value(); }

std::optional<DictionaryFormat> DictionaryEngine::Detect(const QString& folder) { return Detect(FolderListing(folder)); }

std::optional<DictionaryFormat> DictionaryEngine::Detect(const FolderListing& folder) {
    // The first matching probe wins, so the table's order decides for a folder that several
    // formats would accept.
    for (const auto& entry : FormatProbes::Table())
        if (entry.probe(folder)) return entry.format;
    return std::nullopt;
}

DictionaryEngine::ReaderPtr DictionaryEngine::CreateReader(DictionaryFormat format, const FolderListing& folder,
                                                           const QString& key, const ProgressCallback& progress) {
    const auto& entry = FormatProbes::EntryOf(format);
    if (entry.factory) return entry.factory(folder, key, progress);
    throw Platform::NotSupported(QStringLiteral("'%1' is a %2 dictionary, which this version cannot read yet.")
                                     .arg(key, QLatin1String(entry.displayName)));
}

DictionaryEngine::ReaderPtr DictionaryEngine::Open(const QString& key, const ProgressCallback& progress) {
    // Checked before the key is joined to the root, so a key that is not a single path segment
    // never reaches the file system.
    if (!PathGuard::IsSingleSegment(key))
        throw Platform::ArgumentError(QStringLiteral("'%1' is not a valid dictionary key.").arg(key));
    const QString folder = QDir(m_root).filePath(key);
    if (!QFileInfo(folder).isDir())
        throw Platform::DirectoryNotFound(QStringLiteral("No dictionary folder at '%1'.").arg(folder));
    const FolderListing listing(folder);
    const auto format = Detect(listing);
    if (!format) throw Platform::NotSupported(QStringLiteral("'%1' is in no format this engine reads.").arg(key));
    // Built before the lock is taken, so a long indexing run does not hold up Get. If it throws, a
    // reader already registered under this key stays in place.
    ReaderPtr reader = CreateReader(*format, listing, key, progress);
    if (progress) progress(1.0);
    ReaderPtr previous;
    {
        std::lock_guard lock(m_lock);
        // A new key first gets a null entry, so `previous` is then null.
        previous = std::exchange(m_readers[key], reader);
    }
    // `previous` is let go here, outside the lock; lookups still holding it keep it alive.
    return reader;
}

DictionaryEngine::ReaderPtr DictionaryEngine::Get(const QString& key) const {
    std::lock_guard lock(m_lock);
    const auto it = m_readers.find(key);
    return it == m_readers.end() ? nullptr : it->second;
}

DictionaryEngine::ReaderPtr DictionaryEngine::Remove(const QString& key) {
    std::lock_guard lock(m_lock);
    const auto it = m_readers.find(key);
    if (it == m_readers.end()) return nullptr;
    // Moved out to the caller, so erasing the entry does not destroy the reader under the lock.
    ReaderPtr reader = std::move(it->second);
    m_readers.erase(it);
    return reader;
}

std::vector<std::pair<QString, DictionaryEngine::ReaderPtr>> DictionaryEngine::Readers() const {
    std::lock_guard lock(m_lock);
    return {m_readers.begin(), m_readers.end()};
}

void DictionaryEngine::Dispose() {
    std::map<QString, ReaderPtr> readers;
    {
        std::lock_guard lock(m_lock);
        // The swap empties the register under the lock; the readers are released when the local
        // map goes out of scope, after unlocking. A repeated call finds an empty map and does
        // nothing.
        readers.swap(m_readers);
    }
}

}  // namespace Lexiwand::Core::Dictionaries::Engine
