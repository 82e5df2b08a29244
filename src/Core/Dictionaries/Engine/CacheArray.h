#pragma once
// A read-only array of little-endian integers as index caches store them: either values built in
// memory or a view into a mapped cache file, kept alive by a shared owner. Elements are loaded
// with memcpy, so a view needs no alignment (cache fields follow byte strings of any length).
// Immutable and cheap to copy; any number of threads may read it at once.

#include <QtEndian>

#include <cstring>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

namespace Lexiwand::Core::Dictionaries::Engine {

template <typename T>
class CacheArray {
    static_assert(std::is_integral_v<T> && sizeof(T) >= 2);

public:
    CacheArray() = default;
    // Takes values in host order.
    explicit CacheArray(std::vector<T> values) {
        for (T& v : values) v = qToLittleEndian(v);
        auto owned = std::make_shared<const std::vector<T>>(std::move(values));
        m_data = reinterpret_cast<const char*>(owned->data());
        m_size = owned->size();
        m_owner = std::move(owned);
    }
    // Views `count` little-endian elements at `data`, which `owner` keeps valid.
    CacheArray(const char* data, size_t count, std::shared_ptr<const void> owner)
        : m_owner(std::move(owner)), m_data(data), m_size(count) {}

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    T operator[](size_t i) const {
        T v;
        std::memcpy(&v, m_data + i * sizeof(T), sizeof(T));
        return qFromLittleEndian(v);
    }
    // The stored little-endian bytes, as a cache file holds them.
    std::span<const char> Bytes() const { return {m_data, m_size * sizeof(T)}; }

private:
    std::shared_ptr<const void> m_owner;
    const char* m_data = nullptr;
    size_t m_size = 0;
};

}  // namespace Lexiwand::Core::Dictionaries::Engine
