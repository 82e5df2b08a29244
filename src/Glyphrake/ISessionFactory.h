#pragma once
// The hardware and runtime edge of model loading: which graphics adapters exist, and how sessions
// are made on them or on the CPU. OrtSessionFactory is the real one; tests substitute fakes to
// drive the GPU fall-back paths.

#include "Glyphrake/GpuInfo.h"
#include "Glyphrake/IInferenceSession.h"

#include <memory>
#include <string>
#include <vector>

namespace Glyphrake {

class ISessionFactory {
public:
    virtual ~ISessionFactory() = default;

    // Hardware adapters in enumeration order (software adapters left out); empty when none can be
    // enumerated.
    virtual std::vector<GpuInfo> EnumerateAdapters() = 0;
    // A session on the adapter with this device number. Throws ModelError when it cannot be made.
    virtual std::unique_ptr<IInferenceSession> CreateGpuSession(const std::string& modelPath, int32_t deviceId) = 0;
    // A session on the CPU with every graph optimisation. Throws ModelError when it cannot be made.
    virtual std::unique_ptr<IInferenceSession> CreateCpuSession(const std::string& modelPath) = 0;
};

}  // namespace Glyphrake
