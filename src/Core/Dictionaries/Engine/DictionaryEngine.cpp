#include "Core/Dictionaries/Engine/DictionaryEngine.h"

#include "Core/Dictionaries/Engine/CedictReader.h"
#include "Core/Dictionaries/Engine/PathGuard.h"
#include "Core/Dictionaries/Engine/StarDictReader.h"
#include "Core/Dictionaries/Engine/WebsterReader.h"
#include "Platform/Exceptions.h"

#include <QDir>
#include <QFileInfo>

namespace Lexiwand::Core::Dictionaries::Engine {

DictionaryEngine::DictionaryEngine(QString root) : m_root(std::move(root)) {}

DictionaryEngine::~DictionaryEngine() { Dispose(); }

bool DictionaryEngine::Looks(const QString& folder) { return Detect(folder).has_value(); }

std::optional<DictionaryFormat> DictionaryEngine::Detect(const QString& folder) {
    for (const auto& entry : FormatProbes::Table())
        if (entry.probe(folder)) return entry.format;
    return std::nullopt;
}

DictionaryEngine::ReaderPtr DictionaryEngine::CreateReader(DictionaryFormat format, const QString& folder,
                                                           const QString& key, const ProgressCallback& progress) {
    switch (format) {
        case DictionaryFormat::StarDict: return std::make_shared<StarDictReader>(folder, key, progress);
        case DictionaryFormat::Cedict: return std::make_shared<CedictReader>(folder, key, progress);
        case DictionaryFormat::Webster: return std::make_shared<WebsterReader>(folder, key, progress);
        default: break;
    }
    const char* name = "unknown";
    for (const auto& entry : FormatProbes::Table())
        if (entry.format == format) name = entry.displayName;
    throw Platform::NotSupported(
        QStringLiteral("'%1' is a %2 dictionary, which this version cannot read yet.").arg(key, QLatin1String(name)));
}

DictionaryEngine::ReaderPtr DictionaryEngine::Open(const QString& key, const ProgressCallback& progress) {
    if (!PathGuard::IsSingleSegment(key))
        throw Platform::ArgumentError(QStringLiteral("'%1' is not a valid dictionary key.").arg(key));
    const QString folder = QDir(m_root).filePath(key);
    if (!QFileInfo(folder).isDir())
        throw Platform::DirectoryNotFound(QStringLiteral("No dictionary folder at '%1'.").arg(folder));
    const auto format = Detect(folder);
    if (!format) throw Platform::NotSupported(QStringLiteral("'%1' is in no format this engine reads.").arg(key));
    ReaderPtr reader = CreateReader(*format, folder, key, progress);
    if (progress) progress(1.0);
    ReaderPtr previous;
    {
        std::lock_guard lock(m_lock);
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
        readers.swap(m_readers);
    }
}

}  // namespace Lexiwand::Core::Dictionaries::Engine
