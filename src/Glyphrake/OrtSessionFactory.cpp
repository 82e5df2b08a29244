#include "Glyphrake/OrtSessionFactory.h"

#include <sched.h>

#include <algorithm>

#include "Glyphrake/Exceptions.h"

namespace Glyphrake {

namespace {

class OrtInferenceSession final : public IInferenceSession {
public:
    OrtInferenceSession(const std::string& path, const Ort::SessionOptions& options)
        : m_session(OrtSessionFactory::Environment(), path.c_str(), options) {
        Ort::AllocatorWithDefaultOptions allocator;
        for (size_t i = 0; i < m_session.GetInputCount(); ++i)
            m_inputNames.emplace_back(m_session.GetInputNameAllocated(i, allocator).get());
        for (size_t i = 0; i < m_session.GetOutputCount(); ++i)
            m_outputNames.emplace_back(m_session.GetOutputNameAllocated(i, allocator).get());
    }

    std::vector<std::string> InputNames() const override { return m_inputNames; }
    std::vector<std::string> OutputNames() const override { return m_outputNames; }

    std::vector<int64_t> OutputShape(size_t index) const override {
        try {
            return m_session.GetOutputTypeInfo(index).GetTensorTypeAndShapeInfo().GetShape();
        } catch (const Ort::Exception& e) {
            throw ModelError(e.what(), e.GetOrtErrorCode());
        }
    }

    std::vector<Ort::Value> Run(const Ort::RunOptions& options, const std::string& inputName, Ort::Value& input,
                                const std::vector<std::string>& outputNames) override {
        const char* inputNames[] = {inputName.c_str()};
        std::vector<const char*> outputs;
        for (const auto& name : outputNames) outputs.push_back(name.c_str());
        try {
            return m_session.Run(options, inputNames, &input, 1, outputs.data(), outputs.size());
        } catch (const Ort::Exception& e) {
            throw ModelError(e.what(), e.GetOrtErrorCode());
        }
    }

private:
    Ort::Session m_session;
    std::vector<std::string> m_inputNames;
    std::vector<std::string> m_outputNames;
};

}  // namespace

OrtSessionFactory::OrtSessionFactory(int intraOpThreads) : m_intraOpThreads(intraOpThreads) {}

int OrtSessionFactory::DefaultIntraOpThreads() {
    // Up to four cores a run takes them all. Beyond that two stay free for the UI thread and the
    // X server, which show the overlay while the first run of a lookup goes on; past six threads
    // a run gains little (a line's recognition: 20 ms on four threads, 17 on six, 15 on eight).
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 4;
    const int cores = CPU_COUNT(&allowed);
    return cores <= 4 ? std::max(cores, 1) : std::clamp(cores - 2, 4, 6);
}

Ort::Env& OrtSessionFactory::Environment() {
    static Ort::Env env(ORT_LOGGING_LEVEL_WARNING, "Glyphrake");
    return env;
}

std::vector<GpuInfo> OrtSessionFactory::EnumerateAdapters() { return {}; }

std::unique_ptr<IInferenceSession> OrtSessionFactory::CreateGpuSession(const std::string&, int32_t deviceId) {
    throw ModelError("No GPU execution provider is available for adapter " + std::to_string(deviceId) + ".");
}

std::unique_ptr<IInferenceSession> OrtSessionFactory::CreateCpuSession(const std::string& modelPath) {
    try {
        Ort::SessionOptions options;
        options.SetGraphOptimizationLevel(ORT_ENABLE_ALL);
        options.SetIntraOpNumThreads(m_intraOpThreads);
        options.SetInterOpNumThreads(1);
        // Input widths change with every call: cached memory patterns only add up (570 against 425 MB
        // peak on a full screen) without making runs faster.
        options.DisableMemPattern();
        // Between lookups the pool's threads would spin on for milliseconds after a run, on every
        // core they hold, just when the UI thread needs one to show what the run found. They spin
        // within a run as before.
        options.AddConfigEntry("session.force_spinning_stop", "1");
        return std::make_unique<OrtInferenceSession>(modelPath, options);
    } catch (const Ort::Exception& e) {
        throw ModelError(e.what(), e.GetOrtErrorCode());
    }
}

}  // namespace Glyphrake
