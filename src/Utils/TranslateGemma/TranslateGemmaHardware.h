#pragma once
// Whether this machine can run a model variant. Both variants need AVX2. There is no graphics path
// on Linux (the runtime here is CPU-only), so the system probe reports no video memory and the
// graphics variant is NoGpu. Each value is measured once, on first use, for the object's life;
// safe on any thread.

#include "Utils/TranslateGemma/Models/TranslateGemmaVariant.h"

#include <functional>
#include <mutex>

namespace Lexiwand::Utils::TranslateGemma {

class TranslateGemmaHardware {
public:
    struct Probe {
        std::function<bool()> HasAvx2;
        std::function<int64_t()> VideoMemoryBytes;  // dedicated memory of the best adapter; 0: none
    };
    static Probe SystemProbe();

    explicit TranslateGemmaHardware(Probe probe = SystemProbe());

    Models::TranslateGemmaSupport Check(const Models::TranslateGemmaVariant& variant) const;
    bool HasAvx2() const;
    int64_t VideoMemoryBytes() const;

    // The rule alone.
    static Models::TranslateGemmaSupport Check(const Models::TranslateGemmaVariant& variant, bool hasAvx2,
                                               int64_t videoMemoryBytes);
    static constexpr int64_t kMinimumVideoMemory = int64_t(6) << 30;

private:
    Probe m_probe;
    mutable std::once_flag m_avx2Once, m_memoryOnce;
    mutable bool m_hasAvx2 = false;
    mutable int64_t m_videoMemory = 0;
};

}  // namespace Lexiwand::Utils::TranslateGemma
