#pragma once
// The few most recently decoded blocks of a compressed dictionary (MDict record blocks, Slob
// bins), so that lookups near one another (a word's forms, entries sharing a block, the same word
// again as the cursor moves) decode each block once. A block is decoded outside the lock, so
// lookups on other blocks never wait for it; two threads missing the same block may both decode it.
// Thread-safe.

#include <cstdint>
#include <list>
#include <mutex>
#include <utility>

namespace Lexiwand::Core::Dictionaries::Engine {

// `Block` is cheap to copy (QByteArray, shared_ptr).
template <typename Block>
class DecodedBlockCache {
public:
    static constexpr size_t kCapacity = 8;

    // The cached block `index`, or what `decode()` returns, which is then kept in place of the
    // least recently used one. An exception from `decode` caches nothing.
    template <typename Decode>
    Block Get(int64_t index, Decode&& decode) {
        {
            std::lock_guard lock(m_lock);
            for (auto it = m_blocks.begin(); it != m_blocks.end(); ++it)
                if (it->first == index) {
                    m_blocks.splice(m_blocks.begin(), m_blocks, it);
                    return it->second;
                }
        }
        Block block = decode();
        std::lock_guard lock(m_lock);
        for (const auto& [cached, _] : m_blocks)
            if (cached == index) return block;  // another thread decoded it meanwhile
        m_blocks.emplace_front(index, block);
        if (m_blocks.size() > kCapacity) m_blocks.pop_back();
        return block;
    }

private:
    std::mutex m_lock;
    std::list<std::pair<int64_t, Block>> m_blocks;  // most recently used first
};

}  // namespace Lexiwand::Core::Dictionaries::Engine
