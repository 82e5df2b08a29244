#pragma once
// RIPEMD-128 (Dobbertin, Bosselaers, Preneel): the digest MDict files use to unscramble their
// key-block table. Neither Qt nor OpenSSL 3 offers it. Pure functions; thread-safe.

#include <array>
#include <cstdint>
#include <span>

namespace Lexiwand::Core::Dictionaries::Engine::RipeMd128 {

using State = std::array<uint32_t, 4>;

// The 16-byte digest of `bytes`: the four state words, each little-endian.
std::array<uint8_t, 16> Hash(std::span<const uint8_t> bytes);
// Runs one 64-byte block through the state.
void Compress(State& state, std::span<const uint8_t, 64> block);
// The round function of step `step` (0–63) of the left line; the right line runs them in reverse.
uint32_t Mix(int step, uint32_t x, uint32_t y, uint32_t z);

}  // namespace Lexiwand::Core::Dictionaries::Engine::RipeMd128
