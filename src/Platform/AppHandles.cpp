/*
 * Keeps the cache and the loader as function-local statics, built on first call, and publishes the
 * dispatcher through an atomic pointer whose release store lets other threads see a fully built
 * object.
 */
#include "Platform/AppHandles.h"

#include <atomic>

namespace Lexiwand::Platform {

namespace {
std::atomic<UiDispatcher*> g_dispatcher{nullptr};
}

MemoryCache& AppHandles::MemoryCache() {
    // Qualified because inside AppHandles the plain name means this function.
    static Platform::MemoryCache cache;
    return cache;
}

ResourceLoader& AppHandles::ResourceLoader() {
    static Platform::ResourceLoader loader;
    return loader;
}

UiDispatcher* AppHandles::AppDispatcherQueue() { return g_dispatcher.load(std::memory_order_acquire); }

void AppHandles::InitializeDispatcher() {
    // A repeated call keeps the first dispatcher.
    if (g_dispatcher.load()) return;
    // Lives as long as the process; posts must never reach a destroyed receiver.
    g_dispatcher.store(new UiDispatcher(), std::memory_order_release);
}

QString LocalizedText(const QString& key, const char* fallback) {
    return AppHandles::ResourceLoader().GetStringOr(key, QString::fromUtf8(fallback));
}

QString LocalizedText(const char* key, const char* fallback) {
    return LocalizedText(QString::fromLatin1(key), fallback);
}

}  // namespace Lexiwand::Platform
