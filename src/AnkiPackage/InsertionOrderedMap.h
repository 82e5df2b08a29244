#pragma once
// A map that iterates in insertion order. Entries are never removed, so positions stay stable and
// a value can be reached both by key and by its insertion position.

#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Lexiwand::AnkiPackage {

template <typename Key, typename Value, typename Hash = std::hash<Key>>
class InsertionOrderedMap {
public:
    using Entry = std::pair<Key, Value>;

    bool Contains(const Key& key) const { return m_index.contains(key); }
    size_t Size() const { return m_entries.size(); }
    bool IsEmpty() const { return m_entries.empty(); }

    // The value stored under key, or null.
    const Value* Find(const Key& key) const {
        auto it = m_index.find(key);
        return it == m_index.end() ? nullptr : &m_entries[it->second].second;
    }
    Value* Find(const Key& key) {
        auto it = m_index.find(key);
        return it == m_index.end() ? nullptr : &m_entries[it->second].second;
    }

    // Stores value under key; returns false and changes nothing when the key is taken.
    bool TryAdd(Key key, Value value) {
        if (m_index.contains(key)) return false;
        m_index.emplace(key, m_entries.size());
        m_entries.emplace_back(std::move(key), std::move(value));
        return true;
    }

    const Entry& At(size_t position) const { return m_entries[position]; }
    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }

private:
    std::vector<Entry> m_entries;
    std::unordered_map<Key, size_t, Hash> m_index;
};

}  // namespace Lexiwand::AnkiPackage
