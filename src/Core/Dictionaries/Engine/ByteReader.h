#pragma once
// Bounded reading of binary dictionary data held in memory. Every read checks the bytes left
// first, so a damaged length or offset can never read outside the buffer. Used by one thread.

#include <QString>

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

namespace Lexiwand::Core::Dictionaries::Engine {

class ByteReader {
public:
    explicit ByteReader(std::span<const char> data) : m_data(data) {}

    size_t Position() const { return m_position; }
    size_t Remaining() const { return m_data.size() - m_position; }
    bool AtEnd() const { return m_position >= m_data.size(); }
    // Moves to `position`; false (and no move) when it lies beyond the end.
    bool Seek(size_t position) {
        if (position > m_data.size()) return false;
        m_position = position;
        return true;
    }

    // Each Try… reads and advances, or returns nothing and leaves the position unchanged when
    // too few bytes are left.
    std::optional<uint8_t> TryU8() { return TryInt<uint8_t, 1>(false); }
    std::optional<uint16_t> TryU16BE() { return TryInt<uint16_t, 2>(true); }
    std::optional<uint16_t> TryU16LE() { return TryInt<uint16_t, 2>(false); }
    std::optional<uint32_t> TryU32BE() { return TryInt<uint32_t, 4>(true); }
    std::optional<uint32_t> TryU32LE() { return TryInt<uint32_t, 4>(false); }
    std::optional<uint64_t> TryU64BE() { return TryInt<uint64_t, 8>(true); }
    std::optional<uint64_t> TryU64LE() { return TryInt<uint64_t, 8>(false); }
    std::optional<std::span<const char>> TryBytes(size_t count) {
        if (count > Remaining()) return std::nullopt;
        const auto run = m_data.subspan(m_position, count);
        m_position += count;
        return run;
    }
    // The bytes up to the next zero byte, which is consumed too; nothing when there is no zero
    // byte before the end.
    std::optional<std::span<const char>> TryZeroTerminated() {
        const void* zero = std::memchr(m_data.data() + m_position, 0, Remaining());
        if (!zero) return std::nullopt;
        const auto length = static_cast<size_t>(static_cast<const char*>(zero) - (m_data.data() + m_position));
        const auto run = m_data.subspan(m_position, length);
        m_position += length + 1;
        return run;
    }

private:
    template <typename T, size_t N>
    std::optional<T> TryInt(bool bigEndian) {
        if (N > Remaining()) return std::nullopt;
        const auto* p = reinterpret_cast<const unsigned char*>(m_data.data() + m_position);
        T value = 0;
        for (size_t i = 0; i < N; ++i) {
            const size_t shift = bigEndian ? 8 * (N - 1 - i) : 8 * i;
            value = static_cast<T>(value | (static_cast<T>(p[i]) << shift));
        }
        m_position += N;
        return value;
    }

    std::span<const char> m_data;
    size_t m_position = 0;
};

}  // namespace Lexiwand::Core::Dictionaries::Engine
