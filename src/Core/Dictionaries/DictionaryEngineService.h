#pragma once
// The dictionary list's only door to the offline dictionary engine: one engine over
// <local data>/content, opened and closed on pool threads so that the UI thread never reads
// dictionary files; lookups of articles and resources by dictionary identifier.
//
// Threads: every member may be called from any thread. The engine is shared with the pool work it
// starts, so a task still running when the service is destroyed finishes safely. Lookups
// (GetArticle, GetResource, IsOpen, Describe) may run while other dictionaries open or close;
// once CloseAsync has taken a reader out, lookups of it answer nothing.

#include "Core/Dictionaries/Engine/Article.h"
#include "Core/Dictionaries/Engine/DictionaryEngine.h"
#include "Core/Dictionaries/Engine/DictionaryResource.h"
#include "Core/Dictionaries/EngineDictionary.h"
#include "Platform/Tasks.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace Lexiwand::Core::Dictionaries {

class DictionaryEngineService {
public:
    struct OpenFailure {
        QString Identifier;
        std::exception_ptr Error;
    };

    static constexpr int kDefaultOpenParallelism = 4;

    // The engine over localFolder/content. openParallelism: how many dictionaries the bulk opening
    // opens at once (at least 1).
    explicit DictionaryEngineService(const QString& localFolder, int openParallelism = kDefaultOpenParallelism);
    ~DictionaryEngineService();
    DictionaryEngineService(const DictionaryEngineService&) = delete;
    DictionaryEngineService& operator=(const DictionaryEngineService&) = delete;

    // Opens every identifier, several at a time, on worker threads; a failure never stops the
    // others. Answers the failures (identifier and error) in no particular order; never throws.
    Platform::Task<std::vector<OpenFailure>> OpenAllAsync(QStringList identifiers);
    // The same, blocking the calling thread.
    std::vector<OpenFailure> OpenAll(const QStringList& identifiers);
    // Opens one dictionary on a pool thread, reporting fractions 0..1 to `progress` on that thread.
    // The engine's errors reach the awaiting caller (IoError/DirectoryNotFound when the files
    // cannot be read, ArgumentError for a bad identifier, others when it cannot be indexed).
    Platform::Task<void> OpenAsync(QString identifier, Engine::ProgressCallback progress = {});
    // Takes the dictionary out of the engine on a pool thread; nothing when it is not open.
    Platform::Task<void> CloseAsync(QString identifier);

    bool IsOpen(const QString& identifier) const;
    // One record per open dictionary, ordered by identifier, descriptions as plain text.
    std::vector<EngineDictionary> Describe() const;
    // The article of the word, or nothing when the dictionary is not open, has no article for the
    // word, or the article has no section. Reader failures on damaged data are thrown.
    std::optional<Engine::Article> GetArticle(const QString& identifier, QStringView word) const;
    // A file of an open dictionary addressed by an article page's URL
    // (scheme://host/[identifier/]relative%20path); nothing when the URL has no path, the
    // dictionary is not open or the file is not in it.
    std::optional<Engine::DictionaryResource> GetResource(const QString& identifier, const QString& url) const;

    // Closes every dictionary.
    void Dispose();

    Engine::DictionaryEngine& Engine() { return *m_engine; }
    const QString& ContentFolder() const { return m_engine->Root(); }

    // The user's text for an opening failure: files unavailable for I/O and access errors,
    // indexing failed for anything else.
    static QString DescribeLoadFailure(const std::exception_ptr& error);

private:
    std::shared_ptr<Engine::DictionaryEngine> m_engine;
    int m_openParallelism;
};

}  // namespace Lexiwand::Core::Dictionaries
