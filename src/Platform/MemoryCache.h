#pragma once
// An in-memory cache with absolute expirations, keyed by string. Thread-safe: a reader gets a whole
// value or nothing, even while another thread clears the cache.

#include "Platform/Clock.h"

#include <QHash>
#include <QString>
#include <any>
#include <mutex>
#include <optional>

namespace Lexiwand::Platform {

class MemoryCache {
public:
    explicit MemoryCache(IClock& clock = IClock::System()) : m_clock(clock) {}

    // The value stored under key when it has not expired and holds a T; otherwise nothing.
    template <typename T>
    std::optional<T> Get(const QString& key) const {
        std::any value = GetAny(key);
        if (const T* typed = std::any_cast<T>(&value)) return *typed;
        return std::nullopt;
    }
    std::any GetAny(const QString& key) const;
    // Stores value until `lifetime` from now, replacing an entry with the same key.
    void Set(const QString& key, std::any value, Duration lifetime);
    void Remove(const QString& key);
    void Clear();
    // Drops expired entries; Set does this now and then on its own.
    void PurgeExpired();
    size_t Count() const;

private:
    struct Entry {
        std::any value;
        SteadyTime expires;
    };
    IClock& m_clock;
    mutable std::mutex m_mutex;
    QHash<QString, Entry> m_entries;
    size_t m_setsSincePurge = 0;
};

}  // namespace Lexiwand::Platform
