#pragma once
// The process-wide handles many areas use without going through the application object: the
// shared memory cache, the localised-string loader and the UI thread's dispatcher.

#include "Platform/MemoryCache.h"
#include "Platform/ResourceLoader.h"
#include "Platform/UiDispatcher.h"

namespace Lexiwand::Platform {

class AppHandles {
public:
    // Created on first use; safe from any thread.
    static Platform::MemoryCache& MemoryCache();
    static Platform::ResourceLoader& ResourceLoader();
    // The UI thread's dispatcher, or null before InitializeDispatcher ran (callers then drop
    // their request). Safe from any thread.
    static UiDispatcher* AppDispatcherQueue();
    // Creates the dispatcher on the calling (UI) thread; done once at launch.
    static void InitializeDispatcher();
};

// The shared loader's text for `key` in the UI language, or `fallback` (UTF-8) when no language has one.
QString LocalizedText(const QString& key, const char* fallback);
QString LocalizedText(const char* key, const char* fallback);

}  // namespace Lexiwand::Platform
