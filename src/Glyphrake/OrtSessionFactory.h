#pragma once
// Sessions on ONNX Runtime's CPU provider. This build has no GPU provider: it reports no adapters
// and refuses GPU sessions, so the loader always takes the CPU path.

#include "Glyphrake/ISessionFactory.h"

namespace Glyphrake {

class OrtSessionFactory final : public ISessionFactory {
public:
    // `intraOpThreads` threads per session run (4 measured best for the OCR models).
    explicit OrtSessionFactory(int intraOpThreads = 4);

    std::vector<GpuInfo> EnumerateAdapters() override;
    std::unique_ptr<IInferenceSession> CreateGpuSession(const std::string& modelPath, int32_t deviceId) override;
    std::unique_ptr<IInferenceSession> CreateCpuSession(const std::string& modelPath) override;

    // The process-wide runtime environment, created on first use.
    static Ort::Env& Environment();

private:
    int m_intraOpThreads;
};

}  // namespace Glyphrake
