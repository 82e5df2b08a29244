/*
 * Runs the slow work of opening and closing dictionaries on pool threads and answers lookups
 * directly on the calling thread. The asynchronous methods copy the shared engine pointer and
 * their arguments into the pool work, so it does not depend on the service object. Both bulk
 * openings go through OpenAllIn, which spreads the identifiers over several threads and collects
 * errors instead of throwing them. Lookups first fetch the reader from the engine and answer
 * nothing when there is none.
 */
#include "Core/Dictionaries/DictionaryEngineService.h"

#include "Core/Dictionaries/DictionaryDescriptionFormatter.h"
#include "Platform/AppHandles.h"
#include "Platform/Exceptions.h"

#include <QDir>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

namespace Lexiwand::Core::Dictionaries {

using Platform::Task;

DictionaryEngineService::DictionaryEngineService(const QString& localFolder, int openParallelism)
    : m_engine(std::make_shared<Engine::DictionaryEngine>(QDir(localFolder).filePath(QStringLiteral("content")))),
      m_openParallelism(std::max(1, openParallelism)) {}

DictionaryEngineService::~DictionaryEngineService() = default;

namespace {
// Takes the engine rather than the service so that OpenAllAsync can run it after the service is
// gone. The caller must keep the engine alive until it returns.
std::vector<DictionaryEngineService::OpenFailure> OpenAllIn(Engine::DictionaryEngine& engine,
                                                             const QStringList& identifiers, int parallelism) {
    std::vector<DictionaryEngineService::OpenFailure> failures;
    std::mutex failuresLock;
    std::atomic<qsizetype> next{0};
    auto work = [&] {
        // The atomic increment hands each index to exactly one worker, so no identifier is opened
        // twice per list position and a worker that finishes early simply takes the next one.
        for (qsizetype i = next++; i < identifiers.size(); i = next++) {
            try {
                engine.Open(identifiers[i]);
            } catch (...) {
                std::lock_guard lock(failuresLock);
                failures.push_back({identifiers[i], std::current_exception()});
            }
        }
    };
    // Never more workers than identifiers: with 3 identifiers and a parallelism of 4, two threads
    // start and the caller is the third worker. An empty list starts no thread, and the call to
    // work returns at once.
    const auto workers = std::min<qsizetype>(parallelism, identifiers.size());
    std::vector<std::thread> threads;
    for (qsizetype i = 1; i < workers; ++i) threads.emplace_back(work);
    work();  // the calling thread is one of the workers
    // The threads use this function's locals by reference, so they must all end before it returns.
    for (auto& thread : threads) thread.join();
    return failures;
}
}  // namespace

std::vector<DictionaryEngineService::OpenFailure> DictionaryEngineService::OpenAll(const QStringList& identifiers) {
    return OpenAllIn(*m_engine, identifiers, m_openParallelism);
}

Task<std::vector<DictionaryEngineService::OpenFailure>> DictionaryEngineService::OpenAllAsync(QStringList identifiers) {
    // The pool work holds the engine, not the service: the service may go first.
    auto engine = m_engine;
    // Copied before the first suspension, since the service's members may no longer exist once the
    // pool work runs.
    const int parallelism = m_openParallelism;
    co_return co_await Platform::RunOnPool(
        [engine, parallelism, identifiers] { return OpenAllIn(*engine, identifiers, parallelism); });
}

Task<void> DictionaryEngineService::OpenAsync(QString identifier, Engine::ProgressCallback progress) {
    auto engine = m_engine;
    co_await Platform::RunOnPool([engine, identifier, progress] { engine->Open(identifier, progress); });
}

Task<void> DictionaryEngineService::CloseAsync(QString identifier) {
    auto engine = m_engine;
    // Once removed, the reader can no longer be found by new lookups, while one that already holds
    // it can finish.
    co_await Platform::RunOnPool([engine, identifier] {
        // The reader's files are released here, on the pool, when the last lookup lets go.
        auto reader = engine->Remove(identifier);
        reader.reset();
    });
}

bool DictionaryEngineService::IsOpen(const QString& identifier) const { return m_engine->Get(identifier) != nullptr; }

std::vector<EngineDictionary> DictionaryEngineService::Describe() const {
    std::vector<EngineDictionary> dictionaries;
    for (const auto& [key, reader] : m_engine->Readers()) {
        EngineDictionary dictionary = EngineDictionary::From(key, reader->Info());
        dictionary.Description = DictionaryDescriptionFormatter::Format(dictionary.Description);
        dictionaries.push_back(std::move(dictionary));
    }
    return dictionaries;
}

std::optional<Engine::Article> DictionaryEngineService::GetArticle(const QString& identifier, QStringView word) const {
    const auto reader = m_engine->Get(identifier);
    if (!reader) return std::nullopt;
    auto article = reader->GetArticle(word);
    // An article without sections has nothing to show, so callers get the same answer as for an
    // unknown word.
    if (!article || article->Sections.empty()) return std::nullopt;
    return article;
}

std::optional<Engine::DictionaryResource> DictionaryEngineService::GetResource(const QString& identifier,
                                                                               const QString& url) const {
    const qsizetype scheme = url.indexOf(QStringLiteral("://"));
    if (scheme < 0) return std::nullopt;
    const qsizetype slash = url.indexOf(u'/', scheme + 3);
    if (slash < 0) return std::nullopt;
    QString path = url.mid(slash + 1);
    // The key segment is percent-encoded like the rest: compared decoded, so that keys beyond
    // ASCII (an imported Cyrillic or Japanese folder) find their files.
    const qsizetype keyEnd = path.indexOf(u'/');
    // Splitting happens before decoding, so an encoded slash inside the key does not end it early.
    // A first segment that differs from the identifier stays, as part of the file's own path.
    if (keyEnd >= 0 && QUrl::fromPercentEncoding(path.left(keyEnd).toUtf8()) == identifier) path = path.mid(keyEnd + 1);
    const auto reader = m_engine->Get(identifier);
    if (!reader) return std::nullopt;
    return reader->GetResource(QUrl::fromPercentEncoding(path.toUtf8()));
}

void DictionaryEngineService::Dispose() { m_engine->Dispose(); }

QString DictionaryEngineService::DescribeLoadFailure(const std::exception_ptr& error) {
    bool filesUnavailable = false;
    // Rethrowing is how the type behind an exception_ptr is found out. A null pointer throws
    // nothing, leaves the flag false and so gets the indexing text.
    try {
        if (error) std::rethrow_exception(error);
    } catch (const Platform::IoError&) {
        filesUnavailable = true;
    } catch (const Platform::AccessDenied&) {
        filesUnavailable = true;
    } catch (...) {
    }
    return Platform::AppHandles::ResourceLoader().GetString(filesUnavailable
                                                                ? QStringLiteral("DictionaryInfo_ErrorFilesUnavailable")
                                                                : QStringLiteral("DictionaryInfo_ErrorIndexingFailed"));
}

}  // namespace Lexiwand::Core::Dictionaries
