#pragma once
// Sessions and factories that stand in for ONNX Runtime and the graphics hardware, so the engine's
// batching, fall-backs and reports can be driven on purpose.

#include "Glyphrake/Exceptions.h"
#include "Glyphrake/ICrashReportSink.h"
#include "Glyphrake/ISessionFactory.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace GlyphrakeTesting {

using namespace Glyphrake;

// A recognition model with the ctc_indices / ctc_probs outputs whose answer a test decides:
// `Decide` gets the batch size and the step count and fills the indices (probabilities are 0.9).
class FakeRecognitionSession final : public IInferenceSession {
public:
    std::vector<std::vector<int64_t>> InputShapes;  // one per run
    std::function<void(int64_t batch, int64_t steps, std::vector<int64_t>& indices)> Decide;

    std::vector<std::string> InputNames() const override { return {"x"}; }
    std::vector<std::string> OutputNames() const override { return {"ctc_indices", "ctc_probs"}; }
    std::vector<int64_t> OutputShape(size_t) const override { return {-1, -1}; }
    std::vector<Ort::Value> Run(const Ort::RunOptions&, const std::string&, Ort::Value& input,
                                const std::vector<std::string>&) override {
        const std::vector<int64_t> shape = input.GetTensorTypeAndShapeInfo().GetShape();
        InputShapes.push_back(shape);
        const int64_t batch = shape[0], steps = shape[3] / 8;
        Ort::AllocatorWithDefaultOptions allocator;
        const int64_t outShape[] = {batch, steps};
        Ort::Value indices = Ort::Value::CreateTensor<int64_t>(allocator, outShape, 2);
        Ort::Value probs = Ort::Value::CreateTensor<float>(allocator, outShape, 2);
        std::vector<int64_t> chosen(batch * steps, 0);
        if (Decide) Decide(batch, steps, chosen);
        std::copy(chosen.begin(), chosen.end(), indices.GetTensorMutableData<int64_t>());
        std::fill_n(probs.GetTensorMutableData<float>(), batch * steps, 0.9f);
        std::vector<Ort::Value> out;
        out.push_back(std::move(indices));
        out.push_back(std::move(probs));
        return out;
    }
};

// Wraps a session: the first `failures` runs throw a runtime error, as a GPU that lost its device.
class FailingSession final : public IInferenceSession {
public:
    FailingSession(std::unique_ptr<IInferenceSession> inner, int failures) : m_inner(std::move(inner)), m_failures(failures) {}
    std::vector<std::string> InputNames() const override { return m_inner->InputNames(); }
    std::vector<std::string> OutputNames() const override { return m_inner->OutputNames(); }
    std::vector<int64_t> OutputShape(size_t i) const override { return m_inner->OutputShape(i); }
    std::vector<Ort::Value> Run(const Ort::RunOptions& o, const std::string& n, Ort::Value& in,
                                const std::vector<std::string>& out) override {
        if (m_failures-- > 0) throw ModelError("device removed");
        return m_inner->Run(o, n, in, out);
    }

private:
    std::unique_ptr<IInferenceSession> m_inner;
    int m_failures;
};

// Wraps a session and counts its runs.
class CountingSession final : public IInferenceSession {
public:
    CountingSession(std::unique_ptr<IInferenceSession> inner, std::atomic<int>& runs) : m_inner(std::move(inner)), m_runs(runs) {}
    std::vector<std::string> InputNames() const override { return m_inner->InputNames(); }
    std::vector<std::string> OutputNames() const override { return m_inner->OutputNames(); }
    std::vector<int64_t> OutputShape(size_t i) const override { return m_inner->OutputShape(i); }
    std::vector<Ort::Value> Run(const Ort::RunOptions& o, const std::string& n, Ort::Value& in,
                                const std::vector<std::string>& out) override {
        ++m_runs;
        return m_inner->Run(o, n, in, out);
    }

private:
    std::unique_ptr<IInferenceSession> m_inner;
    std::atomic<int>& m_runs;
};

// Hardware as a test describes it. GPU sessions are made by `MakeGpu` (null: creation fails); CPU
// sessions by `MakeCpu`. Every call is counted by kind.
class FakeFactory final : public ISessionFactory {
public:
    std::vector<GpuInfo> Adapters;
    std::function<std::unique_ptr<IInferenceSession>(const std::string&)> MakeGpu;
    std::function<std::unique_ptr<IInferenceSession>(const std::string&)> MakeCpu;
    std::vector<std::string> Calls;  // "gpu:<path>" / "cpu:<path>"

    std::vector<GpuInfo> EnumerateAdapters() override { return Adapters; }
    std::unique_ptr<IInferenceSession> CreateGpuSession(const std::string& path, int32_t) override {
        Calls.push_back("gpu:" + path);
        if (!MakeGpu) throw ModelError("no DirectML here");
        return MakeGpu(path);
    }
    std::unique_ptr<IInferenceSession> CreateCpuSession(const std::string& path) override {
        Calls.push_back("cpu:" + path);
        return MakeCpu(path);
    }
};

class RecordingSink final : public ICrashReportSink {
public:
    std::map<std::string, std::string> Tags;
    std::vector<std::string> Events;  // "<mechanism>: <message>"

    void SetTag(const std::string& key, const std::string& value) override {
        std::lock_guard lock(m_mutex);
        Tags[key] = value;
    }
    void CaptureException(std::exception_ptr error, const std::string& mechanism) override {
        std::lock_guard lock(m_mutex);
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            Events.push_back(mechanism + ": " + e.what());
        }
    }

private:
    std::mutex m_mutex;
};

inline GpuInfo Gpu(int id, double vram, bool discrete, const std::string& name = "GPU") {
    return {id, name, vram, discrete, "31.0.101.4255"};
}

}  // namespace GlyphrakeTesting
