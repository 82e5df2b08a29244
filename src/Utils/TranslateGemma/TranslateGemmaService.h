#pragma once
// The process-wide owner of the local model's variants, one translator per variant and the
// hardware check. Created on first use from any thread; lives until the process ends (Dispose at
// exit releases the translators; the object itself is never destroyed, so a batch still running
// at exit cannot outlive it).

#include "Utils/TranslateGemma/TranslateGemmaHardware.h"
#include "Utils/TranslateGemma/TranslateGemmaModel.h"
#include "Utils/TranslateGemma/TranslateGemmaTranslator.h"

#include <memory>

namespace Lexiwand::Utils::TranslateGemma {

class TranslateGemmaService {
public:
    static TranslateGemmaService& Instance();
    // The instance when something has used it, else null (exit disposes only what exists).
    static TranslateGemmaService* InstanceIfCreated();

    TranslateGemmaService(std::shared_ptr<TranslateGemmaModel> cpu, std::shared_ptr<TranslateGemmaModel> gpu,
                          TranslateGemmaHardware::Probe hardware = TranslateGemmaHardware::SystemProbe(),
                          Platform::IClock& clock = Platform::IClock::System(), TranslatorOptions options = {});

    // The model of engine 1 (processor) or 2 (graphics card); null otherwise.
    std::shared_ptr<TranslateGemmaModel> ModelFor(Models::TranslationEngine engine) const;
    // Supported for an engine without a model (the gateway).
    Models::TranslateGemmaSupport CheckSupport(Models::TranslationEngine engine) const;
    // Throws ArgumentError ("engine": "Not a local engine.") for any engine but 1 and 2.
    std::shared_ptr<TranslateGemmaTranslator> TranslatorFor(Models::TranslationEngine engine) const;
    const TranslateGemmaHardware& Hardware() const { return m_hardware; }
    void Dispose();

private:
    std::shared_ptr<TranslateGemmaModel> m_cpu, m_gpu;
    std::shared_ptr<TranslateGemmaTranslator> m_cpuTranslator, m_gpuTranslator;
    TranslateGemmaHardware m_hardware;
};

}  // namespace Lexiwand::Utils::TranslateGemma
