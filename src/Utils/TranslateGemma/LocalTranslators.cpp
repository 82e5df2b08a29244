/*
 * Keeps one shared translator per engine number in a map behind one mutex, so installing and
 * looking up may happen on different threads.
 */
#include "Utils/TranslateGemma/LocalTranslators.h"

#include <map>
#include <mutex>

namespace Lexiwand::Utils::TranslateGemma {

namespace {

std::mutex g_mutex;
std::map<int, std::shared_ptr<ILocalTranslator>> g_translators;

}  // namespace

std::shared_ptr<ILocalTranslator> LocalTranslators::TranslatorFor(int engine) {
    std::lock_guard lock(g_mutex);
    const auto found = g_translators.find(engine);
    if (found == g_translators.end() || !found->second)
        throw LocalTranslatorNotConfigured(QStringLiteral("The local translation model is not installed."));
    // The caller gets its own share of ownership, so a translator replaced or removed during a
    // batch lives until that caller lets go.
    return found->second;
}

void LocalTranslators::Install(int engine, std::shared_ptr<ILocalTranslator> translator) {
    std::lock_guard lock(g_mutex);
    if (translator)
        g_translators[engine] = std::move(translator);
    else
        g_translators.erase(engine);
}

}  // namespace Lexiwand::Utils::TranslateGemma
