/*
 * Joins the two model variants, their translators and the hardware check behind one object, with
 * the engine from the settings as the key. ModelFor and TranslatorFor map an engine to its parts,
 * and CheckSupport combines the mapped model's variant with the measured hardware. Instance
 * creates the process-wide object on first use and publishes its pointer for InstanceIfCreated.
 */
#include "Utils/TranslateGemma/TranslateGemmaService.h"

#include "Platform/Exceptions.h"

#include <atomic>

namespace Lexiwand::Utils::TranslateGemma {

using Models::TranslateGemmaVariant;
using Models::TranslationEngine;

namespace {
std::atomic<TranslateGemmaService*> g_instance{nullptr};
}

// Gives null until Instance has run and never creates the service, so code such as shutdown can
// ask without building models and translators.
TranslateGemmaService* TranslateGemmaService::InstanceIfCreated() { return g_instance.load(); }

TranslateGemmaService& TranslateGemmaService::Instance() {
    // Never destroyed: see the header.
    static TranslateGemmaService* const instance = new TranslateGemmaService(
        std::make_shared<TranslateGemmaModel>(TranslateGemmaVariant::Cpu(), TranslateGemmaModel::DefaultFolder(TranslateGemmaVariant::Cpu())),
        std::make_shared<TranslateGemmaModel>(TranslateGemmaVariant::Gpu(), TranslateGemmaModel::DefaultFolder(TranslateGemmaVariant::Gpu())));
    // Stored only after construction is complete, so InstanceIfCreated cannot hand out a
    // half-built service. Later calls store the same pointer again.
    g_instance.store(instance);
    return *instance;
}

// The translators are created from the members because the parameters have already been moved
// from. Members are initialised in the order the class declares them, so m_cpu and m_gpu must be
// declared before the translators.
TranslateGemmaService::TranslateGemmaService(std::shared_ptr<TranslateGemmaModel> cpu, std::shared_ptr<TranslateGemmaModel> gpu,
                                             TranslateGemmaHardware::Probe hardware, Platform::IClock& clock, TranslatorOptions options)
    : m_cpu(std::move(cpu)),
      m_gpu(std::move(gpu)),
      m_cpuTranslator(TranslateGemmaTranslator::Create(m_cpu, clock, options)),
      m_gpuTranslator(TranslateGemmaTranslator::Create(m_gpu, clock, options)),
      m_hardware(std::move(hardware)) {}

std::shared_ptr<TranslateGemmaModel> TranslateGemmaService::ModelFor(TranslationEngine engine) const {
    switch (engine) {
        case TranslationEngine::TranslateGemmaCpu: return m_cpu;
        case TranslationEngine::TranslateGemmaGpu: return m_gpu;
        // An engine that is not local has no model, and null tells the caller so; TranslatorFor
        // throws for the same input instead.
        default: return nullptr;
    }
}

Models::TranslateGemmaSupport TranslateGemmaService::CheckSupport(TranslationEngine engine) const {
    const auto model = ModelFor(engine);
    // Without a local model there is nothing for this machine to run, so such an engine counts as
    // supported and no hardware is measured.
    return model ? m_hardware.Check(model->Variant()) : Models::TranslateGemmaSupport::Supported;
}

std::shared_ptr<TranslateGemmaTranslator> TranslateGemmaService::TranslatorFor(TranslationEngine engine) const {
    switch (engine) {
        case TranslationEngine::TranslateGemmaCpu: return m_cpuTranslator;
        case TranslationEngine::TranslateGemmaGpu: return m_gpuTranslator;
        default: throw Platform::ArgumentError(QStringLiteral("Not a local engine. (Parameter 'engine')"));
    }
}

// Disposes both translators but keeps the pointers, so TranslatorFor still returns the same
// objects afterwards.
void TranslateGemmaService::Dispose() {
    m_cpuTranslator->Dispose();
    m_gpuTranslator->Dispose();
}

}  // namespace Lexiwand::Utils::TranslateGemma
