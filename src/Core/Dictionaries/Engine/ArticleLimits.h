#pragma once
// Bounds every reader and renderer of articles keeps, so that hostile dictionary files cannot
// build a tree deep enough to exhaust the stack of whatever walks it, nor make one lookup's
// answer or one resource take gigabytes.

#include <QtGlobal>

#include <cstdint>

namespace Lexiwand::Core::Dictionaries::Engine::ArticleLimits {

// The deepest nesting of inline containers (and of child blocks) a reader builds: deeper markup
// is flattened into the innermost allowed node. Renderers show anything deeper as plain text.
inline constexpr int kMaxNesting = 64;

// The most one lookup's answer from one dictionary holds: the bytes its sections are made of,
// summed, plus kSectionCharge per section. The same as the largest entry a read serves
// (DictionaryDataFile::kMaxEntryLength), so one real entry always fits.
inline constexpr qsizetype kMaxAnswerBytes = qsizetype(16) << 20;
// What a section costs besides its bytes (its wrapper and headword), so that a million tiny
// sections count as much as they weigh once rendered.
inline constexpr qsizetype kSectionCharge = 256;

// The largest dictionary file (picture, sound, style sheet, archive member) read into memory.
inline constexpr int64_t kMaxResourceLength = int64_t(256) << 20;

// The running total of one lookup's answer. A reader asks before it adds a section and stops
// adding when refused; the first section is always allowed (its own read is already capped).
// Not thread-safe: one per lookup.
class AnswerBudget {
public:
    // Counts a section of `bytes`; false, counting nothing, when it would pass kMaxAnswerBytes.
    bool Take(qsizetype bytes) {
        const qsizetype cost = bytes + kSectionCharge;
        if (m_used > 0 && cost > kMaxAnswerBytes - m_used) return false;
        m_used += cost;
        return true;
    }
    // Counts `bytes` more of a section already allowed; false once the total passes the cap.
    bool Add(qsizetype bytes) {
        m_used += bytes;
        return m_used <= kMaxAnswerBytes;
    }
    bool Spent() const { return m_used >= kMaxAnswerBytes; }

private:
    qsizetype m_used = 0;
};

}  // namespace Lexiwand::Core::Dictionaries::Engine::ArticleLimits
