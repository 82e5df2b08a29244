#pragma once
// Chooses GPU or CPU for a model and creates its session, falling back to the CPU when a GPU session
// cannot be made. Keeps no state of its own between calls besides its factory and reporter;
// thread-safe as far as the factory is.

#include "Glyphrake/GpuFallbackReporter.h"
#include "Glyphrake/ISessionFactory.h"

#include <memory>
#include <optional>
#include <string>

namespace Glyphrake {

struct LoadedSession {
    std::unique_ptr<IInferenceSession> Session;
    bool IsGpu = false;
};

class ModelLoader {
public:
    // A null factory means ONNX Runtime's CPU provider (OrtSessionFactory); a null sink, no reports.
    explicit ModelLoader(std::shared_ptr<ISessionFactory> factory = nullptr,
                         std::shared_ptr<ICrashReportSink> sink = nullptr);

    // Uses the best adapter when the GPU is allowed, the machine is not Arm64 and the adapter has at
    // least 2 GiB; sets the tags "gpu", "gpu_driver" and "ocr_ep". A GPU session that cannot be made
    // is reported ("Ocr.GpuSessionFailed") and replaced by a CPU session. The CPU session loads
    // `cpuModelPath` when given. Errors of the CPU session propagate (ModelError).
    LoadedSession Load(const std::string& modelPath, bool gpuAllowed, const std::optional<std::string>& cpuModelPath);
    // A GPU session on the best adapter, or null when there is none or it fails for any reason.
    std::unique_ptr<IInferenceSession> TryLoadGpu(const std::string& modelPath);
    std::unique_ptr<IInferenceSession> LoadGpu(const std::string& modelPath, int32_t adapter);
    std::unique_ptr<IInferenceSession> LoadCpu(const std::string& modelPath);
    // Gives up the GPU for good in the eyes of crash reporting (see GpuFallbackReporter).
    void Report(std::exception_ptr error, const std::string& mechanism) const { m_reporter.Report(std::move(error), mechanism); }

private:
    std::shared_ptr<ISessionFactory> m_factory;
    GpuFallbackReporter m_reporter;
};

}  // namespace Glyphrake
