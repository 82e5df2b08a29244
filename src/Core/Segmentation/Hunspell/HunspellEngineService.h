#pragma once
// Stems of German, English, Spanish, French, Portuguese and Russian words, from the Hunspell
// dictionaries shipped in Assets/Hunspell/<lang>/index.aff|dic. Engines are built once per language,
// on first need, on a pool thread; a request waits at most 15 seconds for an engine. Answers are
// cached (at most 20,000). Safe to call from any thread.

#include "Core/Segmentation/Hunspell/HunspellEngine.h"
#include "Platform/Clock.h"
#include "Platform/Tasks.h"

#include <QHash>
#include <QPair>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace Lexiwand::Core::Segmentation::Hunspell {

class HunspellEngineService {
public:
    // Builds the engine of a language (blocking; runs on a pool thread). Throws on failure.
    using EngineFactory = std::function<std::shared_ptr<IStemEngine>(const QString& language)>;

    static constexpr int kCacheLimit = 20000;
    static constexpr std::chrono::seconds kEngineWait{15};

    explicit HunspellEngineService(EngineFactory factory = DefaultFactory(), Platform::IClock& clock = Platform::IClock::System());

    // The process-wide service, created on first use.
    static HunspellEngineService& Instance();
    // The process-wide service when Instance() created it, else null (the exit then has nothing
    // to release).
    static HunspellEngineService* InstanceIfCreated();
    // Engines from the installed folder's Assets/Hunspell.
    static EngineFactory DefaultFactory();

    // The stem of `word` in the language of `languageTag` ("en-US" → "en"), or "" when there is none,
    // the language is not supported, or anything fails. Never throws.
    Platform::Task<QString> StemAsync(QString word, QString languageTag);
    // Empties the cache and releases every engine whose build finished; running builds are left alone.
    void Dispose();

    int CachedCount() const;
    int EngineCount() const;

private:
    using EngineTask = Platform::SharedTask<std::shared_ptr<IStemEngine>>;
    Platform::Task<std::shared_ptr<IStemEngine>> GetEngineAsync(QString language);
    Platform::Task<std::shared_ptr<IStemEngine>> BuildEngineAsync(QString language);
    std::optional<QString> CachedStem(const QPair<QString, QString>& key) const;
    void Store(const QPair<QString, QString>& key, const QString& stem);
    void Forget(const QString& language, const EngineTask& build);

    EngineFactory m_factory;
    Platform::IClock& m_clock;
    mutable std::mutex m_mutex;
    std::map<QString, EngineTask> m_engines;
    QHash<QPair<QString, QString>, QString> m_cache;
};

}  // namespace Lexiwand::Core::Segmentation::Hunspell
