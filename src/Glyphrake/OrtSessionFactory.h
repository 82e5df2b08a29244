#pragma once
// Sessions on ONNX Runtime's CPU provider. This build has no GPU provider: it reports no adapters
// and refuses GPU sessions, so the loader always takes the CPU path.

#include "Glyphrake/ISessionFactory.h"

namespace Glyphrake {

class OrtSessionFactory final : public ISessionFactory {
public:
    // `intraOpThreads` threads per session run; by default 4 (measured best for the OCR models on
    // eight cores), but never more than the cores this process may run on: a run's threads spin
    // while they wait for each other, and on two cores four of them took five times as long.
    explicit OrtSessionFactory(int intraOpThreads = DefaultIntraOpThreads());
    static int DefaultIntraOpThreads();

    std::vector<GpuInfo> EnumerateAdapters() override;
    std::unique_ptr<IInferenceSession> CreateGpuSession(const std::string& modelPath, int32_t deviceId) override;
    std::unique_ptr<IInferenceSession> CreateCpuSession(const std::string& modelPath) override;

    // The process-wide runtime environment, created on first use.
    static Ort::Env& Environment();

private:
    int m_intraOpThreads;
};

}  // namespace Glyphrake
