/*
 * Turns two measurements, AVX2 and video memory, into a verdict on a model variant. The member
 * Check reads them through the caching getters and hands them to the static Check, which holds the
 * rule and works on whatever values it is given.
 */
#include "Utils/TranslateGemma/TranslateGemmaHardware.h"

namespace Lexiwand::Utils::TranslateGemma {

using Models::TranslateGemmaSupport;

TranslateGemmaHardware::Probe TranslateGemmaHardware::SystemProbe() {
    return {[] {
                __builtin_cpu_init();
                return __builtin_cpu_supports("avx2") != 0;
            },
            [] { return int64_t(0); }};
}

TranslateGemmaHardware::TranslateGemmaHardware(Probe probe) : m_probe(std::move(probe)) {}

bool TranslateGemmaHardware::HasAvx2() const {
    // One thread measures while others wait, and all then read the stored result. An empty probe
    // function counts as no AVX2.
    std::call_once(m_avx2Once, [this] { m_hasAvx2 = m_probe.HasAvx2 && m_probe.HasAvx2(); });
    return m_hasAvx2;
}

int64_t TranslateGemmaHardware::VideoMemoryBytes() const {
    std::call_once(m_memoryOnce, [this] { m_videoMemory = m_probe.VideoMemoryBytes ? m_probe.VideoMemoryBytes() : 0; });
    return m_videoMemory;
}

TranslateGemmaSupport TranslateGemmaHardware::Check(const Models::TranslateGemmaVariant& variant) const {
    // Returning here avoids measuring video memory on a machine that fails anyway; the processor
    // variant does not ask for it either.
    if (!HasAvx2()) return TranslateGemmaSupport::NoAvx2;
    return Check(variant, true, variant == Models::TranslateGemmaVariant::Gpu() ? VideoMemoryBytes() : 0);
}

TranslateGemmaSupport TranslateGemmaHardware::Check(const Models::TranslateGemmaVariant& variant, bool hasAvx2,
                                                    int64_t videoMemoryBytes) {
    if (!hasAvx2) return TranslateGemmaSupport::NoAvx2;
    if (variant == Models::TranslateGemmaVariant::Gpu()) {
        // Zero or less means no adapter. With the 6 GiB minimum, 4 GiB gives NotEnoughVideoMemory
        // and exactly 6 GiB passes.
        if (videoMemoryBytes <= 0) return TranslateGemmaSupport::NoGpu;
        if (videoMemoryBytes < kMinimumVideoMemory) return TranslateGemmaSupport::NotEnoughVideoMemory;
    }
    return TranslateGemmaSupport::Supported;
}

}  // namespace Lexiwand::Utils::TranslateGemma
