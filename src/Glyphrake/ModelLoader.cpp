/*
 * Decides which device a model runs on and creates its session through the factory. Load picks an
 * adapter, records the choice as tags, tries the GPU if it qualifies and otherwise, or after a
 * failure, takes the CPU path. TryLoadGpu is the quiet variant: it sets no tags, sends no report
 * and does not apply Load's Arm64 and memory conditions.
 */
#include "Glyphrake/ModelLoader.h"

#include "Glyphrake/Exceptions.h"
#include "Glyphrake/GpuHelper.h"
#include "Glyphrake/OrtSessionFactory.h"
#include "Glyphrake/TextFormat.h"

namespace Glyphrake {

namespace {

#if defined(__aarch64__) || defined(_M_ARM64)
constexpr bool kArm64 = true;
#else
constexpr bool kArm64 = false;
#endif

}  // namespace

// Replacing a null factory here lets the other methods use m_factory without a check.
ModelLoader::ModelLoader(std::shared_ptr<ISessionFactory> factory, std::shared_ptr<ICrashReportSink> sink)
    : m_factory(factory ? std::move(factory) : std::make_shared<OrtSessionFactory>()), m_reporter(std::move(sink)) {}

LoadedSession ModelLoader::Load(const std::string& modelPath, bool gpuAllowed,
                                const std::optional<std::string>& cpuModelPath) {
    const std::optional<GpuInfo> best = GpuHelper::GetBestGpu(m_factory->EnumerateAdapters());
    // The memory limit is inclusive: 2.0 qualifies, 1.9 goes to the CPU.
    const bool useGpu = gpuAllowed && !kArm64 && best && best->VramGb >= 2.0;
    m_reporter.SetTag("gpu", best ? best->Name + " (" + FormatNumber(best->VramGb) + " GB)" : "none");
    m_reporter.SetTag("gpu_driver", best ? best->DriverVersion : "none");
    // This tag reflects the choice made before any session exists, not the outcome of the GPU
    // attempt.
    m_reporter.SetTag("ocr_ep", useGpu ? "dml" : "cpu");
    const std::string& cpuPath = cpuModelPath ? *cpuModelPath : modelPath;
    if (useGpu) {
        try {
            return {LoadGpu(modelPath, best->DeviceId), true};
        } catch (const std::exception&) {
            // The library prints nothing: the program's report sink records the failure, then the
            // CPU session serves.
            m_reporter.Report(std::current_exception(), "Ocr.GpuSessionFailed");
        }
    }
    return {LoadCpu(cpuPath), false};
}

std::unique_ptr<IInferenceSession> ModelLoader::TryLoadGpu(const std::string& modelPath) {
    try {
        const std::optional<GpuInfo> best = GpuHelper::GetBestGpu(m_factory->EnumerateAdapters());
        if (!best) return nullptr;
        return LoadGpu(modelPath, best->DeviceId);
    } catch (...) {
        // ModelSession counts on null instead of an exception here; a throw would skip its step to
        // the CPU.
        return nullptr;
    }
}

std::unique_ptr<IInferenceSession> ModelLoader::LoadGpu(const std::string& modelPath, int32_t adapter) {
    return m_factory->CreateGpuSession(modelPath, adapter);
}

std::unique_ptr<IInferenceSession> ModelLoader::LoadCpu(const std::string& modelPath) {
    return m_factory->CreateCpuSession(modelPath);
}

}  // namespace Glyphrake
