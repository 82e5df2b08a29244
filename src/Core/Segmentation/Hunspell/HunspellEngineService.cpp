/*
 * Answers stem requests from a cache or from one Hunspell engine per language. A request is
 * filtered by language, looked up in the cache, given an engine and stemmed on a pool thread, and
 * its answer is then stored. The engine map holds shared build tasks rather than engines, so
 * requests arriving during a build wait for that same build. One mutex guards the cache and the
 * map, and it is released before each co_await.
 */
#include "Core/Segmentation/Hunspell/HunspellEngineService.h"

#include "Helpers/PackageHelper.h"

#include <atomic>

namespace Lexiwand::Core::Segmentation::Hunspell {

using Platform::Task;

namespace {
bool IsSupported(const QString& language) {
    static const QStringList kLanguages{QStringLiteral("de"), QStringLiteral("en"), QStringLiteral("es"),
                                        QStringLiteral("fr"), QStringLiteral("pt"), QStringLiteral("ru")};
    return kLanguages.contains(language);  // ordinal: "EN" is not "en"
}
}  // namespace

HunspellEngineService::HunspellEngineService(EngineFactory factory, Platform::IClock& clock)
    : m_factory(std::move(factory)), m_clock(clock) {}

namespace {
std::atomic<HunspellEngineService*> g_instance{nullptr};
}

HunspellEngineService& HunspellEngineService::Instance() {
    static HunspellEngineService service;
    // Published only after construction has finished, so InstanceIfCreated can return a usable
    // service without creating one itself.
    g_instance.store(&service);
    return service;
}

HunspellEngineService* HunspellEngineService::InstanceIfCreated() {
    return g_instance.load();
}

HunspellEngineService::EngineFactory HunspellEngineService::DefaultFactory() {
    return [](const QString& language) -> std::shared_ptr<IStemEngine> {
        const QString folder = Helpers::PackageHelper::InstalledPath() + QStringLiteral("/Assets/Hunspell/") + language;
        return std::make_shared<HunspellEngine>(folder + QStringLiteral("/index.aff"), folder + QStringLiteral("/index.dic"));
    };
}

Task<QString> HunspellEngineService::StemAsync(QString word, QString languageTag) {
    if (word.trimmed().isEmpty()) co_return QString();
    const QString language = languageTag.section(QLatin1Char('-'), 0, 0);
    if (!IsSupported(language)) co_return QString();
    // Keyed by the primary language, so "en-US" and "en-GB" share an entry. The word is kept
    // untrimmed and case-sensitive.
    const QPair<QString, QString> key(language, word);
    if (std::optional<QString> cached = CachedStem(key)) co_return *cached;

    std::shared_ptr<IStemEngine> engine = co_await GetEngineAsync(language);
    if (!engine) co_return QString();
    std::optional<QString> stem;
    try {
        // The lambda holds its own reference to the engine, so Dispose can drop the map's entry
        // while this stem is still running.
        stem = co_await Platform::RunOnPool([engine, word] { return engine->Stem(word); });
    } catch (...) {
        // A failure inside Hunspell answers "no stem" and is not cached.
    }
    // No value means the call threw. An empty string is a real answer, "no stem", and is cached
    // below like any other.
    if (!stem) co_return QString();
    Store(key, *stem);
    co_return *stem;
}

std::optional<QString> HunspellEngineService::CachedStem(const QPair<QString, QString>& key) const {
    std::lock_guard lock(m_mutex);
    auto cached = m_cache.constFind(key);
    if (cached == m_cache.constEnd()) return std::nullopt;
    return *cached;
}

void HunspellEngineService::Store(const QPair<QString, QString>& key, const QString& stem) {
    std::lock_guard lock(m_mutex);
    // The whole cache is dropped when full rather than evicting single entries. Checking before
    // the insert keeps the size at 20,000 or less.
    if (m_cache.size() >= kCacheLimit) m_cache.clear();
    m_cache.insert(key, stem);
}

Task<std::shared_ptr<IStemEngine>> HunspellEngineService::GetEngineAsync(QString language) {
    EngineTask build;
    {
        // Lookup and insertion share one lock, so two simultaneous first requests for "de" cannot
        // start two builds.
        std::lock_guard lock(m_mutex);
        auto it = m_engines.find(language);
        if (it == m_engines.end()) it = m_engines.emplace(language, EngineTask(BuildEngineAsync(language))).first;
        build = it->second;
    }
    // When the wait gives up, this request gets null but the build stays in the map, so a later
    // request can still use its engine.
    if (!co_await Platform::WaitForCompletion(build, kEngineWait, m_clock)) co_return std::shared_ptr<IStemEngine>();
    std::shared_ptr<IStemEngine> engine;
    try {
        engine = co_await build;
    } catch (...) {
    }
    // A build that threw and a factory that returned null end up here alike. Forgetting the build
    // lets the next request try again.
    if (!engine) Forget(language, build);
    co_return engine;
}

Task<std::shared_ptr<IStemEngine>> HunspellEngineService::BuildEngineAsync(QString language) {
    std::shared_ptr<IStemEngine> engine =
        co_await Platform::RunOnPool([factory = m_factory, language] { return factory(language); });
    co_return engine;
}

void HunspellEngineService::Forget(const QString& language, const EngineTask& build) {
    // Exactly this failed build: a newer one for the same language stays.
    std::lock_guard lock(m_mutex);
    // Two requests may await the same failed build. After the first forgets it, a third may start
    // a new one, which the second must not erase.
    auto it = m_engines.find(language);
    if (it != m_engines.end() && it->second == build) m_engines.erase(it);
}

void HunspellEngineService::Dispose() {
    // Declared outside the locked scope, so the handles are destroyed after the mutex is released
    // and engine teardown does not block other callers.
    std::map<QString, EngineTask> engines;
    {
        std::lock_guard lock(m_mutex);
        m_cache.clear();
        engines.swap(m_engines);
    }
    // Dropping the handles releases finished engines once no stem is using them; a running build keeps
    // its own result alive until it ends.
}

int HunspellEngineService::CachedCount() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_cache.size());
}

// Counts builds still running as well as finished engines, because both sit in the map.
int HunspellEngineService::EngineCount() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_engines.size());
}

}  // namespace Lexiwand::Core::Segmentation::Hunspell
