#pragma once
// One loaded model. The real one wraps an ONNX Runtime session; tests substitute sessions that fail
// on purpose. Not thread-safe: one Run at a time.

#include <onnxruntime_cxx_api.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Glyphrake {

class IInferenceSession {
public:
    virtual ~IInferenceSession() = default;

    virtual std::vector<std::string> InputNames() const = 0;
    virtual std::vector<std::string> OutputNames() const = 0;
    // Declared shape of an output; -1 for a dimension the model leaves open.
    virtual std::vector<int64_t> OutputShape(size_t index) const = 0;
    // Runs the model on one input. Throws ModelError when the runtime fails, also when it stopped
    // because `options` were told to terminate.
    virtual std::vector<Ort::Value> Run(const Ort::RunOptions& options, const std::string& inputName,
                                        Ort::Value& input, const std::vector<std::string>& outputNames) = 0;
};

}  // namespace Glyphrake
