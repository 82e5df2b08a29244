/*
 * Keeps values in one mutex-guarded hash, each with the instant it expires. Reads hide expired
 * entries but leave them in place; writes and explicit purges erase them, so Count() may include
 * expired ones.
 */
#include "Platform/MemoryCache.h"

namespace Lexiwand::Platform {

std::any MemoryCache::GetAny(const QString& key) const {
    const SteadyTime now = m_clock.Now();
    std::lock_guard lock(m_mutex);
    auto it = m_entries.constFind(key);
    // The expiry instant itself counts as expired: stored at 10 s for 5 s, an entry is gone at 15
    // s.
    if (it == m_entries.constEnd() || it->expires <= now) return {};
    return it->value;
}

void MemoryCache::Set(const QString& key, std::any value, Duration lifetime) {
    const SteadyTime now = m_clock.Now();
    std::lock_guard lock(m_mutex);
    m_entries.insert(key, Entry{std::move(value), now + lifetime});
    // The 256th store since the last sweep here clears out expired keys that nobody reads or
    // replaces.
    if (++m_setsSincePurge >= 256) {
        m_setsSincePurge = 0;
        m_entries.removeIf([now](const auto& entry) { return entry.value().expires <= now; });
    }
}

void MemoryCache::Remove(const QString& key) {
    std::lock_guard lock(m_mutex);
    m_entries.remove(key);
}

void MemoryCache::Clear() {
    std::lock_guard lock(m_mutex);
    m_entries.clear();
}

void MemoryCache::PurgeExpired() {
    const SteadyTime now = m_clock.Now();
    std::lock_guard lock(m_mutex);
    m_entries.removeIf([now](const auto& entry) { return entry.value().expires <= now; });
}

size_t MemoryCache::Count() const {
    std::lock_guard lock(m_mutex);
    return static_cast<size_t>(m_entries.size());
}

}  // namespace Lexiwand::Platform
