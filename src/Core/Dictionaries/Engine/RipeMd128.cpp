/*
 * Turns a byte span into a 16-byte digest by passing it block by block through two parallel lines
 * of 64 steps. Hash sets the four starting words, feeds whole blocks straight from the input, then
 * a padded copy of the remainder, and writes the words out. Compress updates the state in place,
 * so blocks must reach it in message order; it calls Mix once per line in each step.
 */
#include "Core/Dictionaries/Engine/RipeMd128.h"

#include <bit>
#include <cstring>
#include <vector>

namespace Lexiwand::Core::Dictionaries::Engine::RipeMd128 {

namespace {
// Message word order and rotations of both lines, step by step.
constexpr uint8_t kLeftWord[64] = {0, 1, 2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                   7, 4, 13, 1,  10, 6,  15, 3,  12, 0,  9,  5,  2,  14, 11, 8,
                                   3, 10, 14, 4, 9,  15, 8,  1,  2,  7,  0,  6,  13, 11, 5,  12,
                                   1, 9, 11, 10, 0,  8,  12, 4,  13, 3,  7,  15, 14, 5,  6,  2};
constexpr uint8_t kRightWord[64] = {5,  14, 7,  0, 9, 2,  11, 4,  13, 6,  15, 8,  1,  10, 3,  12,
                                    6,  11, 3,  7, 0, 13, 5,  10, 14, 15, 8,  12, 4,  9,  1,  2,
                                    15, 5,  1,  3, 7, 14, 6,  9,  11, 8,  12, 2,  10, 0,  4,  13,
                                    8,  6,  4,  1, 3, 11, 15, 0,  5,  12, 2,  13, 9,  7,  10, 14};
constexpr uint8_t kLeftShift[64] = {11, 14, 15, 12, 5,  8,  7,  9,  11, 13, 14, 15, 6,  7,  9,  8,
                                    7,  6,  8,  13, 11, 9,  7,  15, 7,  12, 15, 9,  11, 7,  13, 12,
                                    11, 13, 6,  7,  14, 9,  13, 15, 14, 8,  13, 6,  5,  12, 7,  5,
                                    11, 12, 14, 15, 14, 15, 9,  8,  9,  14, 5,  6,  8,  6,  5,  12};
constexpr uint8_t kRightShift[64] = {8,  9,  9,  11, 13, 15, 15, 5,  7,  7,  8,  11, 14, 14, 12, 6,
                                     9,  13, 15, 7,  12, 8,  9,  11, 7,  7,  12, 7,  6,  15, 13, 11,
                                     9,  7,  15, 11, 8,  6,  6,  14, 12, 13, 5,  14, 13, 13, 7,  5,
                                     15, 5,  8,  11, 14, 14, 6,  14, 6,  9,  12, 9,  12, 5,  15, 8};
constexpr uint32_t kLeftConstant[4] = {0x00000000, 0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC};
constexpr uint32_t kRightConstant[4] = {0x50A28BE6, 0x5C4DD124, 0x6D703EF3, 0x00000000};
}  // namespace

// Sixteen steps share one function: step 20 gives 20 / 16 = 1, which takes the bit of y where x
// has a 1 and the bit of z where it has a 0.
uint32_t Mix(int step, uint32_t x, uint32_t y, uint32_t z) {
    switch (step / 16) {
    case 0: return x ^ y ^ z;
    case 1: return (x & y) | (~x & z);
    case 2: return (x | ~y) ^ z;
    default: return (x & z) | (y & ~z);
    }
}

void Compress(State& state, std::span<const uint8_t, 64> block) {
    uint32_t words[16];
    // Bytes 01 02 03 04 become 0x04030201. Widening each byte before the shift matters: a plain
    // uint8_t promotes to signed int, which a byte of 0x80 or more shifted by 24 would overflow.
    for (int i = 0; i < 16; ++i)
        words[i] = uint32_t(block[4 * i]) | uint32_t(block[4 * i + 1]) << 8 | uint32_t(block[4 * i + 2]) << 16 |
                   uint32_t(block[4 * i + 3]) << 24;
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t ar = a, br = b, cr = c, dr = d;
    for (int step = 0; step < 64; ++step) {
        const int round = step / 16;
        uint32_t t = std::rotl(a + Mix(step, b, c, d) + words[kLeftWord[step]] + kLeftConstant[round], kLeftShift[step]);
        // The order matters: each word takes its neighbour's old value before that neighbour is
        // overwritten, and b receives the new sum last.
        a = d, d = c, c = b, b = t;
        // Only the function order is reversed here: step 0 calls Mix(63) and step 63 calls Mix(0),
        // while the word, shift and constant tables are read forwards.
        t = std::rotl(ar + Mix(63 - step, br, cr, dr) + words[kRightWord[step]] + kRightConstant[round],
                      kRightShift[step]);
        ar = dr, dr = cr, cr = br, br = t;
    }
    // The new first word waits in t because state[3] still needs the old state[0].
    const uint32_t t = state[1] + c + dr;
    state[1] = state[2] + d + ar;
    state[2] = state[3] + a + br;
    state[3] = state[0] + b + cr;
    state[0] = t;
}

std::array<uint8_t, 16> Hash(std::span<const uint8_t> bytes) {
    State state{0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
    // Rounds down to full blocks: 150 bytes give 128, leaving 22 for the tail.
    const size_t whole = bytes.size() / 64 * 64;
    for (size_t at = 0; at < whole; at += 64) Compress(state, bytes.subspan(at).first<64>());
    // The tail, 0x80, zeros and the bit length fill one or two more blocks.
    std::vector<uint8_t> tail(bytes.begin() + static_cast<ptrdiff_t>(whole), bytes.end());
    // Added even to an empty tail. Padding stops at 56 so that the eight length bytes complete a
    // block: 22 bytes grow to 64, but 60 bytes pass 56 and grow to 128.
    tail.push_back(0x80);
    while (tail.size() % 64 != 56) tail.push_back(0);
    const uint64_t bits = uint64_t(bytes.size()) * 8;
    for (int i = 0; i < 8; ++i) tail.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    for (size_t at = 0; at < tail.size(); at += 64) Compress(state, std::span<const uint8_t>(tail).subspan(at).first<64>());
    std::array<uint8_t, 16> digest{};
    for (int i = 0; i < 16; ++i) digest[i] = static_cast<uint8_t>(state[i / 4] >> (8 * (i % 4)));
    return digest;
}

}  // namespace Lexiwand::Core::Dictionaries::Engine::RipeMd128
